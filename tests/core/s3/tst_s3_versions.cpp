// The time machine against the real server (s3rver): the vault's earlier versions in the bucket and restoring one,
// with two data folders of one vault key playing two devices in one process.
#include "HttpStandIn.h"
#include "S3Devices.h"

#include "s3/S3Content.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>

#include <csignal>
#include <sys/resource.h>

namespace {

// Each item as "title" or "title (trashed)", sorted: the order of a box after a merge is the merge's business.
QStringList shownAs(const std::vector<ItemPtr>& items) {
    QStringList shown;
    for (const ItemPtr& item : items) {
        shown << (item->trashed ? item->title + QStringLiteral(" (trashed)") : item->title);
    }
    shown.sort();
    return shown;
}

bool rename(Device& device, const QString& from, const QString& to) {
    for (const ItemPtr& item : device.items()) {
        if (item->title == from) {
            HiveOrviItem changed = *item;
            changed.title = to;
            changed.metadata = changed.metadata.getUpdated();
            return HiveManager::items()->save(changed).ok();
        }
    }
    return false;
}

// What a failed restore must leave exactly as it was: the box file's bytes, the items, the scratch folder's content.
struct VaultState {
    QByteArray box;
    QStringList shown;
    QStringList temp;
    QStringList hive;

    static VaultState of(Device& device) {
        device.activate();
        const auto listed = [&device](const char* folder) {
            return QDir(device.dir.filePath(QLatin1String(folder)))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        return VaultState{readAll(device.dir.filePath(QStringLiteral("hive/items.hive"))), shownAs(device.items()),
                          listed("temp"), listed("hive")};
    }
    bool operator==(const VaultState&) const = default;
};

QString describe(const VaultState& state) {
    return QStringLiteral("%1 box bytes; items %2; temp %3; hive %4")
        .arg(state.box.size())
        .arg(state.shown.join(QStringLiteral(", ")), state.temp.join(QStringLiteral(", ")),
             state.hive.join(QStringLiteral(", ")));
}

// Where the sync would have set a version aside at that time.
QString backupKey(const S3Service& s3, const QDateTime& time) {
    return s3.backupsPath() + QLatin1Char('/') + time.toString(S3Service::kBackupTimeFormat) + QLatin1Char('/') +
           S3Content::lastSegment(s3.vaultPath());
}

// A restore's answer to "move more than half of the vault to the trash?": yes.
bool agree(qsizetype, qsizetype) {
    return true;
}

// A vault archive whose box held items and had every one of them deleted: each frame checks out under the key,
// and none holds an item.
QByteArray archiveOfDeleted(const QString& keyHex) {
    QTemporaryDir scratch;
    const QString hive = scratch.filePath(QStringLiteral("hive"));
    QDir().mkpath(hive);
    auto box = HiveManager::store().openBox(QStringLiteral("items"), keyBytes(keyHex), hive, true);
    if (!box) {
        return {};
    }
    for (const QString& title : {QStringLiteral("gone"), QStringLiteral("gone too")}) {
        auto added = box.value()->add(makeItem(title));
        if (!added || !box.value()->deleteKey(BoxKey(added.value()))) {
            return {};
        }
    }
    box.value()->close();
    auto archive = OrviManager::createArchive(hive, scratch.filePath(QStringLiteral("vault.orvi")));
    return archive ? readAll(archive.value()) : QByteArray();
}

// Fails the running test unless the restore failed with the message and the vault is as it was.
#define QVERIFY_RESTORE_REFUSED(device, key, message) QVERIFY_RESTORE_REFUSED_GUARDED(device, key, {}, message)
#define QVERIFY_RESTORE_REFUSED_GUARDED(device, key, guard, message)                                                   \
    do {                                                                                                               \
        /* A sync or a download just before renames its scratch archive away and leaves the unlink to a worker: the    \
           state is read once no such unlink is pending, or it would differ by a file nobody kept. */                  \
        QThreadPool::globalInstance()->waitForDone();                                                                  \
        const VaultState before_ = VaultState::of(device);                                                             \
        QSignalSpy reloads_((device).versions.get(), &S3Versions::vaultReloadRequested);                               \
        auto restored_ = await((device).versions->restoreVersion(key, guard));                                         \
        QVERIFY(!restored_.ok());                                                                                      \
        QVERIFY2(restored_.error().contains(message), qPrintable(restored_.error()));                                  \
        QThreadPool::globalInstance()->waitForDone();                                                                  \
        const VaultState after_ = VaultState::of(device);                                                              \
        QVERIFY2(after_ == before_, qPrintable(describe(before_) + QStringLiteral(" became ") + describe(after_)));    \
        QCOMPARE(reloads_.count(), 0);                                                                                 \
        QVERIFY(!(device).versions->restoring());                                                                      \
    } while (false)

} // namespace

class tst_S3Versions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void versionsNewestFirstWithTheirSizes();
    void restoredStateIsWhatTheNextSyncKeeps();
    void unusableKeysChangeNothing_data();
    void unusableKeysChangeNothing();
    void badVersionsChangeNothing_data();
    void badVersionsChangeNothing();
    void serverGoneChangesNothing_data();
    void serverGoneChangesNothing();
    void failedWriteChangesNothing();
    void hostileListings_data();
    void hostileListings();
    void lockDuringTheRestoreChangesNothing_data();
    void lockDuringTheRestoreChangesNothing();
    void editsDuringTheRestoreSurvive();
    void trashingMostOfTheVaultNeedsConsent_data();
    void trashingMostOfTheVaultNeedsConsent();

private:
    bool requireServer() const { return !m_endpoint.isEmpty(); }

