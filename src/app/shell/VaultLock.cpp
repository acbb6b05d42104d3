#include "VaultLock.h"

#include "ClipboardGuard.h"
#include "box/HiveManager.h"
#include "common/Globals.h"

VaultLock& VaultLock::instance() {
    static VaultLock* lock = new VaultLock();
    return *lock;
}

void VaultLock::lock() {
    Globals::wallet.reset();
    // The decoded items and the box's key go with the wallet; the unlock opens the box afresh from its file.
    HiveManager::forgetBoxes();
    ClipboardGuard::instance().clearNow();
    emit instance().locked();
}
