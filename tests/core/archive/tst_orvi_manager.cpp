/*
 * Checks how OrviManager packs the vault's hive folder into a ZIP archive, reads it back and
 * unpacks it. Most tests write files below a temporary root, call createArchive() or
 * archiveSnapshot(), and compare what readArchive() returns with the bytes that went in. Others
 * build crafted ZIPs with HostileArchive, or entry lists in memory, and expect extraction to
 * refuse them and leave the target folder empty. The paths, the service registry and the wallet
 * are global state, so init() sets them up anew for each test and each data row. Where a log
 * message is expected, expectLog() comes before the call that logs it.
 */
#include "HostileArchive.h"
#include "TestFiles.h"
#include "TestLog.h"
#include "TestWallet.h"
#include "archive/OrviManager.h"
#include "box/BoxFileLock.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/Wallet.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

// Lets Durability be a column type in the data tables. The macro has to stand at global scope and
// ahead of the first addColumn<Durability>().
Q_DECLARE_METATYPE(Durability)

namespace {

// Keeps the archive's own order, so the tests that compare this list also pin the order of the
// entries.
QStringList namesOf(const VaultArchive& archive) {
    QStringList names;
    for (const auto& entry : archive.entries) {
        names.append(entry.name);
    }
    return names;
}

// Hidden files and folders are listed too, so a scratch file left behind under a dotted name would
// fail a comparison. The result is sorted by name, whatever the order of writing.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Builds the entries in memory without a ZIP file, so names of any shape reach extractArchive()
// unchanged. A trailing slash marks a folder, as in a ZIP; the content repeats the name, so a test
// can tell which entry a written file came from.
VaultArchive archiveOf(const QStringList& names) {
    VaultArchive archive;
    for (const QString& name : names) {
        archive.entries.append({name, QByteArray("content of ") + name.toUtf8(), name.endsWith(QLatin1Char('/'))});
    }
    return archive;
}

} // namespace

class tst_OrviManager : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paths();
    void archiveOfBoxFolderHoldsOneEntry_data();
    void archiveOfBoxFolderHoldsOneEntry();
    void archiveOfOpenVaultKeepsTheBoxOpenAndLocked();
    void snapshotArchiveHoldsTheVaultAsItWas_data();
    void snapshotArchiveHoldsTheVaultAsItWas();
    void archiveKeepsSubFoldersAndReplacesOldArchive();
    void archiveStoresEntriesThatAnyReaderReads();
    void archiveOfEmptyFolderIsReadable();
    void archiveOfMissingFolderFails();
    void readArchiveFailures_data();
    void readArchiveFailures();
    void readArchiveRefusesZipBomb();
    void extractWritesBaseNames_data();
    void extractWritesBaseNames();
    void extractReplacesExistingFile_data();
    void extractReplacesExistingFile();
    void extractRefusesUnsafeNames_data();
    void extractRefusesUnsafeNames();
    void extractRefusesCraftedZipFile();
    void extractFileStreamsUnderBound();
    void extractFileRefusesBeforeWriting_data();
    void extractFileRefusesBeforeWriting();
    void archiveLeavesOutDamagedCopies();

private:
    // Held by pointer so that init() can replace the folder for every run; destroying the object
    // deletes the folder from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Worked out on each call, because OrviPaths points to a different root after every init().
    QString hiveFile() const { return OrviPaths::hive() + QStringLiteral("/items.hive"); }
    QString walletFile() const { return OrviPaths::main() + QStringLiteral("/wallet.json"); }
};

// Qt Test calls this before each test function and again before each data row. Without the two
// resets a wallet or service from the previous run would still be there, and paths(), which starts
// with a locked vault, would fail.
void tst_OrviManager::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(OrviPaths::init(m_dir->path()).ok());
    ServiceRegistry::global().clear();
    Globals::wallet.reset();
}

void tst_OrviManager::cleanup() {
    ServiceRegistry::global().clear();
    Globals::wallet.reset();
    // The folder goes last, once the registry and the wallet that may refer to it have been
    // dropped. Qt Test also calls cleanup() after a failed test, so nothing is carried over.
    m_dir.reset();
}

