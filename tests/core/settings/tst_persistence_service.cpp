/*
 * Checks PersistenceService against a real JSON file on disk: defaults, reloading, limits, refused
 * input, change signals and failing writes. Qt Test runs init and cleanup around each test
 * function and each data row, so a case starts with an empty temporary folder and no global
 * wallet. A test opens the service on that folder, writes through a setting member or by key text,
 * and then reads back from the same service, from a newly opened one, or from the raw file.
 * Opening a second service on the same folder plays the part of an application restart.
 */
#include "TestFiles.h"
#include "TestLog.h"
#include "TestWallet.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "i18n/Translations.h"
#include "keys/Wallet.h"
#include "settings/PersistenceService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// Keys of the file's top-level object in file order (QJsonObject would sort them).
QStringList keysInFileOrder(const QString& path) {
    // ordered_json keeps keys as they stand in the text, which the order checks depend on. parse
    // throws on text that is not JSON, so the file must already hold a complete document; an empty
    // object gives an empty list.
    const auto json = nlohmann::ordered_json::parse(readAll(path).toStdString());
    QStringList keys;
    for (const auto& item : json.items()) {
        keys.append(QString::fromStdString(item.key()));
    }
    return keys;
}
} // namespace

// Slots ending in _data fill the table for the slot of the same name without the suffix, which
// then runs once per row and reads its columns with QFETCH. The column names and types in both
// must match.
class tst_PersistenceService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsOnFirstStart_data();
    void defaultsOnFirstStart();
    void firstStartWritesAtMostLocaleCode_data();
    void firstStartWritesAtMostLocaleCode();
    void storedLocaleIsKept();
    void valuesSurviveReloadInFirstWriteOrder();
    void fileAndFolderArePrivate();
    void canSyncNeedsWallet_data();
    void canSyncNeedsWallet();
    void groupsMap_data();
    void groupsMap();
    void ipfsServerUrl();
    void eraseAllRestoresDefaults();
    void backgroundWriteAndWhatHappensMeanwhile_data();
    void backgroundWriteAndWhatHappensMeanwhile();
    void corruptFileIsKeptAside_data();
    void corruptFileIsKeptAside();
    void unreadableStoreRefusesWrites();
    void storedValueOfWrongTypeReadsDefault();
    void setAndGetByKeyText_data();
    void setAndGetByKeyText();
    void limitsRefuseValuesOutOfRange_data();
    void limitsRefuseValuesOutOfRange();
    void storedValueOutOfRangeReadsDefault();
    void changedSignal();
    void failedWriteLeavesValueUnchanged();

private:
    // Opens the service on the current test's folder. A failure is logged and returned as a null
    // pointer, because QVERIFY can only leave a function that returns void; the caller has to
    // check the pointer.
    std::shared_ptr<PersistenceService> openService() {
        auto opened = PersistenceService::open(m_dir->path());
        if (!opened.ok()) {
            qWarning() << opened.error();
            return nullptr;
        }
        return opened.value();
    }
    // Asks the service for the path instead of building it here, so tests that plant or inspect a
    // file use the same place as the service does.
    QString storeFile() const { return PersistenceService::storeFilePath(m_dir->path()); }

    // Held by pointer so that init can replace it: destroying a QTemporaryDir deletes the folder
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The wallet is cleared here as well as in cleanup, because canSync depends on that process-wide
// pointer and a leftover wallet would change its answer.
void tst_PersistenceService::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    Globals::wallet.reset();
}

// Services opened by a test are local to it, so they are gone by the time the folder is deleted
// here.
void tst_PersistenceService::cleanup() {
    Globals::wallet.reset();
    m_dir.reset();
}