    QString m_endpoint;
};

#define REQUIRE_SERVER()                                                                                               \
    if (!requireServer())                                                                                              \
    QSKIP("ORVI_TEST_S3_ENDPOINT is not set (ctest starts s3rver and sets it)")

void tst_S3Versions::initTestCase() {
    m_endpoint = qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT");
}

void tst_S3Versions::versionsNewestFirstWithTheirSizes() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    const QString root = a.s3->rootPath();
    QVERIFY(a.add(makeItem(QStringLiteral("first"))));
    QVERIFY_OK(a.sync());
    const QByteArray firstUpload = bucket.get(a.s3->vaultPath());
    QVERIFY(a.add(makeItem(QStringLiteral("second"))));
    QVERIFY_OK(a.sync());
    const QByteArray secondUpload = bucket.get(a.s3->vaultPath());
    QVERIFY(a.add(makeItem(QStringLiteral("third"))));
    QVERIFY_OK(a.sync());
    // Archives someone keeps in the history folder count at any depth; nothing else there or in the backups folder.
    // Stored after the last backup by the bucket's one clock; where it keeps whole seconds and the times tie, the
    // key orders them, and "History" sorts after "Backups".
    const QString kept = root + QStringLiteral("History/2024/kept.orvi");
    for (const QString& key :
         {kept, root + QStringLiteral("History/notes.txt"), root + QStringLiteral("Backups/x.orvi"),
          root + QStringLiteral("History/a line\tthat breaks.orvi"),
          backupKey(*a.s3, kMorning).replace(QStringLiteral(".orvi"), QStringLiteral(".txt"))}) {
        QVERIFY_OK(await(bucket.client->putObject(key, "kept by hand")));
    }

    auto versions = await(a.versions->vaultVersions());
    QVERIFY_OK(versions);
    QStringList keys;
    for (const VaultVersion& version : versions.value()) {
        keys << version.key;
        QVERIFY2(version.time.toString(Qt::ISODate).endsWith(QLatin1Char('Z')), qPrintable(version.key)); // UTC
        QCOMPARE(version.bytes, qint64(bucket.get(version.key).size()));
    }
    QCOMPARE(keys.size(), 3);
    QCOMPARE(keys[0], kept); // stored last
    QVERIFY(!keys.contains(a.s3->vaultPath()));
    QCOMPARE(bucket.get(keys[1]), secondUpload);
    QCOMPARE(bucket.get(keys[2]), firstUpload);
    QVERIFY(versions.value()[0].time >= versions.value()[1].time);
    // The bucket's times may have whole seconds only; versions of one second are ordered by key, and so by the
    // stamp of the sync that set them aside.
    QVERIFY(versions.value()[1].time >= versions.value()[2].time);
    for (const VaultVersion& version : versions.value()) {
        // The time is the bucket's own: what it reports about the object.
        auto stat = await(bucket.client->statObject(version.key));
        QVERIFY_OK(stat);
        QVERIFY(qAbs(stat.value().lastModified.secsTo(version.time)) <= 1);
    }

    QVERIFY(a.persistence->sync.set(false));
    auto offline = await(a.versions->vaultVersions());
    QVERIFY(!offline.ok());
    QCOMPARE(offline.error(), S3Service::kOffline);
}

