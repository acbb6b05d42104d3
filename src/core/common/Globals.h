#pragma once

#include <memory>

class Wallet;

// Process-wide state. The vault counts as unlocked exactly while wallet is set.
struct Globals {
    static std::shared_ptr<const Wallet> wallet;
    // Cleared while a system file chooser is in front, so the inactivity lock does not fire behind it.
    static bool timeLockEnabled;

    static bool isFirebaseSupported() { return false; }
};