// One row per setting, 28 in all, matching the key count that the test compares. The expected
// column holds the text form from getAsText, in which the double 1200 has no decimal point and a
// bool is "true" or "false".
void tst_PersistenceService::defaultsOnFirstStart_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::addRow("locale code") << "locale code" << "text" << "en";
    QTest::addRow("window width") << "window width" << "double" << "1200";
    QTest::addRow("window height") << "window height" << "double" << "800";
    QTest::addRow("theme") << "theme" << "text" << "system";
    QTest::addRow("max unlock attempts") << "max unlock attempts" << "integer" << "5";
    QTest::addRow("time lock duration") << "time lock duration" << "integer" << "30";
    QTest::addRow("notification id") << "notification id" << "integer" << "0";
    QTest::addRow("sync") << "sync" << "bool" << "true";
    QTest::addRow("sync confirmed") << "sync confirmed" << "bool" << "false";
    QTest::addRow("ipfs sync") << "ipfs sync" << "bool" << "false";
    QTest::addRow("ipfs instant sync") << "ipfs instant sync" << "bool" << "false";
    QTest::addRow("ipfs scheme") << "ipfs scheme" << "text" << "http";
    QTest::addRow("ipfs host") << "ipfs host" << "text" << "127.0.0.1";
    QTest::addRow("ipfs port") << "ipfs port" << "integer" << "5001";
    QTest::addRow("group index") << "group index" << "integer" << "0";
    // The four group names are one comma-separated text; groupsMap splits it.
    QTest::addRow("groups") << "groups" << "text" << "Personal,Work,Family,Other";
    QTest::addRow("vault metadata") << "vault metadata" << "text" << "";
    QTest::addRow("vault changes count") << "vault changes count" << "integer" << "0";
    QTest::addRow("ipfs published box") << "ipfs published box" << "text" << "";
    QTest::addRow("ipfs publishing box") << "ipfs publishing box" << "text" << "";
    QTest::addRow("ipfs publishing vault") << "ipfs publishing vault" << "text" << "";
    QTest::addRow("avatar host") << "avatar host" << "text" << "";
    QTest::addRow("clear clipboard") << "clear clipboard" << "bool" << "true";
    QTest::addRow("breach range url") << "breach range url" << "text" << "https://api.pwnedpasswords.com";
    QTest::addRow("lock on screen lock") << "lock on screen lock" << "bool" << "true";
    QTest::addRow("lock before sleep") << "lock before sleep" << "bool" << "true";
    QTest::addRow("start at login") << "start at login" << "bool" << "false";
    QTest::addRow("browser integration") << "browser integration" << "bool" << "false";
    // clang-format on
}

void tst_PersistenceService::defaultsOnFirstStart() {
    QFETCH(QString, key);
    QFETCH(QString, type);
    QFETCH(QString, expected);
    auto service = openService();
    QVERIFY(service);
    // A fixed count makes a newly added setting fail here until it has its row in the table above
    // and the number is raised.
    QCOMPARE(service->keys().size(), 28);
    const AbstractSetting* setting = service->find(key);
    QVERIFY(setting);
    QCOMPARE(setting->typeName(), type);
    QCOMPARE(service->getAsText(key).value(), expected);
    // Reading a default must not store it: the setting still counts as not stored, and neither
    // opening nor reading has created the file.
    QVERIFY(!setting->isStored());
    QVERIFY(!QFile::exists(storeFile()));
}

// The rows cover a device language other than English, a regional English, the C locale and an
// outdated code. The same "en" must come out of each.
void tst_PersistenceService::firstStartWritesAtMostLocaleCode_data() {
    QTest::addColumn<QString>("deviceLocale");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::addRow("German device") << "de_DE" << "en";
    QTest::addRow("English device") << "en_GB" << "en";
    QTest::addRow("C locale") << "C" << "en";
    QTest::addRow("retired Hebrew code, no table") << "iw_IL" << "en";
    // clang-format on
}

// initLocale does two things that are checked apart: it settles the stored code and it switches
// the process-wide translation. The file then holds that single key, even though "en" is also the
// setting's default, so being stored is not the same as differing from the default.
void tst_PersistenceService::firstStartWritesAtMostLocaleCode() {
    QFETCH(QString, deviceLocale);
    QFETCH(QString, expected);
    auto service = openService();
    QVERIFY(service);
    QVERIFY(service->initLocale(deviceLocale).ok());
    QCOMPARE(service->localeCode.get(), expected);
    QCOMPARE(Translations::languageCode(), expected);
    QCOMPARE(keysInFileOrder(storeFile()), QStringList{QStringLiteral("locale code")});
}