// Two syncs with an edit between; the earlier version restored comes back on this device and, through the next sync,
// on another; restoring the version the restore replaced brings the edit back.
void tst_S3Versions::restoredStateIsWhatTheNextSyncKeeps() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    Device b(installation);
    QVERIFY(installation.ready && a.ready && b.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("note v1"))) && a.add(makeItem(QStringLiteral("kept"))));
    QVERIFY_OK(a.sync());
    QVERIFY(rename(a, QStringLiteral("note v1"), QStringLiteral("note v2")));
    QVERIFY(a.add(makeItem(QStringLiteral("added later"))));
    QVERIFY_OK(a.sync());
    auto versions = await(a.versions->vaultVersions());
    QVERIFY_OK(versions);
    QCOMPARE(versions.value().size(), 1);
    const QString earlier = versions.value().first().key;

    // Not while a sync runs: the two would write the box at once.
    auto running = optionalOf(a.s3sync->sync());
    QVERIFY(a.s3sync->syncing());
    auto refused = await(a.versions->restoreVersion(earlier));
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(QStringLiteral("sync")), qPrintable(refused.error()));
    const auto synced = *QCoro::waitFor(std::move(running));
    QVERIFY_OK(synced);

    QVERIFY(a.activate());
    const QByteArray boxBefore = readAll(a.dir.filePath(QStringLiteral("hive/items.hive")));
    const int changes = a.persistence->vaultChangesCount.get();
    QSignalSpy reloads(a.versions.get(), &S3Versions::vaultReloadRequested);
    QSignalSpy restoring(a.versions.get(), &S3Versions::restoringChanged);
    const QDateTime started = QDateTime::currentDateTimeUtc();
    auto restored = await(a.versions->restoreVersion(earlier));
    QVERIFY_OK(restored);
    QCOMPARE(restored.value().restored, 2);
    QCOMPARE(restored.value().trashed, 1);
    QCOMPARE(reloads.count(), 1);
    QCOMPARE(restoring.count(), 2);
    QCOMPARE(a.versions->restoreProgress(), 1.0);
    QCOMPARE(a.persistence->vaultChangesCount.get(), changes + 1);
    QCOMPARE(shownAs(a.items()), (QStringList{"added later (trashed)", "kept", "note v1"}));
    for (const ItemPtr& item : a.items()) {
        QVERIFY(item->metadata.updatedTime >= started);
    }
    // The box as it was, kept aside; nothing else left in the temp folder.
    QCOMPARE(QFileInfo(restored.value().keptCopy).absolutePath(), a.dir.filePath(QStringLiteral("temp")));
    QCOMPARE(readAll(restored.value().keptCopy), boxBefore);
    QCOMPARE(QDir(a.dir.filePath(QStringLiteral("temp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(restored.value().keptCopy).fileName()});

    // The next sync keeps the restored state, and another device gets it.
    QVERIFY_OK(a.sync());
    QCOMPARE(shownAs(a.items()), (QStringList{"added later (trashed)", "kept", "note v1"}));
    QVERIFY_OK(b.sync());
    QCOMPARE(shownAs(b.items()), (QStringList{"added later (trashed)", "kept", "note v1"}));

    // The state the restore replaced is itself a version now: restoring it undoes the restore.
    // One version for each sync that changed the vault on the server: the second, and a's after the restore, which set
    // aside the state the restore replaced. The sync run meanwhile and b's changed nothing there and kept nothing.
    versions = await(a.versions->vaultVersions());
    QVERIFY_OK(versions);
    QCOMPARE(versions.value().size(), 2);
    QCOMPARE(versions.value()[1].key, earlier);
    const QString replaced = versions.value()[0].key;
    QStringList replacedTitles = titlesOf(*itemsInArchive(bucket.get(replaced), installation.keyHex));
    replacedTitles.sort();
    QCOMPARE(replacedTitles, (QStringList{"added later", "kept", "note v2"}));
    QVERIFY(a.activate());
    restored = await(a.versions->restoreVersion(replaced));
    QVERIFY_OK(restored);
    QCOMPARE(restored.value().trashed, 0);
    QCOMPARE(shownAs(a.items()), (QStringList{"added later", "kept", "note v2"}));
    QVERIFY_OK(a.sync());
    QVERIFY_OK(b.sync());
    QCOMPARE(shownAs(b.items()), (QStringList{"added later", "kept", "note v2"}));
}

void tst_S3Versions::unusableKeysChangeNothing_data() {
    QTest::addColumn<QString>("key"); // "@" stands for the vault's own folder
    QTest::addColumn<QString>("message");

    QTest::addRow("another vault's folder") << "0x0000000000000000000000000000000000000001/History/a.orvi"
                                            << "not in this vault's folder";
    QTest::addRow("not a vault archive") << "@Files/0/notes.txt"
                                         << "not a vault archive";
    QTest::addRow("climbing out of the folder") << "@History/../../0x01/0x01.orvi"
                                                << "segment";
    QTest::addRow("key too long for the bucket")
        << QStringLiteral("@History/%1.orvi").arg(QString(1100, QChar(u'x'))) << "at most 1024 bytes";
    QTest::addRow("control character") << "@History/a\nb.orvi"
                                       << "control characters";
    QTest::addRow("no such version") << "@History/none.orvi"
                                     << "Error Downloading";
    QTest::addRow("sync turned off") << "@History/a.orvi"
                                     << "offline";
}

void tst_S3Versions::unusableKeysChangeNothing() {
    REQUIRE_SERVER();
    QFETCH(QString, key);
    QFETCH(QString, message);
    Installation installation(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("mine"))));
    QVERIFY_OK(a.sync());
    key.replace(QLatin1Char('@'), a.s3->rootPath());
    if (message == QLatin1String("offline")) {
        QVERIFY(a.persistence->sync.set(false));
    }
    QVERIFY_RESTORE_REFUSED(a, key, message);
}

void tst_S3Versions::badVersionsChangeNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::addRow("truncated archive") << "truncated"
                                       << "Error Extracting";
    QTest::addRow("not a ZIP archive") << "not a zip"
                                       << "Error Extracting";
    QTest::addRow("archive without a box") << "no box"
                                           << "Error Extracting: the archive holds no vault box";
    QTest::addRow("two boxes") << "two boxes"
                               << "Error Extracting: The archive holds both";
    // The same bounds and words as an import and a sync: refused before the version costs much memory or disk.
    QTest::addRow("zip bomb") << "bomb"
                              << "Error Extracting: The archive holds more than 268435456 bytes once unpacked";
    QTest::addRow("zip bomb understating its size")
        << "understated bomb"
        << "Error Extracting: The archive holds more than 268435456 bytes once unpacked";
    QTest::addRow("symbolic link entry") << "link"
                                         << "Error Extracting: The archive entry \"hive/passwd\" is a symbolic link";
    QTest::addRow("box of another vault") << "other key"
                                          << "does not open with this vault's key";
    QTest::addRow("damaged box") << "damaged"
                                 << "cannot be read";
    // An empty box opens under any key, so it proves nothing, and restoring it would trash the whole vault.
    QTest::addRow("empty box") << "empty box"
                               << "holds no item, so nothing shows that it belongs to this vault";
    QTest::addRow("box of deletions alone") << "deletions"
                                            << "holds no item, so nothing shows that it belongs to this vault";
}

