#pragma once

#include "AppStartup.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"
#include "shared/ItemKey.h"

#include <QTemporaryDir>
#include <QtTest>

// A started application core in a temporary folder with an unlocked wallet and an open, empty item box; the vault
// browser's controllers are registered by the start-up as in the real application.
struct BrowserFixture {
    QTemporaryDir dir;
    bool ready = false;

    BrowserFixture() {
        qputenv("ORVI_DATA_DIR", dir.path().toUtf8());
        if (!dir.isValid() || !AppStartup::initServices().ok()) {
            return;
        }
        const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
        auto wallet = wallets->privateKeyHexToWallet(QString(64, QLatin1Char('1')), QStringLiteral("Passw0rd!"));
        if (!wallet.ok() || !wallets->writeWallet(*wallet.value()).ok()) {
            return;
        }
        Globals::wallet = wallet.value();
        ready = HiveManager::openBoxes().ok() && settings()->syncConfirmed.set(true).ok() &&
                settings()->sync.set(false).ok();
    }
    ~BrowserFixture() { AppStartup::shutdown(); }

    static PersistenceService* settings() { return ServiceRegistry::global().find<PersistenceService>(); }
    static Box* box() { return HiveManager::items(); }

    // Stores an item changed `updatedDaysAgo` days back and created `createdDaysAgo` days back; returns its key.
    static ItemKey add(const QString& title, const QString& category = QStringLiteral("login"), bool favorite = false,
                       bool isProtected = false, bool trashed = false, int group = 0, QStringList tags = {},
                       int updatedDaysAgo = 0, int createdDaysAgo = 0) {
        HiveOrviItem item = HiveOrviItem::create(category, title, {});
        item.favorite = favorite;
        item.isProtected = isProtected;
        item.trashed = trashed;
        item.group = group;
        item.tags = tags;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        item.metadata.updatedTime = now.addDays(-updatedDaysAgo);
        item.metadata.createdTime = now.addDays(-createdDaysAgo);
        auto key = box()->add(std::move(item));
        return key.ok() ? ItemKey(BoxKey(key.value())) : ItemKey();
    }
};
