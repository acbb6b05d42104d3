#include "TimeLockPause.h"

#include "common/Globals.h"

namespace {
// Only the GUI thread opens dialogs, so plain counters suffice.
int s_depth = 0;
bool s_enabledBefore = true;
} // namespace

TimeLockPause::TimeLockPause() {
    if (s_depth++ == 0) {
        s_enabledBefore = Globals::timeLockEnabled;
        Globals::timeLockEnabled = false;
    }
}

TimeLockPause::~TimeLockPause() {
    if (--s_depth == 0) {
        Globals::timeLockEnabled = s_enabledBefore;
    }
}