// Whatever the bucket holds under a version's name, a restore that cannot use it changes nothing.
void tst_S3Versions::badVersionsChangeNothing() {
    REQUIRE_SERVER();
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("mine"))) && a.add(makeItem(QStringLiteral("also mine"))));
    QVERIFY_OK(a.sync());

    const QList<HiveOrviItem> items{makeItem(QStringLiteral("v1")), makeItem(QStringLiteral("v2"))};
    const QByteArray good = archiveOf(installation.keyHex, items);
    QByteArray object;
    if (kind == QLatin1String("truncated")) {
        object = good.left(good.size() / 2);
    } else if (kind == QLatin1String("not a zip")) {
        object = "these bytes are no archive";
    } else if (kind == QLatin1String("no box")) {
        object = HostileArchive::bytes({{"hive/notes.txt", "nothing here"}});
    } else if (kind == QLatin1String("two boxes")) {
        QTemporaryDir scratch;
        QVERIFY(writeFile(scratch.filePath(QStringLiteral("a.orvi")), good));
        auto read = OrviManager::readArchive(scratch.filePath(QStringLiteral("a.orvi")));
        QVERIFY_OK(read);
        const QByteArray content = read.value().entries.first().content;
        object = HostileArchive::bytes({{"hive/items.hive", content}, {"old/items.hive", content}});
    } else if (kind.endsWith(QLatin1String("bomb"))) {
        object = HostileArchive::bomb("hive/items.hive", zip_uint64_t(300) << 20,
                                      kind.startsWith(QLatin1String("understated")) ? 4096 : -1);
        QVERIFY(object.size() < (1 << 20));
    } else if (kind == QLatin1String("link")) {
        object = HostileArchive::bytes({{"hive/items.hive", "box"}, {"hive/passwd", "/etc/passwd", true}});
    } else if (kind == QLatin1String("other key")) {
        object = archiveOf(randomKeyHex(), items);
    } else if (kind == QLatin1String("empty box")) {
        object = HostileArchive::bytes({{"hive/items.hive", QByteArray()}});
    } else if (kind == QLatin1String("deletions")) {
        object = archiveOfDeleted(installation.keyHex);
        QVERIFY(!object.isEmpty());
    } else {
        object = archiveOf(installation.keyHex, items, 7);
    }
    const QString key = backupKey(*a.s3, kMorning);
    QVERIFY_OK(await(bucket.client->putObject(key, object)));
    QVERIFY_RESTORE_REFUSED(a, key, message);
}