void tst_OrviManager::paths() {
    QCOMPARE(OrviPaths::hive(), OrviPaths::main() + QStringLiteral("/hive"));
    QCOMPARE(OrviPaths::temp(), OrviPaths::main() + QStringLiteral("/temp"));
    QCOMPARE(OrviManager::tempVaultFilePath(), OrviPaths::main() + QStringLiteral("/temp/temp_vault.orvi"));
    // A locked vault has no archive name; an empty ".orvi" would be a hidden file with no owner.
    QVERIFY(!OrviManager::vaultFilename().ok());
    // The export path contains the vault's file name, so it has to fail along with it.
    QVERIFY(!OrviManager::exportVaultFilePath().ok());

    // From here on a wallet is set, and the same two calls have to succeed.
    Globals::wallet = testWallet();
    QVERIFY(Globals::wallet);
    const QString name = Globals::wallet->address() + QStringLiteral(".orvi");
    // An address of 42 characters and the five of ".orvi" make 47.
    QCOMPARE(name.size(), 42 + 5);
    QCOMPARE(OrviManager::vaultFilename().value(), name);
    QCOMPARE(OrviManager::exportVaultFilePath().value(), OrviPaths::temp() + QLatin1Char('/') + name);
}

// A scratch archive skips only the syncs: it is as whole, as private and as readable as a durable one.
void tst_OrviManager::archiveOfBoxFolderHoldsOneEntry_data() {
    QTest::addColumn<Durability>("durability");
    QTest::addRow("durable") << Durability::durable;
    QTest::addRow("scratch") << Durability::scratch;
}

void tst_OrviManager::archiveOfBoxFolderHoldsOneEntry() {
    QFETCH(Durability, durability);
    // 70000 bytes are more than 65535, so a size cut to 16 bits or a copy that stops after one 64
    // KiB block would show.
    QByteArray box(70000, Qt::Uninitialized);
    for (qsizetype i = 0; i < box.size(); ++i) {
        // A fixed pattern instead of random bytes makes every run the same. For i = 1 it gives
        // 7919 >> 3 = 989, whose low byte is 221; for i = 2 it gives 1979, low byte 187.
        box[i] = char((i * 7919) >> 3);
    }
    QVERIFY(writeFile(hiveFile(), box));
    const QString path = OrviManager::tempVaultFilePath();

    expectLog(QtInfoMsg, "^OrviManager: archiving\\.\\.\\.$");
    expectLog(QtInfoMsg, "^OrviManager: archived!$");
    auto made = OrviManager::createArchive(OrviPaths::hive(), path, durability);
    // QVERIFY2 may build its message even when the check passes, so error() is asked only of a
    // failed result.
    QVERIFY2(made.ok(), qPrintable(made.ok() ? QString() : made.error()));
    QCOMPARE(made.value(), path);
    // These four bytes are the signature of a ZIP local file header, which opens any plain archive
    // with at least one entry.
    QVERIFY(readAll(path).startsWith("PK\x03\x04"));
    // Only the owner may read or write the archive, in the scratch case as well.
    QCOMPARE(modeOf(path), 0600);
    // Only the archive in the temp folder: the file it was written to first has been renamed.
    QCOMPARE(filesIn(OrviPaths::temp()), QStringList{QStringLiteral("temp_vault.orvi")});

    auto read = OrviManager::readArchive(path);
    QVERIFY(read.ok());
    QCOMPARE(namesOf(read.value()), QStringList{QStringLiteral("hive/items.hive")});
    // The whole content is compared, so a lost, added or changed byte anywhere in the box fails
    // here.
    QCOMPARE(read.value().entries.first().content, box);
    QVERIFY(!read.value().entries.first().isDirectory);
}