// On a first start "en_US" would lead to "en". Here "xx" is already stored, so it must win over
// the device's locale.
void tst_PersistenceService::storedLocaleIsKept() {
    {
        // The inner block destroys the first service before the second one opens, so the value
        // seen below has to come from the file.
        auto service = openService();
        QVERIFY(service->localeCode.set(QStringLiteral("xx")).ok());
    }
    auto service = openService();
    QVERIFY(service->initLocale(QStringLiteral("en_US")).ok());
    QCOMPARE(service->localeCode.get(), QStringLiteral("xx"));
}

// Writes one value of each stored type, text, double, bool and integer, and reads them back
// through a second service. The width has a fraction, so a detour through an integer would show,
// and the metadata carries quotes and non-ASCII characters that need correct escaping and UTF-8.
void tst_PersistenceService::valuesSurviveReloadInFirstWriteOrder() {
    {
        auto service = openService();
        QVERIFY(service);
        QVERIFY(service->theme.set(QStringLiteral("dark")).ok());
        QVERIFY(service->windowWidth.set(1440.5).ok());
        QVERIFY(service->sync.set(false).ok());
        QVERIFY(service->unlockAttempts.set(3).ok());
        QVERIFY(service->vaultMetadata.set(QStringLiteral("{\"name\": \"Zoë ✓\"}")).ok());
        QVERIFY(service->theme.set(QStringLiteral("light")).ok()); // rewrite keeps its first place
    }
    auto service = openService();
    QVERIFY(service);
    QCOMPARE(service->theme.get(), QStringLiteral("light"));
    QCOMPARE(service->windowWidth.get(), 1440.5);
    QCOMPARE(service->sync.get(), false);
    QCOMPARE(service->unlockAttempts.get(), 3);
    QCOMPARE(service->vaultMetadata.get(), QStringLiteral("{\"name\": \"Zoë ✓\"}"));
    // New keys are appended at the end, so the order is that of the first set call for each key,
    // neither alphabetical nor by last change.
    QCOMPARE(keysInFileOrder(storeFile()),
             (QStringList{"theme", "window width", "sync", "max unlock attempts", "vault metadata"}));
}

// A value has to be set first, since opening alone creates no file. Only the owner may read or
// write the file, and only the owner may enter its folder. The listing includes hidden files so
// that a dot-named leftover would be found too.
void tst_PersistenceService::fileAndFolderArePrivate() {
    auto service = openService();
    QVERIFY(service->notificationId.set(1).ok());
    QCOMPARE(QFileInfo(storeFile()).absolutePath(), m_dir->path() + QStringLiteral("/persistence"));
    QCOMPARE(modeOf(storeFile()), 0600);
    QCOMPARE(modeOf(m_dir->path() + QStringLiteral("/persistence")), 0700);
    // Nothing but the store file: each write's temporary file was renamed into place.
    QCOMPARE(QDir(m_dir->path() + QStringLiteral("/persistence")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("persistence.json")});
}

// Apart from the row where all three conditions hold, each row switches off exactly one of them,
// so a condition dropped from canSync makes one particular row fail.
void tst_PersistenceService::canSyncNeedsWallet_data() {
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("walletLoaded");
    QTest::addColumn<bool>("expected");

    // clang-format off
    QTest::addRow("no wallet") << true << true << false << false;
    QTest::addRow("all three") << true << true << true << true;
    QTest::addRow("sync off") << false << true << true << false;
    QTest::addRow("not confirmed") << true << false << true << false;
    // clang-format on
}

// Both flags are set in each row because their defaults differ: sync starts as true and its
// confirmation as false.
void tst_PersistenceService::canSyncNeedsWallet() {
    QFETCH(bool, sync);
    QFETCH(bool, confirmed);
    QFETCH(bool, walletLoaded);
    QFETCH(bool, expected);
    auto service = openService();
    QVERIFY(service->sync.set(sync).ok());
    QVERIFY(service->syncConfirmed.set(confirmed).ok());
    if (walletLoaded) {
        // canSync takes no argument and finds the wallet through this global, so the test must
        // place it there; cleanup removes it again.
        Globals::wallet = testWallet();
        QVERIFY(Globals::wallet);
    }
    QCOMPARE(service->canSync(), expected);
}