void tst_S3Versions::serverGoneChangesNothing_data() {
    QTest::addColumn<double>("stopAt"); // restore progress at which the server stops; 0 before the restore begins
    QTest::addRow("server gone before the restore") << 0.0;
    QTest::addRow("server gone after the version was found") << 0.2;
}

void tst_S3Versions::serverGoneChangesNothing() {
    REQUIRE_SERVER();
    QFETCH(double, stopAt);
    OwnServer server;
    QVERIFY(server.started());
    Installation installation(server.endpoint());
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("one"))));
    QVERIFY_OK(a.sync());
    QVERIFY(a.add(makeItem(QStringLiteral("two"))));
    QVERIFY_OK(a.sync());
    auto versions = await(a.versions->vaultVersions());
    QVERIFY_OK(versions);
    QCOMPARE(versions.value().size(), 1);

    if (stopAt == 0.0) {
        server.stop();
    }
    QObject::connect(a.versions.get(), &S3Versions::restoreProgressChanged, a.s3.get(), [&server, &a, stopAt] {
        if (stopAt > 0 && qFuzzyCompare(a.versions->restoreProgress(), stopAt)) {
            server.stop();
        }
    });
    QVERIFY_RESTORE_REFUSED(a, versions.value().first().key, QStringLiteral("connection refused"));
}

