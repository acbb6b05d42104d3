/*
 * Resets a vault laid out in a temporary folder and checks what is left on disk, in the settings
 * and in Globals::wallet. A test starts from an empty service registry and no wallet, then puts in
 * place the files and services it needs before it calls VaultReset::reset(). Settings are erased
 * through the registered PersistenceService or, with none registered, through their file alone.
 * The registry and the wallet are shared by the whole process, so init() and cleanup() both empty
 * them to keep the tests independent.
 */
#include "TestFiles.h"
#include "TestLog.h"
#include "TestWallet.h"
#include "box/VaultReset.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "common/VaultFilters.h"
#include "keys/Wallet.h"
#include "settings/PersistenceService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Counts the calls, so the test can tell one clearing from none or several.
class FakeFilters : public VaultFilters {
public:
    void clearFilters() override { ++cleared; }
    int cleared = 0;
};
} // namespace

class tst_VaultReset : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resetErasesVault();
    void resetWithoutSettingsServiceDeletesSettingsFile();
    void resetStopsAtFailingStep();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString hiveFile() const { return OrviPaths::hive() + QStringLiteral("/items.hive"); }
    QString walletFile() const { return OrviPaths::main() + QStringLiteral("/wallet.json"); }
};

void tst_VaultReset::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(OrviPaths::init(m_dir->path()).ok());
    ServiceRegistry::global().clear();
    Globals::wallet.reset();
}

void tst_VaultReset::cleanup() {
    // Services go before the folder: m_dir.reset() deletes it from disk, and a settings service
    // still registered would point at a file that is gone.
    ServiceRegistry::global().clear();
    Globals::wallet.reset();
    m_dir.reset();
}

void tst_VaultReset::resetErasesVault() {
    QVERIFY(writeFile(walletFile(), "{\"version\": 3}"));
    QVERIFY(writeFile(hiveFile(), "box"));
    QVERIFY(writeFile(OrviPaths::temp() + QStringLiteral("/temp_vault.orvi"), "kept"));
    auto filters = std::make_shared<FakeFilters>();
    ServiceRegistry::global().put<VaultFilters>(filters);
    auto opened = PersistenceService::open();
    QVERIFY(opened.ok());
    auto& settings = ServiceRegistry::global().put<PersistenceService>(opened.value());
    QVERIFY(settings.syncConfirmed.set(true).ok());
    QVERIFY(settings.vaultMetadata.set(QStringLiteral("{\"id\": 1}")).ok());
    QVERIFY(settings.vaultChangesCount.set(12).ok());
    Globals::wallet = testWallet();

    expectLog(QtInfoMsg, "^VaultReset: resetting\\.\\.\\.$");
    expectLog(QtInfoMsg, "^VaultReset: reset!$");
    auto reset = VaultReset::reset();
    QVERIFY2(reset.ok(), qPrintable(reset.ok() ? QString() : reset.error()));

    QCOMPARE(filters->cleared, 1);
    QVERIFY(!Globals::wallet);
    QVERIFY(!QFile::exists(walletFile()));
    QVERIFY(!QFile::exists(hiveFile()));
    // Walks what keys() lists rather than just the three settings stored above, so a setting added
    // later is checked too.
    for (const QString& key : settings.keys()) {
        QVERIFY2(!settings.find(key)->isStored(), qPrintable(key));
    }
    QCOMPARE(settings.syncConfirmed.get(), false);
    QCOMPARE(settings.vaultMetadata.get(), QString());
    // A new process reads the same: the erase reached the file.
    QVERIFY(PersistenceService::open().value()->vaultChangesCount.isStored() == false);
    // Copies outside the vault are the user's and are left alone.
    QVERIFY(QFile::exists(OrviPaths::temp() + QStringLiteral("/temp_vault.orvi")));
}

void tst_VaultReset::resetWithoutSettingsServiceDeletesSettingsFile() {
    {
        auto opened = PersistenceService::open();
        QVERIFY(opened.ok());
        QVERIFY(opened.value()->sync.set(false).ok());
    }
    auto reset = VaultReset::reset();
    QVERIFY2(reset.ok(), qPrintable(reset.ok() ? QString() : reset.error()));
    // The file held false for sync. The setting reads true when nothing is stored, so true here
    // means the stored value went.
    QCOMPARE(PersistenceService::open().value()->sync.get(), true);
}

void tst_VaultReset::resetStopsAtFailingStep() {
    // A non-empty folder where wallet.json should be: its deletion fails even for root.
    QVERIFY(QDir().mkpath(walletFile() + QStringLiteral("/inside")));
    QVERIFY(writeFile(hiveFile(), "box"));
    auto opened = PersistenceService::open();
    QVERIFY(opened.ok());
    auto& settings = ServiceRegistry::global().put<PersistenceService>(opened.value());
    QVERIFY(settings.syncConfirmed.set(true).ok());
    Globals::wallet = testWallet();

    expectLog(QtCriticalMsg, "^FileSystem: error deleting: ");
    expectLog(QtCriticalMsg, "^VaultReset: reset\\(\\): ");
    QVERIFY(!VaultReset::reset().ok());
    // The steps before the failure took effect, those after it did not.
    QVERIFY(!Globals::wallet);
    // The box file and the settings come after wallet.json in the order of the reset, so both
    // still stand, while the wallet in memory was dropped before it. Reordering the steps of the
    // reset changes what these checks must expect.
    QVERIFY(QFile::exists(hiveFile()));
    QCOMPARE(settings.syncConfirmed.get(), true);
}

QTEST_GUILESS_MAIN(tst_VaultReset)
#include "tst_vault_reset.moc"
