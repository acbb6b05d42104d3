/*
 * Drives HiveManager through the life of a vault: opening with and without a wallet, purging old
 * trash, opening on a worker, watching for changes, checking a key and resetting. HiveManager,
 * Globals::wallet and the service registry are shared by the whole process, so each case sets them
 * up through a Vault and leaves them empty when it goes. Listeners are registered before the boxes
 * are opened, and the number of events they count shows how many subscriptions are live.
 */
#include "TestFiles.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/WalletService.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {

// Two different keys of 32 bytes in hex. The vaults are made with the first, and the second serves
// as a key that does not match.
const QString kKeyA = QStringLiteral("1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727");
const QString kKeyB = QStringLiteral("7a28b5ba57c53603b0b07b56bba752f7784bf506fa95edc395f5cf6c7514fe9d");

std::vector<uint8_t> bytesOf(const QString& hex) {
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

HiveOrviItem itemChangedDaysAgo(const QString& title, int days, bool trashed) {
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("password"), title, {});
    item.trashed = trashed;
    // Set after create(), so the item looks as if it was last changed that long ago. The purge and
    // daysLeftToDelete() are tested through this time.
    item.metadata.updatedTime = QDateTime::currentDateTimeUtc().addDays(-days);
    return item;
}

struct CountingListener : BoxChangeListener {
    int events = 0;
    void onBoxChanged(const BoxEvent&) override { ++events; }
};

// A fresh main folder and an unlocked wallet for each case.
struct Vault {
    // A member is destroyed after the destructor's body has run, so the boxes are closed before
    // their folder is deleted.
    QTemporaryDir dir;
    // A QVERIFY in the constructor would leave just the constructor and let the case run on, so
    // the outcome is kept here and each case checks it first.
    bool ready = false;
    Vault(const QString& keyHex = kKeyA) {
        ready = OrviPaths::init(dir.path()).ok() && HiveManager::init().ok();
        auto wallet = WalletService().privateKeyHexToWallet(keyHex, QStringLiteral("Passw0rd!"));
        ready = ready && wallet.ok();
        if (wallet.ok()) {
            Globals::wallet = wallet.value();
        }
    }
    // These globals outlive the case. Whatever stayed in them would reach the next one, as an open
    // box, an unlocked wallet or a listener that still counts.
    ~Vault() {
        HiveManager::closeBoxes();
        Globals::wallet.reset();
        ServiceRegistry::global().clear();
    }
};

} // namespace

class TestHiveManager : public QObject {
    Q_OBJECT

private slots:
    void openNeedsUnlockedVault();
    void openPurgesDueTrash();
    void backgroundOpenIsTheSameOpen();
    void eachChangeIsHandledOnceAcrossUnlocks();
    void closedBoxIsNotWatched();
    void keyCheckNeverChangesFiles();
    void keyCheckLeavesOpenVaultAlone();
    void resetDeletesBox();
};

void TestHiveManager::openNeedsUnlockedVault() {
    Vault vault;
    QVERIFY(vault.ready);
    Globals::wallet.reset();
    QVERIFY(!HiveManager::openBoxes().ok());
}

void TestHiveManager::openPurgesDueTrash() {
    Vault vault;
    QVERIFY(vault.ready);
    QVERIFY(HiveManager::openBoxes().ok());
    Box* box = HiveManager::items();
    QVERIFY(box->add(itemChangedDaysAgo(QStringLiteral("due"), 10, true)).ok());
    QVERIFY(box->add(itemChangedDaysAgo(QStringLiteral("one day left"), 9, true)).ok());
    QVERIFY(box->add(itemChangedDaysAgo(QStringLiteral("old but kept"), 400, false)).ok());
    // Adding purges nothing, not even an item that is already due. All three stay until the box is
    // opened again.
    QCOMPARE(box->length(), 3);

    HiveManager::closeBoxes();
    QVERIFY(HiveManager::openBoxes().ok());
    QStringList titles;
    for (const ItemPtr& item : HiveManager::items()->values()) {
        titles << item->title;
    }
    // At 10 days a trashed item is gone and at 9 it stays, while an item outside the trash stays
    // at 400 days.
    QCOMPARE(titles, (QStringList{QStringLiteral("one day left"), QStringLiteral("old but kept")}));
    QCOMPARE(HiveManager::items()->values().front()->daysLeftToDelete(), 1);
}