void tst_S3Versions::hostileListings_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("failure");
    QTest::addRow("keys outside the vault's folders") << "hostile keys"
                                                      << "";
    // A listing never ends while the server hands out new tokens; pages that hold nothing end it.
    QTest::addRow("empty pages without end") << "endless empty pages"
                                             << "pages in a row held nothing yet promised more";
    QTest::addRow("pages without end") << "endless pages"
                                       << "the listing goes on past 1000 pages";
}

// The server makes the listings up: only the vault's own archives are versions, and a listing that never ends fails.
void tst_S3Versions::hostileListings() {
    QFETCH(QString, listing);
    QFETCH(QString, failure);
    HttpStandIn standIn;
    Installation installation(standIn.endpoint());
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    const QString root = a.s3->rootPath();
    const QString kept = root + QStringLiteral("History/2024/kept.orvi");
    const QString backup = backupKey(*a.s3, kMorning);
    const QStringList hostile{QStringLiteral("/etc/shadow.orvi"),
                              root + QStringLiteral("History/../../etc/passwd.orvi"),
                              root + QStringLiteral("History/./x.orvi"),
                              root + QStringLiteral("History//x.orvi"),
                              root + QStringLiteral("History/"),
                              root + QStringLiteral("x.orvi"),
                              QStringLiteral("0x0000000000000000000000000000000000000000/History/x.orvi"),
                              QString(backup).replace(root, QStringLiteral("x") + root.mid(1))};
    int page = 0;
    standIn.respond = [&](const HttpStandIn::Request&) -> QByteArray {
        QByteArray inner;
        if (listing == QLatin1String("hostile keys")) {
            for (const QString& key : hostile + QStringList{kept, backup}) {
                inner += "<Contents><Key>" + key.toUtf8() +
                         "</Key><LastModified>2026-01-02T03:04:05.000Z</LastModified><ETag>&quot;1&quot;</ETag>"
                         "<Size>1</Size></Contents>";
            }
        } else {
            ++page;
            if (listing == QLatin1String("endless pages")) {
                inner += "<Contents><Key>" + root.toUtf8() + "History/" + QByteArray::number(page) +
                         ".orvi</Key><LastModified>2026-01-02T03:04:05.000Z</LastModified><ETag>&quot;1&quot;"
                         "</ETag><Size>1</Size></Contents>";
            }
            inner += "<IsTruncated>true</IsTruncated><NextContinuationToken>t" + QByteArray::number(page) +
                     "</NextContinuationToken>";
        }
        return httpAnswer(200, "OK",
                          "<ListBucketResult><Name>" + kBucket.toLatin1() + "</Name>" + inner + "</ListBucketResult>");
    };

    auto versions = await(a.versions->vaultVersions());
    if (!failure.isEmpty()) {
        QVERIFY(!versions.ok());
        QVERIFY2(versions.error().contains(failure), qPrintable(versions.error()));
        return;
    }
    QVERIFY_OK(versions);
    QStringList keys;
    for (const VaultVersion& version : versions.value()) {
        keys << version.key;
    }
    keys.sort();
    QCOMPARE(keys, (QStringList{backup, kept}));
}

// The new box cannot be written (the file size limit stands in for a full disk): the box, the items and the temp
// folder are as they were, and no copy of the box is left to mislead.
void tst_S3Versions::failedWriteChangesNothing() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("mine"))));
    QVERIFY_OK(a.sync());
    QList<HiveOrviItem> many;
    for (int i = 0; i < 20; ++i) {
        many << makeItem(QStringLiteral("version item %1").arg(i));
    }
    const QString key = backupKey(*a.s3, kMorning);
    QVERIFY_OK(await(bucket.client->putObject(key, archiveOf(installation.keyHex, many))));
    const qint64 boxSize = QFileInfo(a.dir.filePath(QStringLiteral("hive/items.hive"))).size();

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const auto restoreLimit = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &previous);
        sigaction(SIGXFSZ, &previousAction, nullptr);
    });
    // Once the version is unpacked: room for a copy of the box as it is, none for a box of twenty items.
    QObject::connect(a.versions.get(), &S3Versions::restoreProgressChanged, a.s3.get(), [&] {
        if (qFuzzyCompare(a.versions->restoreProgress(), 0.8)) {
            rlimit limited = previous;
            limited.rlim_cur = rlim_t(boxSize + 1);
            setrlimit(RLIMIT_FSIZE, &limited);
        }
    });
    QVERIFY_RESTORE_REFUSED_GUARDED(a, key, agree, QStringLiteral("The vault was left as it was"));
}