// Splitting neither drops nor trims: "Home,Work," gives three names, the last one empty, and " A ,
// B" keeps its blanks.
void tst_PersistenceService::groupsMap_data() {
    QTest::addColumn<QString>("groups"); // null: the default
    QTest::addColumn<QStringList>("names");

    // clang-format off
    QTest::addRow("default") << QString() << QStringList{"Personal", "Work", "Family", "Other"};
    QTest::addRow("trailing comma") << "Home,Work," << QStringList{"Home", "Work", ""};
    QTest::addRow("blanks kept") << " A , B" << QStringList{" A ", " B"};
    // clang-format on
}

void tst_PersistenceService::groupsMap() {
    QFETCH(QString, groups);
    QFETCH(QStringList, names);
    auto service = openService();
    // The check is isNull, not isEmpty, because an empty text is a value that could be stored,
    // while a null one means that the default stays in place.
    if (!groups.isNull()) {
        QVERIFY(service->groups.set(groups).ok());
    }
    const QVariantList map = service->groupsMap();
    // Comparing the sizes first also protects the loop: a mismatch leaves the test here, before
    // names.at(i) could run past the end.
    QCOMPARE(map.size(), names.size());
    for (int i = 0; i < map.size(); ++i) {
        // Each entry carries its own position under "index", counted from 0, next to its name.
        QCOMPARE(map.at(i).toMap().value(QStringLiteral("index")).toInt(), i);
        QCOMPARE(map.at(i).toMap().value(QStringLiteral("name")).toString(), names.at(i));
    }
}

// The address is put together from three settings at the time of the call, so it follows later
// changes. The port is written out even where it is the scheme's usual one, as in https with 443.
void tst_PersistenceService::ipfsServerUrl() {
    auto service = openService();
    QCOMPARE(service->ipfsServerUrl(), QStringLiteral("http://127.0.0.1:5001"));
    QVERIFY(service->ipfsScheme.set(QStringLiteral("https")).ok());
    QVERIFY(service->ipfsHost.set(QStringLiteral("node.local")).ok());
    QVERIFY(service->ipfsPort.set(443).ok());
    QCOMPARE(service->ipfsServerUrl(), QStringLiteral("https://node.local:443"));
}

// In each row the count starts at 2 and the worker is asked to write 5. Left alone, or with
// another key written, it ends at 5. A later 7 wins over the worker's 5, erasing brings back the
// default 0, and a failed write ends at the old 2.
void tst_PersistenceService::backgroundWriteAndWhatHappensMeanwhile_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("count"); // what the count reads afterwards, here and after a fresh start
    QTest::addRow("nothing") << "" << true << 5;
    QTest::addRow("another key is written") << "other key" << true << 5;
    QTest::addRow("the same key is written") << "same key" << true << 7;
    QTest::addRow("everything is erased") << "erase" << true << 0;
    QTest::addRow("the file cannot be written") << "no room" << false << 2;
}