// Read on a worker, the box comes out as the plain open gives it: items, trash purge, watch; and a lock during the
// read hands nothing out.
void TestHiveManager::backgroundOpenIsTheSameOpen() {
    Vault vault;
    QVERIFY(vault.ready);
    QVERIFY(HiveManager::openBoxes().ok());
    QVERIFY(HiveManager::items()->add(itemChangedDaysAgo(QStringLiteral("due"), 10, true)).ok());
    for (int i = 0; i < 2000; ++i) {
        QVERIFY(HiveManager::items()->add(itemChangedDaysAgo(QStringLiteral("item %1").arg(i), 0, false)).ok());
    }
    HiveManager::closeBoxes();
    auto listener = std::make_shared<CountingListener>();
    ServiceRegistry::global().put<BoxChangeListener>(listener);

    auto opened = QCoro::waitFor(HiveManager::openBoxesInBackground());
    QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error()));
    // 2001 items were stored, one of them due, so 2000 are left after the purge.
    QCOMPARE(HiveManager::items()->length(), 2000);
    QCOMPARE(HiveManager::items()->values().back()->title, QStringLiteral("item 1999"));
    // Taken after the open, so events from the purge do not blur the count: the next add must
    // raise it by exactly one.
    const int afterPurge = listener->events;
    QVERIFY(HiveManager::items()->add(itemChangedDaysAgo(QStringLiteral("x"), 0, false)).ok());
    QCOMPARE(listener->events, afterPurge + 1);

    HiveManager::closeBoxes();
    // Every worker is kept busy, so the read waits in the queue until the vault is locked: the lock surely falls
    // while the open is under way.
    QThreadPool* pool = QThreadPool::globalInstance();
    // Shared with the workers: one may still be leaving acquire() when this case returns, and a semaphore on this
    // stack would then be written to inside the next case's frame.
    const auto release = std::make_shared<QSemaphore>();
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        pool->start([release] { release->acquire(); });
    }
    // The wallet is still set at this call and gone before the workers are let go, so a failure
    // here comes from the lock during the open, not from a vault that was locked beforehand.
    auto task = HiveManager::openBoxesInBackground();
    const auto wallet = Globals::wallet;
    Globals::wallet.reset();
    // One permit for each blocked worker; with fewer, a pool thread would wait forever and the
    // read might never get its turn.
    release->release(pool->maxThreadCount());
    auto locked = QCoro::waitFor(std::move(task));
    QVERIFY(!locked.ok());
    QVERIFY(!HiveManager::items()->isOpen());

    // Here the vault is locked from the start, and the background open must refuse that as the
    // plain one does.
    QVERIFY(!QCoro::waitFor(HiveManager::openBoxesInBackground()).ok());
    Globals::wallet = wallet;
}

// Locking keeps the box open; every unlock subscribes again and must replace the earlier subscription.
void TestHiveManager::eachChangeIsHandledOnceAcrossUnlocks() {
    Vault vault;
    QVERIFY(vault.ready);
    auto listener = std::make_shared<CountingListener>();
    ServiceRegistry::global().put<BoxChangeListener>(listener);
    QVERIFY(HiveManager::openBoxes().ok());
    QVERIFY(HiveManager::openBoxes().ok());
    QVERIFY(HiveManager::openBoxes().ok());
    QVERIFY(HiveManager::items()->add(itemChangedDaysAgo(QStringLiteral("x"), 0, false)).ok());
    // Three opens and one add: if the subscriptions piled up, the listener would count 3.
    QCOMPARE(listener->events, 1);
}