void tst_S3Versions::lockDuringTheRestoreChangesNothing_data() {
    QTest::addColumn<double>("lockAt"); // restore progress at which the vault locks
    QTest::addColumn<bool>("nextTurn"); // on the event loop's next turn rather than at once
    QTest::addColumn<QString>("message");
    // A locked vault has no storage to download from.
    QTest::addRow("while the version downloads") << 0.2 << false << "Error Downloading";
    QTest::addRow("while the version is unpacked and read") << 0.6 << false << "not open for changes";
    QTest::addRow("while the new box is written") << 0.8 << true << "locked during the restore";
}

// The version is unpacked and decoded on a worker while the vault may lock: nothing may then be written into the
// box the lock let go of, and the vault opens afterwards as it was.
void tst_S3Versions::lockDuringTheRestoreChangesNothing() {
    REQUIRE_SERVER();
    QFETCH(double, lockAt);
    QFETCH(bool, nextTurn);
    QFETCH(QString, message);
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("mine"))));
    QVERIFY_OK(a.sync());
    const QString key = backupKey(*a.s3, kMorning);
    QVERIFY_OK(await(bucket.client->putObject(
        key, archiveOf(installation.keyHex, {makeItem(QStringLiteral("v1")), makeItem(QStringLiteral("v2"))}))));

    bool locked = false;
    const auto lock = [&locked] {
        locked = true;
        Globals::wallet.reset();
        HiveManager::forgetBoxes();
    };
    QObject::connect(a.versions.get(), &S3Versions::restoreProgressChanged, a.s3.get(), [&a, lockAt, nextTurn, lock] {
        if (qFuzzyCompare(a.versions->restoreProgress(), lockAt)) {
            nextTurn ? QTimer::singleShot(0, a.s3.get(), lock) : lock();
        }
    });
    QVERIFY_RESTORE_REFUSED(a, key, message);
    QVERIFY(locked);
    QCOMPARE(shownAs(a.items()), QStringList{QStringLiteral("mine")});
}

// The new box is written by a worker while the user goes on adding items: none of them is lost under the restore.
// Items the version lacks go to the trash, as the local item does.
void tst_S3Versions::editsDuringTheRestoreSurvive() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("mine"))));
    QVERIFY_OK(a.sync());
    QList<HiveOrviItem> version;
    for (int i = 0; i < 2000; ++i) {
        version.append(makeItem(QStringLiteral("v%1").arg(i)));
    }
    const QString key = backupKey(*a.s3, kMorning);
    QVERIFY_OK(await(bucket.client->putObject(key, archiveOf(installation.keyHex, version))));

    int added = 0;
    QTimer typing;
    typing.setInterval(0);
    QObject::connect(&typing, &QTimer::timeout, &typing, [&added] {
        QVERIFY(HiveManager::items()->add(makeItem(QStringLiteral("added %1").arg(++added))).ok());
    });
    QObject::connect(a.versions.get(), &S3Versions::restoreProgressChanged, &typing, [&a, &typing] {
        if (qFuzzyCompare(a.versions->restoreProgress(), 0.8)) {
            typing.start();
        }
    });
    auto restored = await(a.versions->restoreVersion(key, agree));
    typing.stop();
    QVERIFY_OK(restored);
    QVERIFY(added > 0);
    QSet<QString> titles;
    qsizetype trashed = 0;
    for (const ItemPtr& item : a.items()) {
        titles.insert(item->title);
        trashed += item->trashed ? 1 : 0;
    }
    // The last additions may follow the restore: those are simply new items.
    for (int i = 1; i <= added; ++i) {
        QVERIFY2(titles.contains(QStringLiteral("added %1").arg(i)), qPrintable(QString::number(i)));
    }
    QVERIFY(titles.contains(QStringLiteral("mine")));
    QVERIFY(titles.contains(QStringLiteral("v1999")));
    QVERIFY(trashed >= restored.value().trashed);
    QVERIFY(QFileInfo::exists(restored.value().keptCopy));
    const QStringList hive =
        QDir(a.dir.filePath(QStringLiteral("hive"))).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(!hive.join(QLatin1Char(' ')).contains(QStringLiteral(".items.hive.")), qPrintable(hive.join(' ')));
}

