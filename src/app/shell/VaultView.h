#pragma once

// Implemented by whatever shows the vault at "/": the guard of "/" (and any screen that changes what the list
// shows) asks it to load through the service registry, so the shell does not depend on that screen.
class VaultView {
public:
    virtual ~VaultView() = default;
    // Rebuilds what is shown from the item box; does nothing while the box is closed.
    virtual void load() = 0;
};