void TestHiveManager::closedBoxIsNotWatched() {
    Vault vault;
    QVERIFY(vault.ready);
    auto listener = std::make_shared<CountingListener>();
    ServiceRegistry::global().put<BoxChangeListener>(listener);
    QVERIFY(HiveManager::openBoxes().ok());
    HiveManager::closeBoxes();
    // Closing twice must do no harm. The box object stays reachable through items() afterwards,
    // just not open, whereas reset() makes items() null.
    HiveManager::closeBoxes();
    QVERIFY(HiveManager::items());
    QVERIFY(!HiveManager::items()->isOpen());
    QVERIFY(HiveManager::openBoxes().ok());
    QVERIFY(HiveManager::items()->add(itemChangedDaysAgo(QStringLiteral("x"), 0, false)).ok());
    QCOMPARE(listener->events, 1);
}

void TestHiveManager::keyCheckNeverChangesFiles() {
    Vault vault;
    QVERIFY(vault.ready);
    const QString tempBox = OrviPaths::temp() + QStringLiteral("/items.hive");
    QVERIFY(HiveManager::isEncryptionKeyCorrect(bytesOf(kKeyA))); // no box file yet: an empty one is made
    {
        // A store of its own writes the box into the temp folder, apart from the one HiveManager
        // holds. The inner scope destroys it before the file's bytes are read for comparison.
        BoxStore other;
        other.init(OrviPaths::temp());
        QVERIFY(other.types().registerVaultRecords().ok());
        Box* box = other.openBox(QStringLiteral("items"), bytesOf(kKeyA)).value();
        QVERIFY(box->add(itemChangedDaysAgo(QStringLiteral("imported"), 0, false)).ok());
        QVERIFY(box->add(itemChangedDaysAgo(QStringLiteral("imported 2"), 0, false)).ok());
    }
    const QByteArray before = readAll(tempBox);
    QVERIFY(!before.isEmpty());
    QVERIFY(HiveManager::isEncryptionKeyCorrect(bytesOf(kKeyA)));
    QCOMPARE(readAll(tempBox), before);
    // The wrong key is the risky case: opened with recovery, frames that fail their checksum would
    // be cut off, and the user's file would be lost to a mistyped key.
    QVERIFY(!HiveManager::isEncryptionKeyCorrect(bytesOf(kKeyB)));
    QCOMPARE(readAll(tempBox), before);
    // One byte short of a 32-byte key; it must be answered with false and leave the file as it
    // was.
    QVERIFY(!HiveManager::isEncryptionKeyCorrect(std::vector<uint8_t>(31, 1)));
    QCOMPARE(readAll(tempBox), before);
}

void TestHiveManager::keyCheckLeavesOpenVaultAlone() {
    Vault vault;
    QVERIFY(vault.ready);
    QVERIFY(HiveManager::openBoxes().ok());
    QVERIFY(HiveManager::items()->add(itemChangedDaysAgo(QStringLiteral("mine"), 0, false)).ok());
    // The vault is open under the first key, yet the second is accepted: the check looks at the
    // temp folder, which has no box yet, and not at the open vault.
    QVERIFY(HiveManager::isEncryptionKeyCorrect(bytesOf(kKeyB)));
    QVERIFY(HiveManager::items()->isOpen());
    QCOMPARE(HiveManager::items()->length(), 1);
}

void TestHiveManager::resetDeletesBox() {
    {
        // Erased before it was ever opened in this run, as after too many wrong passwords.
        Vault fresh;
        QVERIFY(fresh.ready);
        QFile leftover(OrviPaths::hive() + QStringLiteral("/items.hive"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("frames of the erased vault");
        // Closed before the reset, so the bytes are on disk and no open handle stands in the way
        // of deleting the file.
        leftover.close();
        QVERIFY(HiveManager::reset().ok());
        QVERIFY(!leftover.exists());
    }
    Vault vault;
    QVERIFY(vault.ready);
    QVERIFY(HiveManager::openBoxes().ok());
    QVERIFY(HiveManager::items()->add(itemChangedDaysAgo(QStringLiteral("x"), 0, false)).ok());
    QVERIFY(HiveManager::reset().ok());
    QVERIFY(!HiveManager::items());
    QVERIFY(!QFile::exists(OrviPaths::hive() + QStringLiteral("/items.hive")));
    // With nothing left to delete, a reset must still succeed.
    QVERIFY(HiveManager::reset().ok());
}

QTEST_GUILESS_MAIN(TestHiveManager)
#include "tst_hive_manager.moc"