// A sync zips the vault without closing it: closed, another process could take the box's lock and write between
// the zip and the reopening, and the reopening decodes every item again.
void tst_OrviManager::archiveOfOpenVaultKeepsTheBoxOpenAndLocked() {
    const QString path = OrviManager::tempVaultFilePath();
    Globals::wallet = testWallet();
    QVERIFY(Globals::wallet);
    QVERIFY(HiveManager::init().ok());
    // The manager is set up but no box is open, so there is nothing to take a snapshot of and the
    // call has to fail.
    QVERIFY(!OrviManager::snapshotOpenVault().ok()); // nothing open yet
    QVERIFY(HiveManager::openBoxes().ok());
    // A failed check returns from the test early; the guard still closes the box then. On the full
    // path closeBoxes() runs twice, once explicitly below and once from here.
    const auto closeAtEnd = qScopeGuard([] { HiveManager::closeBoxes(); });
    Box* box = HiveManager::items();
    QVERIFY(box->add(HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Alpha"), {})).ok());

    auto snapshot = OrviManager::snapshotOpenVault();
    QVERIFY(snapshot.ok());
    auto made = OrviManager::archiveSnapshot(*snapshot.value(), path);
    QVERIFY2(made.ok(), qPrintable(made.ok() ? QString() : made.error()));
    // The same pointer as before, still open and with its one item: the box was not closed and
    // opened again behind the test's back.
    QCOMPARE(HiveManager::items(), box);
    QVERIFY(box->isOpen());
    QCOMPARE(box->length(), 1);
    // Asks for the exclusive lock on the box file as a second writer would. It must be turned down
    // as long as the box is open, after the archive has been made too.
    auto other = BoxFileLock::openLocked(hiveFile(), O_RDWR, BoxFileLock::Mode::exclusive, QStringLiteral("items"));
    QVERIFY2(!other.ok(), "another writer took the box's lock");
    auto read = OrviManager::readArchive(path);
    QVERIFY(read.ok());
    QCOMPARE(namesOf(read.value()), QStringList{QStringLiteral("hive/items.hive")});
    // Nothing was written since the snapshot, so the entry has to equal the file as it is on disk
    // now.
    QCOMPARE(read.value().entries.first().content, readAll(hiveFile()));

    // The box goes on taking writes after the zip.
    QVERIFY(box->add(HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Beta"), {})).ok());
    HiveManager::closeBoxes();
    // With the box closed the call fails again, as it did before the box was opened.
    QVERIFY(!OrviManager::snapshotOpenVault().ok());
}

void tst_OrviManager::snapshotArchiveHoldsTheVaultAsItWas_data() {
    // Names the change made between snapshot and archive. The test compares it with "append" and
    // "rewrite" and takes any other word as "compact", so a new kind of change needs its own
    // branch as well as a row.
    QTest::addColumn<QString>("after");
    QTest::addRow("items appended") << "append";
    QTest::addRow("box rewritten and renamed over") << "rewrite";
    QTest::addRow("box compacted") << "compact";
}

// A worker zips the snapshot while the user goes on: the archive is the vault of the moment of the snapshot, whole,
// whatever the box did to its file in between.
void tst_OrviManager::snapshotArchiveHoldsTheVaultAsItWas() {
    QFETCH(QString, after);
    Globals::wallet = testWallet();
    QVERIFY(Globals::wallet);
    QVERIFY(HiveManager::init().ok());
    QVERIFY(HiveManager::openBoxes().ok());
    const auto closeAtEnd = qScopeGuard([] { HiveManager::closeBoxes(); });
    Box* box = HiveManager::items();
    for (const char* title : {"Alpha", "Beta", "Gamma"}) {
        QVERIFY(box->add(HiveOrviItem::create(QStringLiteral("login"), QString::fromLatin1(title), {})).ok());
    }
    // Read before the snapshot and before any change; this is the content the archive has to hold
    // in the end.
    const QByteArray atSnapshot = readAll(hiveFile());
    auto snapshot = OrviManager::snapshotOpenVault();
    QVERIFY(snapshot.ok());

    // An append makes the same file longer, so the archive has to end where the box ended at the
    // snapshot: Alpha, Beta and Gamma, but no Delta.
    if (after == QLatin1String("append")) {
        QVERIFY(box->add(HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Delta"), {})).ok());
    } else if (after == QLatin1String("rewrite")) {
        // After this the path leads to a file with other content, so opening the box by name at
        // archive time would pack the wrong vault.
        QVERIFY(box->replaceAll({HiveOrviItem::create(QStringLiteral("note"), QStringLiteral("Other"), {})}).ok());
    } else {
        // The deletion comes first so that compact() has a dropped item to clear away.
        QVERIFY(box->deleteKey(BoxKey(quint32(0))).ok());
        QVERIFY(box->compact().ok());
    }
    // Guards the test itself: if the change had left the file as it was, the comparison at the end
    // would pass without proving anything.
    QVERIFY(readAll(hiveFile()) != atSnapshot);

    const QString path = OrviManager::tempVaultFilePath();
    auto made = OrviManager::archiveSnapshot(*snapshot.value(), path);
    QVERIFY2(made.ok(), qPrintable(made.ok() ? QString() : made.error()));
    auto read = OrviManager::readArchive(path);
    QVERIFY(read.ok());
    QCOMPARE(namesOf(read.value()), QStringList{QStringLiteral("hive/items.hive")});
    QCOMPARE(read.value().entries.first().content, atSnapshot);
}

void tst_OrviManager::archiveKeepsSubFoldersAndReplacesOldArchive() {
    QVERIFY(writeFile(hiveFile(), "box"));
    // A file of zero bytes must get an entry like any other.
    QVERIFY(writeFile(OrviPaths::hive() + QStringLiteral("/items.lock"), QByteArray()));
    QVERIFY(QDir().mkpath(OrviPaths::hive() + QStringLiteral("/sub/deeper")));
    QVERIFY(writeFile(OrviPaths::hive() + QStringLiteral("/sub/deeper/note.txt"), "note"));
    const QString path = OrviManager::tempVaultFilePath();
    // This text is not a ZIP, so reading the result back succeeds only if the old file was
    // replaced as a whole.
    QVERIFY(writeFile(path, "an older archive"));

    QVERIFY(OrviManager::createArchive(OrviPaths::hive(), path).ok());
    auto read = OrviManager::readArchive(path);
    QVERIFY(read.ok());
    // Each subfolder has an entry of its own, with a trailing slash and ahead of what it contains.
    // The top folder hive has none and appears only as the prefix of the others.
    const QStringList expected = {QStringLiteral("hive/items.hive"), QStringLiteral("hive/items.lock"),
                                  QStringLiteral("hive/sub/"), QStringLiteral("hive/sub/deeper/"),
                                  QStringLiteral("hive/sub/deeper/note.txt")};
    QCOMPARE(namesOf(read.value()), expected);
    // Index 2 is "hive/sub/" and index 4 is the note inside the deeper folder; both rely on the
    // order just checked.
    QVERIFY(read.value().entries.at(2).isDirectory);
    QCOMPARE(read.value().entries.at(4).content, QByteArray("note"));
}

// Ciphertext does not shrink, so entries are stored, not deflated: the archive must still be a plain ZIP that another
// implementation (Python's zipfile) checks and unpacks to the same bytes.
void tst_OrviManager::archiveStoresEntriesThatAnyReaderReads() {
    // Deflate would shrink this box to almost nothing, so a deflated entry could not pass for a stored one.
    const QByteArray box = QByteArray("frame ").repeated(20000);
    // Letters outside ASCII take two bytes each in UTF-8, so a detour through a narrower text
    // encoding would change this content.
    const QByteArray settings = R"({"sync":true,"name":"ünïcode"})";
    QVERIFY(writeFile(hiveFile(), box));
    QVERIFY(QDir().mkpath(OrviPaths::hive() + QStringLiteral("/sub")));
    QVERIFY(writeFile(OrviPaths::hive() + QStringLiteral("/sub/settings.json"), settings));
    QVERIFY(writeFile(OrviPaths::hive() + QStringLiteral("/empty"), QByteArray()));
    const QString path = OrviPaths::temp() + QStringLiteral("/vault.orvi");
    QVERIFY(OrviManager::createArchive(OrviPaths::hive(), path).ok());
    // The box alone is 6 * 20000 = 120000 bytes. Stored entries plus the ZIP headers must come to
    // more than that.
    QVERIFY(QFileInfo(path).size() > box.size());

    int error = 0;
    // Read here through libzip and not readArchive(), which returns names and contents but not how
    // an entry was packed.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    QVERIFY(archive);
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        QCOMPARE(zip_stat_index(archive, zip_uint64_t(i), 0, &stat), 0);
        QCOMPARE(stat.comp_method, zip_uint16_t(ZIP_CM_STORE));
        // Stored means packed and unpacked sizes are equal; this covers folders and the empty file
        // too, at 0 bytes.
        QCOMPARE(stat.comp_size, stat.size);
    }
    zip_close(archive);

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without python3 the test fails instead of being skipped, so the check by a second reader
    // cannot drop out unnoticed.
    QVERIFY2(!python.isEmpty(), "python3 is needed to read the archive with another ZIP implementation");
    // testzip() reads every entry and returns None if all checksums hold. Otherwise the assert
    // ends the script with an exit code other than 0. Then one line is printed per entry: name,
    // compression method and SHA-256 of the content.
    const QString script = QStringLiteral(R"py(
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for info in z.infolist():
        print(info.filename, info.compress_type, hashlib.sha256(z.read(info)).hexdigest())
)py");
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"), script, path});
    QVERIFY(reader.waitForFinished(60000));
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
    // Builds the line the script prints for one entry. The 0 in the middle is zipfile's number for
    // a stored entry.
    const auto line = [](const char* name, const QByteArray& content) {
        return QString::fromUtf8(name) + QStringLiteral(" 0 ") +
               QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    };
    // A folder counts as an entry without content, so "hive/sub/" and "hive/empty" show the same
    // hash, that of zero bytes.
    const QStringList expected = {line("hive/empty", {}), line("hive/items.hive", box), line("hive/sub/", {}),
                                  line("hive/sub/settings.json", settings)};
    // trimmed() takes off the last newline, which would otherwise add an empty fifth element to
    // the list.
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')), expected);
}

// A vault folder with no files is a valid source, unlike a missing one. The archive must exist and
// open with zero entries, although libzip by default leaves no file on disk for an archive without
// any.
void tst_OrviManager::archiveOfEmptyFolderIsReadable() {
    const QString path = OrviManager::tempVaultFilePath();
    QVERIFY(OrviManager::createArchive(OrviPaths::hive(), path).ok());
    auto read = OrviManager::readArchive(path);
    QVERIFY(read.ok());
    QVERIFY(read.value().entries.isEmpty());
}

void tst_OrviManager::archiveOfMissingFolderFails() {
    const QString path = OrviManager::tempVaultFilePath();
    QVERIFY(writeFile(path, "previous archive"));
    expectLog(QtCriticalMsg, "^OrviManager: createArchive\\(\\): ");
    QVERIFY(!OrviManager::createArchive(OrviPaths::main() + QStringLiteral("/nope"), path).ok());
    // A failed run must not cost the user the archive already there, so the old bytes have to be
    // untouched.
    QCOMPARE(readAll(path), QByteArray("previous archive"));
}

void tst_OrviManager::readArchiveFailures_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    // Tells a file of zero bytes from no file at all, as both rows carry the same empty content.
    QTest::addColumn<bool>("exists");

    // clang-format off
    QTest::addRow("not a zip") << QByteArray("{\"this\": \"is a wallet, not an archive\"}") << true;
    QTest::addRow("empty file") << QByteArray() << true;
    QTest::addRow("missing file") << QByteArray() << false;
    // A zip cut short, as a broken download leaves it: local header intact, central directory gone.
    QTest::addRow("truncated zip") << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + QByteArray(200, 'x')
                                   << true;
    // clang-format on
}

void tst_OrviManager::readArchiveFailures() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    const QString path = OrviPaths::temp() + QStringLiteral("/input.orvi");
    if (exists) {
        QVERIFY(writeFile(path, content));
    }
    expectLog(QtCriticalMsg, "^OrviManager: readArchive\\(\\): .+");
    auto read = OrviManager::readArchive(path);
    QVERIFY(!read.ok());
    // The caller gets a reason along with the failure, in addition to the line in the log.
    QVERIFY(!read.error().isEmpty());
}

void tst_OrviManager::readArchiveRefusesZipBomb() {
    // 4 MiB of zeros compresses to a few KiB; with a 1 MiB limit it must be refused, not inflated.
    const QString path = OrviPaths::temp() + QStringLiteral("/bomb.orvi");
    QVERIFY(HostileArchive::write(path, {{"hive/items.hive", QByteArray(4 << 20, '\0')}}));
    // Makes sure the file really is small; otherwise a check of the file's size on disk could
    // explain the refusal.
    QVERIFY(QFileInfo(path).size() < 64 * 1024);

    expectLog(QtCriticalMsg, "^OrviManager: readArchive\\(\\): .*more than");
    // 1 << 20 is 1048576, the number the error message has to name.
    auto refused = OrviManager::readArchive(path, 1 << 20);
    QVERIFY(!refused.ok());
    QVERIFY(refused.error().contains(QStringLiteral("more than 1048576 bytes")));

    // The limit equals the content exactly, 4194304 bytes, and is allowed: only going beyond it is
    // refused.
    auto allowed = OrviManager::readArchive(path, 4 << 20);
    QVERIFY(allowed.ok());
    QCOMPARE(allowed.value().entries.first().content.size(), 4 << 20);
}

void tst_OrviManager::extractWritesBaseNames_data() {
    QTest::addColumn<QByteArray>("entryName");
    // Put in front of the base name after the folders are cut off, so "hive/items.hive" with
    // "temp_" becomes "temp_items.hive".
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<Durability>("durability");

    // clang-format off
    QTest::addRow("box file, temp_ prefix") << QByteArray("hive/items.hive") << "temp_" << "temp_items.hive" << Durability::durable;
    QTest::addRow("box file, no prefix") << QByteArray("hive/items.hive") << "" << "items.hive" << Durability::durable;
    QTest::addRow("two folders deep") << QByteArray("backup/hive/items.hive") << "" << "items.hive" << Durability::durable;
    QTest::addRow("at the top") << QByteArray("items.hive") << "temp_" << "temp_items.hive" << Durability::durable;
    QTest::addRow("scratch box file") << QByteArray("hive/items.hive") << "temp_" << "temp_items.hive" << Durability::scratch;
    // clang-format on
}

void tst_OrviManager::extractWritesBaseNames() {
    QFETCH(QByteArray, entryName);
    QFETCH(QString, prefix);
    QFETCH(QString, expectedFile);
    QFETCH(Durability, durability);
    // The source lies outside the temp folder, so the listing below shows only what extraction
    // wrote.
    const QString zipPath = OrviPaths::main() + QStringLiteral("/in.orvi");
    QVERIFY(HostileArchive::write(zipPath, {{entryName, "encrypted box"}}));
    auto archive = OrviManager::readArchive(zipPath);
    QVERIFY(archive.ok());
    // A folder entry is part of any real archive and must simply be skipped.
    archive.value().entries.prepend({QStringLiteral("hive/"), QByteArray(), true});

    auto extracted = OrviManager::extractArchive(archive.value(), OrviPaths::temp(), prefix, durability);
    QVERIFY2(extracted.ok(), qPrintable(extracted.ok() ? QString() : extracted.error()));
    // Exactly one file is expected: neither the folder entry nor any parent folder of the box may
    // appear in the target.
    QCOMPARE(filesIn(OrviPaths::temp()), QStringList{expectedFile});
    const QString written = OrviPaths::temp() + QLatin1Char('/') + expectedFile;
    QCOMPARE(readAll(written), QByteArray("encrypted box"));
    QCOMPARE(modeOf(written), 0600);
}

void tst_OrviManager::extractReplacesExistingFile_data() {
    QTest::addColumn<Durability>("durability");
    QTest::addRow("durable") << Durability::durable;
    QTest::addRow("scratch") << Durability::scratch;
}

void tst_OrviManager::extractReplacesExistingFile() {
    QFETCH(Durability, durability);
    const QString target = OrviPaths::temp() + QStringLiteral("/temp_items.hive");
    // The old text has 30 bytes and the new one 26. Writing over it in place without cutting it
    // off would leave the last four old bytes at the end.
    QVERIFY(writeFile(target, "an older, much longer box file"));
    QVERIFY(OrviManager::extractArchive(archiveOf({QStringLiteral("hive/items.hive")}), OrviPaths::temp(),
                                        QStringLiteral("temp_"), durability)
                .ok());
    QCOMPARE(readAll(target), QByteArray("content of hive/items.hive"));
    // Replaced by rename: no file written beside it is left.
    QCOMPARE(filesIn(OrviPaths::temp()), QStringList{QStringLiteral("temp_items.hive")});
}

void tst_OrviManager::extractRefusesUnsafeNames_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("prefix");

    // clang-format off
    QTest::addRow("parent folder") << QStringList{"../x"} << "";
    QTest::addRow("absolute path") << QStringList{"/etc/x"} << "";
    // Here the base name itself is "..", so cutting off the folders does not make the name usable.
    QTest::addRow("ends in ..") << QStringList{"a/.."} << "";
    QTest::addRow("dot") << QStringList{"."} << "";
    QTest::addRow("empty name") << QStringList{""} << "";
    // Backslashes and drive letters are refused on every platform, including those where they are
    // ordinary characters in a file name.
    QTest::addRow("backslashes") << QStringList{"a\\..\\b"} << "";
    QTest::addRow("drive letter") << QStringList{"C:x"} << "";
    // A C string ends at the NUL, so the system would see just "items.hive" while the check saw a
    // longer name.
    QTest::addRow("nul inside") << QStringList{QStringLiteral("items.hive") + QChar(u'\0') + "x"} << "";
    // Folder entries are skipped when writing, but their names still have to pass the check.
    QTest::addRow("unsafe folder entry") << QStringList{"hive/../../"} << "";
    // A good entry before a bad one must not be written either: the archive is refused as a whole.
    QTest::addRow("good then bad") << QStringList{"hive/items.hive", "hive/../../escape"} << "";
    // The prefix becomes part of the file name, so it is held to the same rule: "../" would put
    // the box one folder up.
    QTest::addRow("prefix with a slash") << QStringList{"hive/items.hive"} << "../";
    // clang-format on
}

void tst_OrviManager::extractRefusesUnsafeNames() {
    QFETCH(QStringList, names);
    QFETCH(QString, prefix);
    // The target sits one level inside outer, so an entry such as "hive/../../escape" would land
    // in outer, where the listing below finds it.
    const QString outer = OrviPaths::temp() + QStringLiteral("/outer");
    const QString destination = outer + QStringLiteral("/dest");
    QVERIFY(QDir().mkpath(destination));

    expectLog(QtCriticalMsg, "^OrviManager: extractArchive\\(\\): ");
    auto extracted = OrviManager::extractArchive(archiveOf(names), destination, prefix);
    QVERIFY(!extracted.ok());
    QVERIFY(!extracted.error().isEmpty());
    QCOMPARE(filesIn(destination), QStringList());
    QCOMPARE(filesIn(outer), QStringList{QStringLiteral("dest")});
    QVERIFY(!QFile::exists(QStringLiteral("/etc/x")));
}

void tst_OrviManager::extractRefusesCraftedZipFile() {
    const QString zipPath = OrviPaths::main() + QStringLiteral("/crafted.orvi");
    QVERIFY(HostileArchive::write(zipPath, {{"hive/items.hive", "box"}, {"../../wallet.json", "planted"}}));
    auto archive = OrviManager::readArchive(zipPath);
    // Reading succeeds even with such a name inside; it is extraction that checks names. Code that
    // takes entries straight from readArchive() has to check them itself.
    QVERIFY(archive.ok());
    expectLog(QtCriticalMsg, "^OrviManager: extractArchive\\(\\): ");
    QVERIFY(!OrviManager::extractArchive(archive.value(), OrviPaths::temp()).ok());
    // The box entry comes first and has a proper name, yet it must not be written either.
    QCOMPARE(filesIn(OrviPaths::temp()), QStringList());
    QVERIFY(!QFile::exists(OrviPaths::main() + QStringLiteral("/wallet.json")));
}

// A small archive that inflates far beyond the bound is refused while streaming, and leaves nothing behind.
void tst_OrviManager::extractFileStreamsUnderBound() {
    const QString zipPath = OrviPaths::main() + QStringLiteral("/bomb.orvi");
    QVERIFY(
        HostileArchive::write(zipPath, {{"hive/readme.txt", "hello"}, {"hive/items.hive", QByteArray(4 << 20, '\0')}}));
    QVERIFY(QFileInfo(zipPath).size() < 64 * 1024);

    expectLog(QtCriticalMsg, "^OrviManager: extractArchiveFile\\(\\): .*more than");
    // The five bytes of readme.txt come first and fit the bound, but they too must be gone once
    // items.hive goes over it.
    auto refused = OrviManager::extractArchiveFile(zipPath, OrviPaths::temp(), {}, 1 << 20);
    QVERIFY(!refused.ok());
    QVERIFY(refused.error().contains(QStringLiteral("more than 1048576 bytes")));
    QCOMPARE(filesIn(OrviPaths::temp()), QStringList());

    // 4194304 + 5 is the size of both files together, so the bound is met exactly and still
    // allowed.
    auto written = OrviManager::extractArchiveFile(zipPath, OrviPaths::temp(), QStringLiteral("temp_"), (4 << 20) + 5);
    QVERIFY(written.ok());
    // The returned paths follow the order in the archive, readme first, while filesIn() below
    // sorts by name and puts items first.
    QCOMPARE(written.value(), (QStringList{OrviPaths::temp() + QStringLiteral("/temp_readme.txt"),
                                           OrviPaths::temp() + QStringLiteral("/temp_items.hive")}));
    QCOMPARE(QFileInfo(OrviPaths::temp() + QStringLiteral("/temp_items.hive")).size(), 4 << 20);
    QCOMPARE(modeOf(OrviPaths::temp() + QStringLiteral("/temp_items.hive")), 0600);
    QCOMPARE(filesIn(OrviPaths::temp()), (QStringList{"temp_items.hive", "temp_readme.txt"}));
}

void tst_OrviManager::extractFileRefusesBeforeWriting_data() {
    QTest::addColumn<QByteArray>("badName");
    // Turns the entry into a symbolic link, with the entry's content as its target.
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("message");
    QTest::addRow("symbolic link") << QByteArray("hive/passwd") << true << "symbolic link";
    QTest::addRow("name reaching outside") << QByteArray("../../wallet.json") << false << "unsafe entry name";
    QTest::addRow("absolute name") << QByteArray("/tmp/planted") << false << "unsafe entry name";
    // Folders are dropped on extraction, so both entries would become items.hive in the same place
    // and one would overwrite the other.
    QTest::addRow("second box in another folder") << QByteArray("old/items.hive") << false << "which one is meant";
}

void tst_OrviManager::extractFileRefusesBeforeWriting() {
    QFETCH(QByteArray, badName);
    QFETCH(bool, link);
    QFETCH(QString, message);
    const QString zipPath = OrviPaths::main() + QStringLiteral("/crafted.orvi");
    // The good box stands ahead of the bad entry, so the empty folder at the end shows that all
    // entries are checked before the first is written.
    QVERIFY(HostileArchive::write(zipPath, {{"hive/items.hive", "box"}, {badName, "/etc/passwd", link}}));
    expectLog(QtCriticalMsg, "^OrviManager: extractArchiveFile\\(\\): ");
    auto refused = OrviManager::extractArchiveFile(zipPath, OrviPaths::temp());
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(message), qPrintable(refused.error()));
    QCOMPARE(filesIn(OrviPaths::temp()), QStringList());
    QVERIFY(!QFile::exists(OrviPaths::main() + QStringLiteral("/wallet.json")));
}

// Copies that recovery keeps of a damaged box stay on the device; only the box travels.
void tst_OrviManager::archiveLeavesOutDamagedCopies() {
    QVERIFY(writeFile(hiveFile(), "box"));
    // The name starts with the box's own file name, so the filter has to tell the two apart by
    // what follows. Other extra files, such as items.lock, are still packed, as
    // archiveKeepsSubFoldersAndReplacesOldArchive() shows.
    QVERIFY(writeFile(hiveFile() + QStringLiteral(".damaged-20261215T230000Z"), "as found"));
    const QString path = OrviPaths::temp() + QStringLiteral("/vault.orvi");
    QVERIFY(OrviManager::createArchive(OrviPaths::hive(), path).ok());
    auto read = OrviManager::readArchive(path);
    QVERIFY(read.ok());
    QCOMPARE(namesOf(read.value()), QStringList{QStringLiteral("hive/items.hive")});
}

// Starts the tests without a GUI application. The moc file has to be included below because the
// Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(tst_OrviManager)
#include "tst_orvi_manager.moc"
