#pragma once

// Keeps the inactivity lock from closing the vault while it lives: a folder chooser or a download dialog leaves the
// window inactive for as long as the user browses, and the lock must not pull the vault out from under the work that
// waits for the answer. Pauses nest; the last one to end puts the lock back as the first one found it, whichever exit
// path (answer, error, closed screen) ends them.
class TimeLockPause {
public:
    TimeLockPause();
    ~TimeLockPause();
    TimeLockPause(const TimeLockPause&) = delete;
    TimeLockPause& operator=(const TimeLockPause&) = delete;
};