void tst_S3Versions::trashingMostOfTheVaultNeedsConsent_data() {
    QTest::addColumn<int>("local");     // live local items
    QTest::addColumn<int>("inVersion"); // of them, how many the version holds
    QTest::addColumn<int>("guard");     // -1 none, 0 says no, 1 says yes
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("done");

    QTest::addRow("half goes: not asked") << 4 << 2 << -1 << false << true;
    QTest::addRow("more than half, nobody to ask") << 3 << 1 << -1 << false << false;
    QTest::addRow("more than half, declined") << 3 << 1 << 0 << true << false;
    QTest::addRow("more than half, agreed") << 3 << 1 << 1 << true << true;
    QTest::addRow("all of it, agreed") << 2 << 0 << 1 << true << true;
}

// Trash flags carry the time of the restore, so they win the merge on every device: a version that takes most of the
// vault away goes on only once someone agreed, and is told how many items of how many would go.
void tst_S3Versions::trashingMostOfTheVaultNeedsConsent() {
    REQUIRE_SERVER();
    QFETCH(int, local);
    QFETCH(int, inVersion);
    QFETCH(int, guard);
    QFETCH(bool, asked);
    QFETCH(bool, done);
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    for (int i = 0; i < local; ++i) {
        QVERIFY(a.add(makeItem(QStringLiteral("local %1").arg(i))));
    }
    QVERIFY(a.add(makeItem(QStringLiteral("in the trash already"))));
    for (const ItemPtr& item : a.items()) {
        if (item->title == QLatin1String("in the trash already")) {
            HiveOrviItem trashed = *item;
            trashed.trashed = true;
            QVERIFY(HiveManager::items()->save(trashed).ok());
        }
    }
    QVERIFY_OK(a.sync());
    QList<HiveOrviItem> version{makeItem(QStringLiteral("only in the version"))};
    for (const ItemPtr& item : a.items()) {
        if (item->title.startsWith(QLatin1String("local ")) && version.size() <= inVersion) {
            version.append(*item);
        }
    }
    const QString key = backupKey(*a.s3, kMorning);
    QVERIFY_OK(await(bucket.client->putObject(key, archiveOf(installation.keyHex, version))));

    std::optional<std::pair<qsizetype, qsizetype>> question;
    std::function<bool(qsizetype, qsizetype)> answer;
    if (guard >= 0) {
        answer = [&question, guard](qsizetype trashed, qsizetype live) {
            question.emplace(trashed, live);
            return guard == 1;
        };
    }
    if (!done) {
        QVERIFY_RESTORE_REFUSED_GUARDED(
            a, key, answer,
            QStringLiteral("would move %1 of the vault's %2 items to the trash").arg(local - inVersion).arg(local));
    } else {
        auto restored = await(a.versions->restoreVersion(key, answer));
        QVERIFY_OK(restored);
        QCOMPARE(restored.value().trashed, local - inVersion);
        QCOMPARE(restored.value().restored, inVersion + 1);
    }
    QCOMPARE(question.has_value(), asked);
    if (asked) {
        QCOMPARE(*question, (std::pair<qsizetype, qsizetype>(local - inVersion, local)));
    }
}

QTEST_GUILESS_MAIN(tst_S3Versions)
#include "tst_s3_versions.moc"
