#pragma once

#include "common/Result.h"

// Erasing the whole local vault, as a reset or too many wrong passwords ask.
class VaultReset {
public:
    VaultReset() = delete;

    // Erases the local vault: filters, biometric secrets, the unlocked wallet, wallet.json, the item box
    // and every setting, in that order. A failing step ends the reset; the steps before it stay done.
    static Result<void> reset();
};
