/*
 * Checks what "/" needs, one condition after another, and returns the route for the first one that
 * is not met; only when all hold does it start the loading and return an empty text.
 */
#include "AuthenticationMiddleware.h"

#include "VaultView.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "keys/WalletService.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "settings/PersistenceService.h"

bool AuthenticationMiddleware::ignoreSync = false;

QString AuthenticationMiddleware::redirect() {
    const WalletService* wallet = ServiceRegistry::global().find<WalletService>();
    if (!wallet || !wallet->fileExists()) {
        return QStringLiteral("/welcome");
    }
    if (!Globals::wallet) {
        return QStringLiteral("/unlock");
    }
    const PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    if (!settings || !settings->syncConfirmed.get()) {
        return QStringLiteral("/sync_settings");
    }
    // Without an S3Sync service inSync() is false, so a user with sync on goes to "/syncing"
    // unless ignoreSync is set.
    if (!ignoreSync && !inSync() && settings->sync.get()) {
        return QStringLiteral("/syncing");
    }
    init();
    return {};
}

void AuthenticationMiddleware::init() {
    if (VaultView* vault = ServiceRegistry::global().find<VaultView>()) {
        vault->load();
    }
    if (S3Service* s3 = S3Service::to()) {
        (void)s3->fetchStorageSize();
    }
}

bool AuthenticationMiddleware::inSync() {
    const S3Sync* s3 = S3Sync::to();
    return s3 && s3->inSync();
}