// A setting written on a worker reads back at once; no write made meanwhile goes missing from the file, none is
// undone when the worker ends, and a failed one leaves the value and the file as they were.
void tst_PersistenceService::backgroundWriteAndWhatHappensMeanwhile() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, succeeds);
    QFETCH(int, count);
    auto service = openService();
    QVERIFY(service->vaultChangesCount.set(2).ok());
    const QByteArray before = readAll(storeFile());

    // The word struct is required, because sigaction is also the name of a function. Exceeding the
    // file size limit raises SIGXFSZ, which by default ends the process; with the signal ignored,
    // the write call returns an error that the service can report.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    rlimit previous{};
    // The old limit and the old signal action are both saved before anything is changed, so the
    // guard below has valid values to put back.
    getrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &ignore, &previousAction);
    // QVERIFY and QCOMPARE return from the function when they fail, so restoring must happen in a
    // guard. The limit is lifted before the signal action comes back; the other way round, a write
    // in between could still end the process.
    const auto unlimit = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &previous);
        sigaction(SIGXFSZ, &previousAction, nullptr);
    });
    if (meanwhile == QLatin1String("no room")) {
        // Only the soft limit is lowered. The hard limit stays as it was, which lets an
        // unprivileged process raise the soft one again afterwards.
        rlimit limited = previous;
        limited.rlim_cur = 8; // far below the settings text
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // A QCoro task starts running as soon as it is called and goes on until its first suspension,
    // so the new value can be read right after this line, before anything has waited for the
    // worker.
    QCoro::Task<Result<void>> writing = service->vaultChangesCount.setInBackground(5);
    if (succeeds) {
        QCOMPARE(service->vaultChangesCount.get(), 5);
    }
    if (meanwhile == QLatin1String("other key")) {
        QVERIFY(service->theme.set(QStringLiteral("dark")).ok());
        // Carried by the write made meanwhile, whatever the worker does.
        QVERIFY(readAll(storeFile()).contains("\"vault changes count\": 5"));
    } else if (meanwhile == QLatin1String("same key")) {
        QVERIFY(service->vaultChangesCount.set(7).ok());
    } else if (meanwhile == QLatin1String("erase")) {
        // The worker's 5 must not reappear after this, neither in memory nor in the file; the
        // count is expected to read 0 at the end.
        QVERIFY(service->eraseAll().ok());
    }
    // waitFor runs an event loop until the task is done, so the coroutine can resume on this
    // thread. The task is moved in because it cannot be copied.
    const Result<void> written = QCoro::waitFor(std::move(writing));
    // The limit applies to the whole process, so it is lifted before the checks: a test report
    // going to a file would run into it as well.
    setrlimit(RLIMIT_FSIZE, &previous);
    if (!succeeds) {
        QCOMPARE(readAll(storeFile()), before);
    }
    QCOMPARE(written.ok(), succeeds);
    QCOMPARE(service->vaultChangesCount.get(), count);
    // The running service and a newly opened one must agree, which shows that memory and file did
    // not drift apart.
    QCOMPARE(openService()->vaultChangesCount.get(), count);
    if (meanwhile == QLatin1String("other key")) {
        QCOMPARE(openService()->theme.get(), QStringLiteral("dark"));
    }
    // Holds for the failing row too: a write that breaks off must not leave its temporary file
    // behind.
    QCOMPARE(QDir(m_dir->path() + QStringLiteral("/persistence")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("persistence.json")});
}

// The three settings changed here all differ from their defaults, so erasing has something to undo
// in each.
void tst_PersistenceService::eraseAllRestoresDefaults() {
    auto service = openService();
    QVERIFY(service->syncConfirmed.set(true).ok());
    QVERIFY(service->vaultMetadata.set(QStringLiteral("{\"id\":\"x\"}")).ok());
    QVERIFY(service->localeCode.set(QStringLiteral("xx")).ok());
    // Attached after the three writes, so it counts just the signals from eraseAll: one for each
    // setting that changes back, not one for each of the 28.
    QSignalSpy spy(service.get(), &PersistenceService::changed);

    QVERIFY(service->eraseAll().ok());
    QCOMPARE(service->syncConfirmed.get(), false);
    QCOMPARE(service->vaultMetadata.get(), QString());
    QCOMPARE(spy.size(), 3);
    // Erasing the locale code must also switch the running translation, not just the stored text.
    QCOMPARE(Translations::languageCode(), QStringLiteral("en"));
    // The file still parses as JSON but has no keys left, so a service opened afterwards finds
    // nothing stored.
    QCOMPARE(keysInFileOrder(storeFile()), QStringList());
    QVERIFY(!openService()->syncConfirmed.isStored());
}

// Four ways to be corrupt: text that breaks off, no text at all, valid JSON whose top level is a
// list, and a byte 0xFF, which cannot occur in UTF-8.
void tst_PersistenceService::corruptFileIsKeptAside_data() {
    QTest::addColumn<QByteArray>("content");

    // clang-format off
    QTest::addRow("not json") << QByteArray("{\"sync\": fa");
    QTest::addRow("empty file") << QByteArray();
    QTest::addRow("json but not an object") << QByteArray("[\"sync\", false]");
    QTest::addRow("text value not UTF-8") << QByteArray("{\"ipfs host\": \"10.0.0.\xff\"}");
    // clang-format on
}

