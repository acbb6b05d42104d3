#pragma once

// Registers the vault browser's two controllers for the whole run: MainScreenController (also the item box's change
// listener and the view the guard of "/" loads) and DrawerMenuController (also the vault's filters, which a reset
// clears).
class MainScreenBinding {
public:
    MainScreenBinding() = delete;

    // Replaces earlier registrations, so a restart of the services in the same process gets fresh controllers.
    static void dependencies();
};
