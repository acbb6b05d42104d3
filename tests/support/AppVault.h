#pragma once

#include "AppStartup.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "keys/WalletService.h"

#include <QTemporaryDir>

#include <memory>

// The app's services over a vault of a fixed key, for controller tests: the wallet is made once (its key derivation
// runs once per test program), then every case gets a fresh data folder with the services up and the boxes open.
class AppVault {
public:
    // For initTestCase: no S3 configuration of the user's is read, and the wallet is made.
    bool prepare() {
        qputenv("ORVI_S3_CONFIG", "/nonexistent/orvi/s3.json");
        auto wallet = WalletService().privateKeyHexToWallet(
            QStringLiteral("1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727"),
            QStringLiteral("Passw0rd!"));
        if (!wallet.ok()) {
            return false;
        }
        m_wallet = wallet.value();
        return true;
    }

    // For init: a fresh data folder, the services started, the wallet unlocked and the boxes open.
    bool start() {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            return false;
        }
        qputenv("ORVI_DATA_DIR", m_dir->path().toUtf8());
        if (!AppStartup::initServices().ok()) {
            return false;
        }
        Globals::wallet = m_wallet;
        return HiveManager::openBoxes().ok();
    }

    // For cleanup: the services shut down and the data folder gone.
    void stop() {
        AppStartup::shutdown();
        m_dir.reset();
    }

    // A path in this case's data folder.
    QString filePath(const QString& name) const { return m_dir->filePath(name); }

    // The key the item box gave the item, or 0 when it was refused.
    static quint32 store(HiveOrviItem item) {
        auto added = HiveManager::items()->add(std::move(item));
        return added.ok() ? added.value() : 0;
    }

private:
    std::shared_ptr<const Wallet> m_wallet;
    std::unique_ptr<QTemporaryDir> m_dir;
};