// A damaged file must neither stop the service from opening nor be lost. It is moved to a name
// ending in ".corrupt", the settings read their defaults, and the next write starts a new file.
void tst_PersistenceService::corruptFileIsKeptAside() {
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(PersistenceService::storeFolder(m_dir->path())));
    QVERIFY(writeFile(storeFile(), content));

    // Announced before the service opens, because the warning is logged during opening.
    expectLog(QtWarningMsg, "^SettingsStore: .*persistence\\.json\\.corrupt");
    auto service = openService();
    QVERIFY(service);
    QCOMPARE(service->sync.get(), true);
    QVERIFY(service->theme.set(QStringLiteral("dark")).ok());

    // The kept copy must match byte for byte, even after a write has created the new store file
    // beside it.
    QCOMPARE(readAll(storeFile() + QStringLiteral(".corrupt")), content);
    QCOMPARE(keysInFileOrder(storeFile()), QStringList{QStringLiteral("theme")});
}

// There are two ways in: open reports the failure as a result, while the constructor gives an
// object whose status carries it. That object still answers with defaults but refuses to set or
// erase, so it cannot replace settings it was unable to read.
void tst_PersistenceService::unreadableStoreRefusesWrites() {
    // A folder in the file's place cannot be read (even by root) nor is it corrupt content to set aside.
    QVERIFY(QDir().mkpath(storeFile() + QStringLiteral("/inside")));
    expectLog(QtCriticalMsg, "^PersistenceService: the settings could not be read");
    QVERIFY(!PersistenceService::open(m_dir->path()).ok());

    // Expected a second time because the constructor below makes its own attempt to read and logs
    // again.
    expectLog(QtCriticalMsg, "^PersistenceService: the settings could not be read");
    PersistenceService service(m_dir->path());
    QVERIFY(!service.status().ok());
    QCOMPARE(service.sync.get(), true);
    QVERIFY(!service.sync.set(false).ok());
    QVERIFY(!service.eraseAll().ok());
    QCOMPARE(service.sync.get(), true);
    QVERIFY(QFileInfo(storeFile()).isDir());
}

// Each value is judged alone, so a bad one falls back to its default without affecting its
// neighbours. A port in quotes is not an integer, 0 is not a bool, 3.5 is not whole, and
// 99999999999 exceeds the 32-bit maximum of 2147483647.
void tst_PersistenceService::storedValueOfWrongTypeReadsDefault() {
    QVERIFY(QDir().mkpath(PersistenceService::storeFolder(m_dir->path())));
    QVERIFY(writeFile(storeFile(), R"({"ipfs port": "8080", "sync": 0, "window width": 1000,
                                      "max unlock attempts": 3.5, "notification id": 99999999999,
                                      "unknown key": [1, 2]})"));
    auto service = openService();
    QCOMPARE(service->ipfsPort.get(), 5001);
    QCOMPARE(service->sync.get(), true);
    QCOMPARE(service->windowWidth.get(), 1000.0); // a whole number is still a double
    QCOMPARE(service->unlockAttempts.get(), 5);
    QCOMPARE(service->notificationId.get(), 0);
    // Keys of a newer version are kept when the file is written again.
    QVERIFY(service->theme.set(QStringLiteral("dark")).ok());
    QVERIFY(keysInFileOrder(storeFile()).contains(QStringLiteral("unknown key")));
}

// For a refused text the last column holds the default, since nothing else was set before. "80a"
// is refused as a whole and not read as 80, and "inf" is refused although it can be parsed as a
// double, because JSON has no way to write it.
void tst_PersistenceService::setAndGetByKeyText_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("readBack");

    // clang-format off
    QTest::addRow("integer") << "ipfs port" << "8080" << true << "8080";
    QTest::addRow("integer with letters") << "ipfs port" << "80a" << false << "5001";
    QTest::addRow("integer too large") << "ipfs port" << "99999999999" << false << "5001";
    QTest::addRow("integer given as decimal") << "time lock duration" << "1.5" << false << "30";
    QTest::addRow("bool") << "sync" << "false" << true << "false";
    QTest::addRow("bool as word") << "sync" << "no" << false << "true";
    QTest::addRow("double") << "window width" << "1024.5" << true << "1024.5";
    QTest::addRow("double written shortest") << "window height" << "0.1" << true << "0.1";
    QTest::addRow("double not finite") << "window width" << "inf" << false << "1200";
    QTest::addRow("text") << "theme" << "dark" << true << "dark";
    QTest::addRow("empty text") << "groups" << "" << true << "";
    // clang-format on
}

