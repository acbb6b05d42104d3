#include "VaultLock.h"

#include "ClipboardGuard.h"
#include "common/Globals.h"

VaultLock& VaultLock::instance() {
    static VaultLock* lock = new VaultLock();
    return *lock;
}

void VaultLock::lock() {
    Globals::wallet.reset();
    ClipboardGuard::instance().clearNow();
    emit instance().locked();
}
