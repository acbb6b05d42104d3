#pragma once

// Implemented by whatever shows the vault at "/": the guard of "/" (and any screen that changes what the list
// shows) asks it to load through the service registry, so the shell does not depend on that screen.
class VaultView {
public:
    virtual ~VaultView() = default;
    // Rebuilds what is shown from the item box; does nothing while the box is closed.
    virtual void load() = 0;
    // load on the next turn of the event loop, showing meanwhile that the list is on its way: for the guard of "/",
    // whose screen is made on this turn (a thousand tiles on top of it would hold up the first frame).
    virtual void loadSoon() = 0;
};