void tst_PersistenceService::setAndGetByKeyText() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, readBack);
    auto service = openService();
    QCOMPARE(service->setFromText(key, text).ok(), accepted);
    QCOMPARE(service->getAsText(key).value(), readBack);
    // Read from the file by a new service: an accepted value was saved, and a refused one left no
    // trace.
    QCOMPARE(openService()->getAsText(key).value(), readBack);
}

// Rows sit on both sides of the bounds: 100 attempts pass and 101 do not, 604800 seconds (7 days
// of 86400) pass and 604801 do not. Window sizes exclude 0 but include 100000. Choices are
// case-sensitive, so "Dark" is refused. An admitted value must differ from the setting's default,
// because the test checks that the text changed.
void tst_PersistenceService::limitsRefuseValuesOutOfRange_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("allowed"); // empty when the value is admitted

    // clang-format off
    QTest::addRow("unlock attempts -1") << "max unlock attempts" << "-1" << "from 1 to 100";
    QTest::addRow("unlock attempts 0") << "max unlock attempts" << "0" << "from 1 to 100";
    QTest::addRow("unlock attempts 1") << "max unlock attempts" << "1" << "";
    QTest::addRow("unlock attempts 100") << "max unlock attempts" << "100" << "";
    QTest::addRow("unlock attempts 101") << "max unlock attempts" << "101" << "from 1 to 100";
    QTest::addRow("time lock 0") << "time lock duration" << "0" << "";
    QTest::addRow("time lock a week") << "time lock duration" << "604800" << "";
    QTest::addRow("time lock past a week") << "time lock duration" << "604801" << "from 0 to 604800";
    QTest::addRow("time lock -1") << "time lock duration" << "-1" << "from 0 to 604800";
    QTest::addRow("ipfs port 99999") << "ipfs port" << "99999" << "from 1 to 65535";
    QTest::addRow("ipfs port 0") << "ipfs port" << "0" << "from 1 to 65535";
    QTest::addRow("ipfs port 65535") << "ipfs port" << "65535" << "";
    QTest::addRow("window height -5") << "window height" << "-5" << "above 0 and at most 100000";
    QTest::addRow("window width 0") << "window width" << "0" << "above 0 and at most 100000";
    QTest::addRow("window width 100000.5") << "window width" << "100000.5" << "above 0 and at most 100000";
    QTest::addRow("window width 100000") << "window width" << "100000" << "";
    QTest::addRow("notification id -1") << "notification id" << "-1" << "0 or more";
    QTest::addRow("group index -1") << "group index" << "-1" << "0 or more";
    QTest::addRow("vault changes count -1") << "vault changes count" << "-1" << "0 or more";
    QTest::addRow("theme blue") << "theme" << "blue" << R"(one of "system", "light", "dark")";
    QTest::addRow("theme in capitals") << "theme" << "Dark" << R"(one of "system", "light", "dark")";
    QTest::addRow("theme light") << "theme" << "light" << "";
    QTest::addRow("ipfs scheme ftp") << "ipfs scheme" << "ftp" << R"(one of "http", "https")";
    QTest::addRow("ipfs scheme https") << "ipfs scheme" << "https" << "";
    // clang-format on
}

void tst_PersistenceService::limitsRefuseValuesOutOfRange() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, allowed);
    auto service = openService();
    const QString before = service->getAsText(key).value();

    const auto written = service->setFromText(key, text);
    if (allowed.isEmpty()) {
        // error() is asked for only when the result has failed, as the message may be evaluated
        // even if the check passes.
        QVERIFY2(written.ok(), qPrintable(written.ok() ? QString() : written.error()));
        // The temporary service lives until the end of the full expression, so the pointer from
        // find is still valid when isStored is called.
        QVERIFY(openService()->find(key)->isStored());
        QCOMPARE(openService()->getAsText(key).value(), service->getAsText(key).value());
        QVERIFY(service->getAsText(key).value() != before);
        return;
    }
    QVERIFY2(!written.ok(), qPrintable(key + QStringLiteral(" took ") + text));
    // The message has to name the key in quotes and state the permitted range or choices, so
    // whoever sees it knows what to enter.
    QVERIFY2(written.error().contains(QLatin1Char('"') + key + QLatin1Char('"')), qPrintable(written.error()));
    QVERIFY2(written.error().contains(allowed), qPrintable(written.error()));
    QCOMPARE(service->getAsText(key).value(), before);
    // The order matters: after a refused first write there may be no file, and keysInFileOrder
    // needs one that it can parse.
    QVERIFY(!QFileInfo::exists(storeFile()) || !keysInFileOrder(storeFile()).contains(key));
}

void tst_PersistenceService::storedValueOutOfRangeReadsDefault() {
    // A file edited by hand, or written before the limits, must not hand the application a value it cannot use.
    QVERIFY(QDir().mkpath(PersistenceService::storeFolder(m_dir->path())));
    // Apart from the last one, these values have the right JSON type and fail only on their
    // limits, unlike those in the wrong-type test.
    QVERIFY(writeFile(storeFile(), R"({"max unlock attempts": -1, "ipfs port": 99999, "window height": -5,
                                      "theme": "blue", "ipfs scheme": "gopher", "time lock duration": 30})"));
    auto service = openService();
    QCOMPARE(service->unlockAttempts.get(), 5);
    QCOMPARE(service->ipfsPort.get(), 5001);
    QCOMPARE(service->windowHeight.get(), 800.0);
    QCOMPARE(service->theme.get(), QStringLiteral("system"));
    // Scheme and port both fall back before the address is built, so neither "gopher" nor 99999
    // gets into it.
    QCOMPARE(service->ipfsServerUrl(), QStringLiteral("http://127.0.0.1:5001"));
    QCOMPARE(service->timeLockDuration.get(), 30);
}

// The signal carries the key as its first argument and is emitted for a real change, whether it
// came through the member or by key text. The three calls therefore give two signals: 0 to 1,
// nothing for the repeated 1, then the theme.
void tst_PersistenceService::changedSignal() {
    auto service = openService();
    QSignalSpy spy(service.get(), &PersistenceService::changed);
    QVERIFY(service->vaultChangesCount.set(1).ok());
    QVERIFY(service->vaultChangesCount.set(1).ok()); // same value: no change, no write
    QVERIFY(service->setFromText(QStringLiteral("theme"), QStringLiteral("dark")).ok());
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("vault changes count"));
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("theme"));

    // An unknown key is an error in both directions; it is neither created by a write nor read as
    // empty text.
    QVERIFY(!service->setFromText(QStringLiteral("no such key"), QStringLiteral("1")).ok());
    QVERIFY(!service->getAsText(QStringLiteral("no such key")).ok());
}

// A new value may take effect only once it is on disk. After the failed write the service must
// still read "dark" and must not have announced a change.
void tst_PersistenceService::failedWriteLeavesValueUnchanged() {
    auto service = openService();
    QVERIFY(service->theme.set(QStringLiteral("dark")).ok());
    QSignalSpy spy(service.get(), &PersistenceService::changed);
    // With a file where its folder was, the store cannot be written, whatever the permissions.
    const QString folder = PersistenceService::storeFolder(m_dir->path());
    // The folder exists because of the write above and has to go first: a file of the same name
    // cannot be created while it is there.
    QVERIFY(QDir(folder).removeRecursively());
    QFile inTheWay(folder);
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();

    QVERIFY(!service->theme.set(QStringLiteral("light")).ok());
    QCOMPARE(service->theme.get(), QStringLiteral("dark"));
    QCOMPARE(spy.size(), 0);
}

// The guiless main creates a QCoreApplication, which gives waitFor an event loop without needing a
// display. As the test class is defined in a .cpp file, its moc output has to be included after
// it.
QTEST_GUILESS_MAIN(tst_PersistenceService)
#include "tst_persistence_service.moc"
