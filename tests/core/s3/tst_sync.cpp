// Vault synchronisation through S3: two data folders with the same vault key play two devices in one process,
// against the real server (s3rver) and, for answers a real server does not give on demand, a scripted stand-in.
#include "HttpStandIn.h"
#include "S3Devices.h"
#include "SigningProxy.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>

namespace {

// The largest resident size this process has had so far.
long peakResidentKiB() {
    // Zeroed first because the return value of getrusage is not looked at: if the call failed, the
    // result would be 0 and not stack garbage.
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux counts ru_maxrss in KiB, which is where the function's unit comes from. It is a
    // high-water mark that never falls when memory is freed, so a caller has to take one reading
    // before the work and one after it and compare the two.
    return usage.ru_maxrss;
}

// Whether the task ends in a std::runtime_error. QCoro::waitFor itself never returns from a task that throws.
QCoro::Task<bool> throwsRuntimeError(QCoro::Task<Result<bool>> task) {
    // The exception is kept in the awaited task and thrown again at co_await. Catching it here
    // lets this outer task finish normally, which is what allows QCoro::waitFor to return to the
    // test.
    try {
        co_await std::move(task);
    } catch (const std::runtime_error&) {
        co_return true;
    }
    // Reached when the task ran to its end, also when its Result holds an error: an error that was
    // returned does not count as one that was thrown.
    co_return false;
}

// Works on identifiers because titles may repeat or be edited. A set has no order and drops
// duplicates, so the result suits questions like "does the upload contain what the device had",
// not counting.
QSet<QString> identifiersOf(const std::vector<ItemPtr>& items) {
    QSet<QString> identifiers;
    for (const ItemPtr& item : items) {
        identifiers.insert(item->identifier);
    }
    return identifiers;
}

// Shaped like an S3 error document, because the rows that use it expect the word InternalError in
// the sync's message. That word stands only in the Code element; the status line spells it with
// spaces. A HEAD answer has no body, so the stat row looks for the HTTP status instead.
QByteArray internalError() {
    return httpAnswer(500, "Internal Server Error",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>InternalError</Code>"
                      "<Message>We encountered an internal error. Please try again.</Message></Error>");
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, with a slot ending in
// _data supplying the rows of its namesake. Each test builds its own Installation and devices.
// Several count the keys in the backups folder from zero, so a test must not find itself in the
// folder of an earlier one.
class tst_Sync : public QObject {
    Q_OBJECT

private slots:
    // Run once before the tests; if it fails, Qt Test runs none of them.
    void initTestCase();

    // Against the real server.
    void twoDevicesShareTheirItems();
    void editedOnBothKeepsTheLaterEdit_data();
    void editedOnBothKeepsTheLaterEdit();
    void aSecondSyncWhileOneRunsIsRefused();
    void upSyncNeedsAReconciledVault();
    void anotherStorageNeedsASyncFirst();
    void uploadTakesAwayScratchACrashLeft();
    void lockDuringTheSyncLosesNothing_data();
    void lockDuringTheSyncLosesNothing();
    void unchangedSyncsUploadNothing();
    void backupsSpanTime();
    void identicalCopiesAreKeptOnce();
    void staleUploadsAreSweptADayOn();
    void unreadableServerVaultHasAWayOut();
    void anotherDeviceUploadingMidwayLosesNothing_data();
    void anotherDeviceUploadingMidwayLosesNothing();
    void refusedBackupCopyStopsTheUpload();
    void uploadLackingALocalItemIsRefused();
    void editsDuringTheMergeSurvive();
    void thrownErrorsEndTheSync_data();
    void thrownErrorsEndTheSync();
    void badServerVaultsChangeNothing_data();
    void badServerVaultsChangeNothing();
    void serverStoppedDuringSync_data();
    void serverStoppedDuringSync();

    // Against the scripted stand-in.
    void serverFaultsChangeNothing_data();
    void serverFaultsChangeNothing();

    // orvi-cli.
    void cliSyncNeedsBothSettings_data();
    void cliSyncNeedsBothSettings();
    void cliTwoDevicesThroughTheServer();

private:
    // An empty endpoint is the one sign that there is no server to test against.
    bool requireServer() const { return !m_endpoint.isEmpty(); }

    // Written in initTestCase and only read afterwards; empty when the environment names no
    // server.
    QString m_endpoint;
};

// Has to be a macro: QSKIP returns from the function it stands in, so inside a helper it would
// leave the helper and let the test go on. It expands to an if without braces that takes its
// semicolon from the place of use. In a test with rows it skips the current row.
#define REQUIRE_SERVER()                                                                                               \
    if (!requireServer())                                                                                              \
    QSKIP("ORVI_TEST_S3_ENDPOINT is not set (ctest starts s3rver and sets it)")

void tst_Sync::initTestCase() {
    m_endpoint = qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT");
    if (m_endpoint.isEmpty()) {
        return;
    }
    Bucket bucket(m_endpoint);
    QVERIFY(bucket.client);
    // A listing shows more than an open port would: the server has to answer for the bucket the
    // tests use.
    auto reachable = await(bucket.client->listObjects(QString(), QString(), 1));
    // The message is an argument and may be built even when the check passes, so error() is asked
    // for only when the result really is an error.
    QVERIFY2(reachable.ok(), qPrintable(QStringLiteral("ORVI_TEST_S3_ENDPOINT is %1 but the server does not answer: %2")
                                            .arg(m_endpoint, reachable.ok() ? QString() : reachable.error())));
}

void tst_Sync::twoDevicesShareTheirItems() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    QVERIFY(installation.ready);
    Bucket bucket(m_endpoint);
    Device a(installation);
    Device b(installation);
    QVERIFY(a.ready && b.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))) && a.add(makeItem(QStringLiteral("a2"))));
    QVERIFY(b.add(makeItem(QStringLiteral("b1"))));
    // Any number but zero would do: the check after the first sync can then tell a counter that
    // was left alone from one that was reset.
    QVERIFY(a.persistence->vaultChangesCount.set(3));
    // Both devices unlock the same vault key, so this one path is right for a and for b.
    const QString vaultKey = a.s3->vaultPath();
    // The adds above have already been counted. From here on the test only syncs, so the count
    // must still be 0 at the end.
    installation.listener->events = 0;

    // The first device finds no vault on the server and uploads its own.
    QSignalSpy reloads(a.s3sync.get(), &S3Sync::vaultReloadRequested);
    auto first = a.sync();
    QVERIFY_OK(first);
    QVERIFY(first.value());
    // With no vault on the server, the steps 0.2 (before the download), 0.3 (before the merge) and
    // 0.4 (before the merge's writes) have no work and are not reported: 0.1 is followed directly
    // by 0.5. Other tests hook into these same values to act at a given step, so renumbering them
    // would leave those hooks without effect.
    QCOMPARE(a.progress, (QList<double>{0.1, 0.5, 0.7, 0.9, 1}));
    QVERIFY(a.s3sync->inSync() && !a.s3sync->syncing());
    QCOMPARE(a.persistence->vaultChangesCount.get(), 3);
    QCOMPARE(reloads.count(), 1);
    auto stat = await(bucket.client->statObject(vaultKey));
    QVERIFY_OK(stat);
    const QString uploadedMetadata = stat.value().metadata.value(QStringLiteral("client"));
    // The text kept locally and the text stored with the object must be the same, character for
    // character.
    QCOMPARE(uploadedMetadata, a.persistence->vaultMetadata.get());
    auto metadata = HiveMetadata::fromJsonString(uploadedMetadata);
    QVERIFY_OK(metadata);
    const QByteArray firstUpload = bucket.get(vaultKey);
    QCOMPARE(titlesOf(*itemsInArchive(firstUpload, installation.keyHex)), (QStringList{"a1", "a2"}));
    QVERIFY(bucket.keys(a.s3->backupsPath() + QLatin1Char('/')).isEmpty()); // nothing was there to keep

    // The second device merges: the server's items first, then its own; the replaced vault object is kept.
    auto second = b.sync();
    QVERIFY_OK(second);
    QVERIFY(second.value());
    // The full path, with a vault on the server to download and merge. Compared with the first
    // device's list, it has 0.2, 0.3 and 0.4 as well.
    QCOMPARE(b.progress, (QList<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 0.9, 1}));
    QCOMPARE(b.titles(), (QStringList{"a1", "a2", "b1"}));
    QCOMPARE(titlesOf(*itemsInArchive(bucket.get(vaultKey), installation.keyHex)), (QStringList{"a1", "a2", "b1"}));
    const QStringList backups = bucket.keys(b.s3->backupsPath() + QLatin1Char('/'));
    QCOMPARE(backups.size(), 1);
    // Compared byte for byte: the generation is the very object that was replaced, not an archive
    // packed again from its items.
    QCOMPARE(bucket.get(backups.first()), firstUpload);
    QCOMPARE(b.persistence->vaultChangesCount.get(), 0);
    auto bMetadata = HiveMetadata::fromJsonString(b.persistence->vaultMetadata.get());
    QVERIFY_OK(bMetadata);
    // A merge goes on with the life of the server's vault: the creation time is the first
    // device's, although b had a vault of its own before, and only the update time moves forward.
    QCOMPARE(bMetadata.value().createdTime, metadata.value().createdTime);
    QVERIFY(bMetadata.value().updatedTime > metadata.value().updatedTime);

    // Back on the first device, and once more on both: nothing is lost or doubled, and as neither changes what the
    // server holds, neither uploads or keeps another copy.
    QVERIFY_OK(a.sync());
    QCOMPARE(a.titles(), (QStringList{"a1", "a2", "b1"}));
    QVERIFY_OK(b.sync());
    QCOMPARE(b.titles(), (QStringList{"a1", "a2", "b1"}));
    QCOMPARE(bucket.keys(b.s3->backupsPath() + QLatin1Char('/')), backups);
    // The merge's writes are not the user's changes.
    QCOMPARE(installation.listener->events, 0);
}

void tst_Sync::editedOnBothKeepsTheLaterEdit_data() {
    QTest::addColumn<int>("serverMinutes");
    QTest::addColumn<int>("localMinutes");
    QTest::addColumn<QString>("survivor");

    // The server's side is device a, because the test syncs a first. The minutes are counted from
    // kMorning, so 10 against 11 puts the two edits 60 seconds apart.
    QTest::addRow("local edit later") << 10 << 11 << "edit on b";
    QTest::addRow("server edit later") << 11 << 10 << "edit on a";
    // On a tie the local edit must not win. A fixed side for equal times is what makes both
    // devices end with the same title.
    QTest::addRow("equal times keep the server copy") << 10 << 10 << "edit on a";
}

void tst_Sync::editedOnBothKeepsTheLaterEdit() {
    REQUIRE_SERVER();
    QFETCH(int, serverMinutes);
    QFETCH(int, localMinutes);
    QFETCH(QString, survivor);
    Installation installation(m_endpoint);
    Device a(installation);
    Device b(installation);
    QVERIFY(installation.ready && a.ready && b.ready);
    // The item has to reach b through the server before it is edited. Two items made separately
    // would have identifiers of their own, and the merge would keep both instead of choosing one.
    QVERIFY(a.add(makeItem(QStringLiteral("original"))));
    QVERIFY_OK(a.sync());
    QVERIFY_OK(b.sync());
    QCOMPARE(b.titles(), QStringList{"original"});

    // The item is copied before it is changed, as the list holds pointers to the box's items. Both
    // devices live in one process and HiveManager::items() gives the box of the active one, so
    // activate() has to succeed before save() is reached; the order around && sees to that. The
    // update time is set by hand, to make the outcome independent of how fast the test runs.
    auto edit = [](Device& device, const QString& title, int minutes) {
        HiveOrviItem item = *device.items().front();
        item.title = title;
        item.metadata.updatedTime = kMorning.addSecs(60 * minutes);
        return device.activate() && HiveManager::items()->save(item).ok();
    };
    QVERIFY(edit(a, QStringLiteral("edit on a"), serverMinutes));
    QVERIFY(edit(b, QStringLiteral("edit on b"), localMinutes));
    QVERIFY_OK(a.sync()); // the server now holds a's edit
    QVERIFY_OK(b.sync());
    QCOMPARE(b.titles(), QStringList{survivor});
    // When b's edit won, this sync brings it to a. In the other two rows a holds the survivor
    // already and must keep it.
    QVERIFY_OK(a.sync());
    QCOMPARE(a.titles(), QStringList{survivor});
}

void tst_Sync::aSecondSyncWhileOneRunsIsRefused() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QSignalSpy syncing(a.s3sync.get(), &S3Sync::syncingChanged);

    // A QCoro task starts at once and runs to its first real wait before control comes back here,
    // so syncing() is already true on the next line. Nothing further happens until an event loop
    // turns, which the await of the second sync provides.
    auto running = optionalOf(a.s3sync->sync());
    QVERIFY(a.s3sync->syncing());
    auto second = await(a.s3sync->sync());
    QVERIFY_OK(second);
    // Being turned away is no error: the Result is ok and holds false. A caller that asks only
    // ok() would take a refused sync for a finished one.
    QCOMPARE(second.value(), false);
    auto first = *QCoro::waitFor(std::move(running));
    QVERIFY_OK(first);
    QVERIFY(first.value());
    QVERIFY(!a.s3sync->syncing());
    // One change to true and one to false, both from the first sync. The refused one must not
    // touch the flag, or it would report the end of a sync that is still running.
    QCOMPARE(syncing.count(), 2);
}

void tst_Sync::upSyncNeedsAReconciledVault() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    // A new device has never compared its vault with the server's, so an upload alone could
    // replace something it has not seen.
    auto refused = await(a.s3sync->upSync());
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error(), QStringLiteral("not in sync with server"));
    auto stat = await(a.s3->stat(a.s3->orviContent()));
    QVERIFY(!stat.ok());
    // The reason matters as much as the failure: a stat that failed because the server could not
    // be reached would otherwise pass for proof that nothing was uploaded.
    QVERIFY2(stat.error().contains(QStringLiteral("Not Found")), qPrintable(stat.error()));
}

// A vault in sync with one storage is not in sync with another: the next upload would put it over whatever the other
// storage holds without merging it first.
void tst_Sync::anotherStorageNeedsASyncFirst() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync());
    QVERIFY(a.s3sync->inSync());

    // The same storage, its settings saved again.
    const ConfigS3 same = installation.config->s3();
    // Saving settings without a change must not cost the vault its state, or the next upload would
    // be refused for no reason.
    a.s3->useConfig(same);
    QVERIFY(a.s3sync->inSync());

    ConfigS3 other = same;
    // One differing field is enough to make it another storage. The bucket need not exist: the
    // refusal expected below comes from the sync's own state, not from a server's answer.
    other.bucket = QStringLiteral("another-bucket");
    a.s3->useConfig(other);
    QVERIFY(!a.s3sync->inSync());
    auto refused = await(a.s3sync->upSync());
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error(), QStringLiteral("not in sync with server"));
}

// An upload's archive is renamed aside and unlinked by a worker; a crash in between leaves it in the temp folder.
void tst_Sync::uploadTakesAwayScratchACrashLeft() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    // The leftover carries the name of the temporary vault file plus a suffix. The second file has
    // the same suffix on another name, so a clean-up that went by the suffix alone would take it
    // too and be caught.
    const QString left = OrviManager::tempVaultFilePath() + QStringLiteral(".gone-dead");
    const QString unrelated = OrviPaths::temp() + QStringLiteral("/keep.gone-dead");
    for (const QString& path : {left, unrelated}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old archive") > 0);
    }
    QVERIFY_OK(a.sync());
    // Files are unlinked on pool threads, so sync() may return before they are gone. Without this
    // wait the checks below would race with the workers.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(!QFile::exists(left));
    QVERIFY(QFile::exists(unrelated));
    // QDir::Hidden is needed to list names that begin with a dot, which entryList leaves out
    // otherwise. The listing also covers the archive this sync set aside itself, and not just the
    // leftover made above.
    const QStringList rest =
        QDir(OrviPaths::temp()).entryList({QStringLiteral("*.gone-*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(rest, QStringList{QStringLiteral("keep.gone-dead")});
}

void tst_Sync::lockDuringTheSyncLosesNothing_data() {
    QTest::addColumn<double>("lockAt");
    // The numbers are progress values that the sync reports just before the step in question. They
    // must match values it really reports, or the lock would never fall.
    QTest::addRow("before the download") << 0.2;
    QTest::addRow("downloaded, before the merge") << 0.3;
    QTest::addRow("before the merge's writes") << 0.4;
    QTest::addRow("before the upload") << 0.5;
    QTest::addRow("archive made") << 0.7;
}

// A lock lets go of the box while a sync is under way: the sync must neither write to the box it no longer has nor
// upload an empty vault, and the next sync after the unlock brings both devices' items together.
void tst_Sync::lockDuringTheSyncLosesNothing() {
    QFETCH(double, lockAt);
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    Device b(installation);
    QVERIFY(installation.ready && a.ready && b.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))) && a.add(makeItem(QStringLiteral("a2"))));
    QVERIFY_OK(a.sync());
    QVERIFY(b.add(makeItem(QStringLiteral("b1"))));
    // The path depends on the unlocked wallet, which the lock will drop, so it is read and kept
    // while b is active.
    QVERIFY(b.activate());
    const QString vaultKey = b.s3->vaultPath(); // named after the unlocked wallet's address

    bool locked = false;
    // Sender and receiver live in one thread, so the slot runs inside the emission: the lock falls
    // at exactly this step, before the sync executes its next statement.
    QObject::connect(b.s3sync.get(), &S3Sync::progressValueChanged, b.s3.get(), [&locked, &b, lockAt] {
        // The flag makes the lock fall once. The sync after the unlock goes through the same
        // progress value with this connection still in place and would otherwise be locked as
        // well.
        if (!locked && qFuzzyCompare(b.s3sync->progressValue(), lockAt)) {
            locked = true;
            Globals::wallet.reset();
            HiveManager::forgetBoxes();
        }
    });
    (void)await(b.s3sync->sync());
    // The result of the interrupted sync is dropped, since the rules checked here hold whichever
    // way it ended. That the lock really fell has to be checked, or a row whose step was never
    // reported would pass without testing anything.
    QVERIFY(locked);
    // Still no box: the sync did not open one again behind the lock.
    QVERIFY(!HiveManager::items());
    QVERIFY(!b.s3sync->syncing());

    const QStringList all{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b1")};
    const auto server = itemsInArchive(bucket.get(vaultKey), installation.keyHex);
    QVERIFY(server.has_value());
    // Only a's items are certain here. Whether b1 has arrived as well depends on how far the sync
    // had come when the lock fell.
    QVERIFY(titlesOf(*server).contains(QStringLiteral("a1")) && titlesOf(*server).contains(QStringLiteral("a2")));
    QVERIFY(b.titles().contains(QStringLiteral("b1")));
    QVERIFY_OK(b.sync());
    QStringList local = b.titles();
    QStringList uploaded = titlesOf(*itemsInArchive(bucket.get(vaultKey), installation.keyHex));
    // Sorted, because what counts after the interruption is which items are there, not their
    // order.
    local.sort();
    uploaded.sort();
    QCOMPARE(local, all);
    QCOMPARE(uploaded, all);
}

namespace {

// A generation key in the backups folder of the device's vault, stamped with time.
QString generationKey(const Device& device, const QDateTime& time) {
    // The key is the folder, then the time, then the last segment of the vault's own path. The
    // time goes through the format constant of S3Service, so a key made here is recognised as a
    // generation and not taken for a foreign object.
    return device.s3->backupsPath() + QLatin1Char('/') + time.toString(S3Service::kBackupTimeFormat) +
           QLatin1Char('/') + S3Content::lastSegment(device.s3->vaultPath());
}

// Takes its list by value: the caller's own list keeps its order, and temporaries can be passed
// directly.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

// Syncs run on every unlock and change: those that change nothing on the server must neither upload nor push the
// real earlier versions out of the backups folder.
void tst_Sync::unchangedSyncsUploadNothing() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync());
    const QString folder = a.s3->backupsPath() + QLatin1Char('/');
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList earlier;
    // The ages are at least a week apart, so each version is alone in its day and its week and no
    // thinning has a reason to remove it.
    for (const int days : {2, 9, 40}) {
        earlier << generationKey(a, now.addDays(-days));
        QVERIFY_OK(await(bucket.client->putObject(earlier.last(), "version of " + QByteArray::number(days))));
    }
    auto before = await(bucket.client->statObject(a.s3->vaultPath()));
    QVERIFY_OK(before);

    // If an unchanged sync kept a copy each time, 25 rounds would leave 25 more keys in the folder
    // compared below. The value must be true although nothing goes up: it says that the sync was
    // carried out, not that it uploaded.
    for (int i = 0; i < 25; ++i) {
        auto synced = a.sync();
        QVERIFY_OK(synced);
        QVERIFY(synced.value());
    }
    auto after = await(bucket.client->statObject(a.s3->vaultPath()));
    QVERIFY_OK(after);
    QCOMPARE(after.value().etag, before.value().etag);
    // The time is compared as well as the ETag, because storing the same bytes again could leave
    // the ETag as it was.
    QCOMPARE(after.value().lastModified, before.value().lastModified);
    QCOMPARE(sorted(bucket.keys(folder)), sorted(earlier));
    // No upload was begun and left behind either.
    QCOMPARE(bucket.keys(a.s3->rootPath() + QStringLiteral("Uploads/")), QStringList());

    // A real change still goes up, and the version it replaces is kept beside the earlier ones.
    QVERIFY(a.add(makeItem(QStringLiteral("a2"))));
    QVERIFY_OK(a.sync());
    QCOMPARE(titlesOf(*itemsInArchive(bucket.get(a.s3->vaultPath()), installation.keyHex)), (QStringList{"a1", "a2"}));
    const QStringList kept = bucket.keys(folder);
    // Three earlier versions and the one holding just a1, which this sync replaced.
    QCOMPARE(kept.size(), 4);
    for (const QString& key : earlier) {
        QVERIFY2(kept.contains(key), qPrintable(key));
    }
}

// After an upload the generations span time: all of the last day, one a day before, one a week long before. Anything
// else in the folder is the user's and stays.
void tst_Sync::backupsSpanTime() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync());

    const QString folder = a.s3->backupsPath() + QLatin1Char('/');
    // The sync's clock is the test's, so a day boundary between the two readings cannot move a generation.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Set after the first sync, so the upload further down is the one that runs on the fixed time.
    a.s3->setClock([now] { return now; });
    const QDate fiveDaysAgo = now.date().addDays(-5);
    const QDate longAgo = now.date().addDays(-100);
    // dayOfWeek() counts from 1 for Monday to 7 for Sunday. A Wednesday gives 1 - 3 = -2 and so
    // goes back two days to its Monday; a Monday gives 0 and stays. Adding 2 or 4 days then
    // remains within the same week.
    const QDate monday = longAgo.addDays(1 - longAgo.dayOfWeek());
    // The flag says whether the generation must survive. The three within the last 24 hours all
    // do. Of the three from one day, at 8, 12 and 16 o'clock, the one at 16 stays; of the three
    // from one old week, the one of the Friday. So the newest of each period is kept.
    const QList<std::pair<QDateTime, bool>> generations{
        {now.addSecs(-3600), true},
        {now.addSecs(-5 * 3600), true},
        {now.addSecs(-20 * 3600), true},
        {QDateTime(fiveDaysAgo, QTime(8, 0), Qt::UTC), false},
        {QDateTime(fiveDaysAgo, QTime(16, 0), Qt::UTC), true},
        {QDateTime(fiveDaysAgo, QTime(12, 0), Qt::UTC), false},
        {QDateTime(monday, QTime(10, 0), Qt::UTC), false},
        {QDateTime(monday.addDays(4), QTime(10, 0), Qt::UTC), true},
        {QDateTime(monday.addDays(2), QTime(10, 0), Qt::UTC), false},
    };
    // These objects are all stored within moments of each other, so the ages under test exist only
    // in their keys. The thinning has to read the time there and not go by when the server stored
    // the object.
    for (const auto& [time, keep] : generations) {
        QVERIFY_OK(await(bucket.client->putObject(generationKey(a, time), "old generation")));
    }
    // One key has no time at all, the other has a proper time but another file name at its end. A
    // key is a generation only if both parts fit, and these two cover one mismatch each.
    const QStringList foreign{folder + QStringLiteral("notes.txt"),
                              folder + kMorning.toString(S3Service::kBackupTimeFormat) + QStringLiteral("/other.orvi")};
    for (const QString& key : foreign) {
        QVERIFY_OK(await(bucket.client->putObject(key, "keep")));
    }

    QVERIFY(a.add(makeItem(QStringLiteral("a2"))));
    QVERIFY_OK(a.sync());
    const QStringList kept = bucket.keys(folder);
    for (const QString& key : foreign) {
        QVERIFY2(kept.contains(key), qPrintable(key));
    }
    for (const auto& [time, keep] : generations) {
        QVERIFY2(kept.contains(generationKey(a, time)) == keep, qPrintable(time.toString(Qt::ISODate)));
    }
    // Two foreign objects, five generations marked true and the one from this sync make 8. The
    // total also catches a key that none of the checks above asks about.
    QCOMPARE(kept.size(), foreign.size() + 5 + 1); // and the generation this sync set aside
}

// An upload a sync cut off left under Uploads is removed by a sync a day after it was stored, not before: until then
// it may be another device's upload on its way into place.
void tst_Sync::staleUploadsAreSweptADayOn() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync());
    const QString uploads = a.s3->rootPath() + QStringLiteral("Uploads/");
    const QString left = uploads + QStringLiteral("0123abcd.part");
    QVERIFY_OK(await(bucket.client->putObject(left, "cut off")));
    // The same ending as the leftover but outside Uploads: the sweep must go by the folder, not by
    // the ending.
    const QString outside = a.s3->rootPath() + QStringLiteral("Files/0/notes.part");
    QVERIFY_OK(await(bucket.client->putObject(outside, "the owner's")));

    const auto stored = await(bucket.client->statObject(left));
    QVERIFY_OK(stored);
    // The age is counted from the time the server gave the object, so the clock of the test
    // machine and that of the server need not agree.
    const QDateTime storedAt = stored.value().lastModified.toUTC();
    // 23 hours here and 25 below lie on either side of the one-day limit. Each round adds an item
    // first, since a sync with nothing new would not upload.
    a.s3->setClock([storedAt] { return storedAt.addSecs(23 * 3600); });
    QVERIFY(a.add(makeItem(QStringLiteral("a2"))));
    QVERIFY_OK(a.sync());
    // Exactly the leftover: it is still there, and this sync's own upload has gone from the
    // folder.
    QCOMPARE(bucket.keys(uploads), QStringList{left});

    a.s3->setClock([storedAt] { return storedAt.addSecs(25 * 3600); });
    QVERIFY(a.add(makeItem(QStringLiteral("a3"))));
    QVERIFY_OK(a.sync());
    // At 25 hours the leftover is gone, while the object outside the folder and the vault itself
    // are untouched.
    QCOMPARE(bucket.keys(uploads), QStringList());
    QCOMPARE(bucket.get(outside), QByteArray("the owner's"));
    QCOMPARE(titlesOf(itemsInArchive(bucket.get(a.s3->vaultPath()), installation.keyHex).value()),
             (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));
}

// A copy of the vault object is not made again when the newest generation already is that object (a sync whose
// upload failed after its copy, say).
void tst_Sync::identicalCopiesAreKeptOnce() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync());
    QVERIFY(a.add(makeItem(QStringLiteral("a2"))));
    QVERIFY_OK(a.sync());
    const QString folder = a.s3->backupsPath() + QLatin1Char('/');
    // Two uploads make one generation, because the first found nothing on the server to keep.
    QCOMPARE(bucket.keys(folder).size(), 1);
    // Stamped a minute ahead, so it is certainly the newest generation when the next sync looks,
    // even if the previous one was made within the same second.
    const QString copy = generationKey(a, QDateTime::currentDateTimeUtc().addSecs(60));
    QVERIFY_OK(await(bucket.client->copyObject(a.s3->vaultPath(), copy)));

    QVERIFY(a.add(makeItem(QStringLiteral("a3"))));
    QVERIFY_OK(a.sync());
    QCOMPARE(titlesOf(*itemsInArchive(bucket.get(a.s3->vaultPath()), installation.keyHex)),
             (QStringList{"a1", "a2", "a3"}));
    const QStringList kept = bucket.keys(folder);
    // The older generation and the copy made by hand, which already is the object about to be
    // replaced. Another copy would make it 3.
    QCOMPARE(kept.size(), 2);
    QVERIFY(kept.contains(copy));
}

// A sync cut off during its upload once left a partial vault object that no device could read, and no sync could get
// past. Now the failure says so, and replacing the server's copy is the way out: the unreadable object is kept.
void tst_Sync::unreadableServerVaultHasAWayOut() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device b(installation);
    QVERIFY(installation.ready && b.ready);
    QVERIFY(b.add(makeItem(QStringLiteral("b1"))) && b.add(makeItem(QStringLiteral("b2"))));
    // 200 items, so that the archive is larger than the 16 KiB taken from it. The check on its
    // size keeps the cut a real one if items or compression ever change.
    QList<HiveOrviItem> many;
    for (int i = 0; i < 200; ++i) {
        many << makeItem(QStringLiteral("s%1").arg(i));
    }
    const QByteArray whole = archiveOf(installation.keyHex, many);
    QVERIFY(whole.size() > 16 * 1024);
    // A ZIP archive has its directory at the end, so with only the first part left no entry can be
    // looked up.
    const QByteArray partial = whole.left(16 * 1024);
    QMap<QString, QString> userMetadata;
    // The metadata is valid, so the failure can come only from the archive.
    userMetadata.insert(QStringLiteral("client"), metadataText());
    QVERIFY_OK(await(bucket.client->putObject(b.s3->vaultPath(), partial, userMetadata)));

    auto synced = b.sync();
    QVERIFY(!synced.ok());
    // The failure is recognised by its error text, and explain() turns the same text into the
    // sentence for the user. Changing the wording in one place can therefore break both.
    QVERIFY2(S3Sync::isUnreadableServerVault(synced.error()), qPrintable(synced.error()));
    QVERIFY2(b.s3->explain(synced.error()).sentence.contains(QStringLiteral("replace it")),
             qPrintable(b.s3->explain(synced.error()).sentence));
    // The failed sync by itself changes nothing on the server. Replacing the object is a separate
    // call that somebody has to ask for.
    QCOMPARE(bucket.get(b.s3->vaultPath()), partial);

    // replaceServerVault() is called on the sync object directly, so the device has to be made the
    // active one first.
    QVERIFY(b.activate());
    auto replaced = await(b.s3sync->replaceServerVault());
    QVERIFY_OK(replaced);
    QVERIFY(replaced.value());
    QVERIFY(b.s3sync->inSync() && !b.s3sync->syncing());
    // Just b's own items: this path does not merge, as there is nothing readable to merge with.
    QCOMPARE(titlesOf(*itemsInArchive(bucket.get(b.s3->vaultPath()), installation.keyHex)), (QStringList{"b1", "b2"}));
    const QStringList kept = bucket.keys(b.s3->backupsPath() + QLatin1Char('/'));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(bucket.get(kept.first()), partial);
    auto versions = await(b.versions->vaultVersions());
    QVERIFY_OK(versions);
    // The unreadable object is listed among the versions too, so it does not vanish from sight
    // after the replacement.
    QCOMPARE(versions.value().size(), 1);

    // The way out ends in the normal state: the next change goes through an ordinary sync.
    QVERIFY(b.add(makeItem(QStringLiteral("b3"))));
    QVERIFY_OK(b.sync());
    QCOMPARE(titlesOf(*itemsInArchive(bucket.get(b.s3->vaultPath()), installation.keyHex)),
             (QStringList{"b1", "b2", "b3"}));
}

void tst_Sync::anotherDeviceUploadingMidwayLosesNothing_data() {
    QTest::addColumn<QString>("conditions");
    QTest::addRow("the server refuses the stale upload") << "1";
    // Amazon S3 answers a condition on an object that does not exist with 404, which still means it evaluates it.
    QTest::addRow("the server refuses the stale upload, 404 for a missing object") << "404";
    // An empty text leaves the proxy without its switch. The server will then accept a stale
    // upload, so the device itself has to notice that the vault has changed.
    QTest::addRow("the server ignores conditions") << QString();
}

// Another device uploads between this one's download and its upload: the upload must not put the vault it merged
// over the other device's, whose items would then be missing on the server until a later sync repaired it.
void tst_Sync::anotherDeviceUploadingMidwayLosesNothing() {
    REQUIRE_SERVER();
    QFETCH(QString, conditions);
    QList<std::pair<QString, QString>> switches;
    if (!conditions.isEmpty()) {
        switches.append({QStringLiteral("SIGV4_PROXY_CONDITIONAL"), conditions});
    }
    SigningProxy proxy(0, switches);
    QVERIFY(proxy.started());
    Installation installation(proxy.endpoint(), SigningProxy::kSecret);
    // Goes straight to the server and past the proxy, so the other device's uploads are not
    // subject to the conditions under test.
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync());
    const QString vaultKey = a.s3->vaultPath();

    // Rounds of: a adds an item, and while a syncs it, the other device uploads the server's items and one of its own.
    QStringList expected{QStringLiteral("a1")};
    // Three rounds, because each starts from the vault the previous one merged. After round 1 the
    // server must hold a1, a2 and x1, after round 3 a1 to a4 and x1 to x3.
    for (int round = 1; round <= 3; ++round) {
        const QString mine = QStringLiteral("a%1").arg(round + 1);
        const QString theirs = QStringLiteral("x%1").arg(round);
        QVERIFY(a.add(makeItem(mine)));
        expected << mine << theirs;
        bool uploaded = false;
        // Connected anew in each round, because the lambda refers to variables of that round.
        const QMetaObject::Connection hook =
            QObject::connect(a.s3sync.get(), &S3Sync::progressValueChanged, a.s3.get(), [&] {
                // 0.5 comes after the merge and before the upload, which is the gap the other
                // device has to hit. A sync that finds the vault changed and merges again may
                // report 0.5 once more; the flag keeps the other device from uploading a second
                // time.
                if (uploaded || !qFuzzyCompare(a.s3sync->progressValue(), 0.5)) {
                    return;
                }
                uploaded = true;
                // Built on what the server holds at this moment, so the other device's archive has
                // the earlier items but lacks the one a is about to upload. Putting either archive
                // over the other would lose an item.
                const auto server = itemsInArchive(bucket.get(vaultKey), installation.keyHex);
                // Inside the lambda a failed QVERIFY returns from the lambda only. The test is
                // marked as failed, but the sync goes on.
                QVERIFY(server.has_value());
                QList<HiveOrviItem> items;
                for (const ItemPtr& item : *server) {
                    items << *item;
                }
                items << makeItem(theirs);
                QMap<QString, QString> userMetadata;
                userMetadata.insert(QStringLiteral("client"), metadataText());
                QVERIFY(await(bucket.client->putObject(vaultKey, archiveOf(installation.keyHex, items), userMetadata))
                            .ok());
            });
        auto synced = a.sync();
        // Has to happen before the round ends, or the next sync would run the lambda on variables
        // that no longer exist.
        QObject::disconnect(hook);
        QVERIFY(uploaded);
        QVERIFY_OK(synced);
        QStringList server = titlesOf(*itemsInArchive(bucket.get(vaultKey), installation.keyHex));
        QStringList local = a.titles();
        server.sort();
        local.sort();
        expected.sort();
        QCOMPARE(server, expected);
        QCOMPARE(local, expected);
    }
    // Uploads that were turned away or overtaken have been cleared up as well, not just the ones
    // that went into place.
    QCOMPARE(bucket.keys(a.s3->rootPath() + QStringLiteral("Uploads/")), QStringList());
}

// A copy of the vault object that the storage refuses stops the upload: the user hears of it and decides.
void tst_Sync::refusedBackupCopyStopsTheUpload() {
    REQUIRE_SERVER();
    // Only copies whose target lies in the backups folder are refused, so the rest of the sync
    // works and the failure can be traced to this one step.
    SigningProxy proxy(0, {{QStringLiteral("SIGV4_PROXY_REFUSE_COPY_TO"), QStringLiteral("/Backups/")}});
    QVERIFY(proxy.started());
    Installation installation(proxy.endpoint(), SigningProxy::kSecret);
    Bucket bucket(m_endpoint);
    Device a(installation);
    QVERIFY(installation.ready && a.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync()); // nothing on the server yet, so nothing to keep
    auto before = await(bucket.client->statObject(a.s3->vaultPath()));
    QVERIFY_OK(before);

    QVERIFY(a.add(makeItem(QStringLiteral("a2"))));
    auto refused = a.sync();
    QVERIFY(!refused.ok());
    // Recognisable as a backup failure, so a caller can offer to go on without the copy, and yet
    // with the storage's own reason still in the text.
    QVERIFY2(S3Sync::isBackupFailure(refused.error()), qPrintable(refused.error()));
    QVERIFY2(refused.error().contains(QStringLiteral("AccessDenied")), qPrintable(refused.error()));
    auto after = await(bucket.client->statObject(a.s3->vaultPath()));
    QVERIFY_OK(after);
    QCOMPARE(after.value().etag, before.value().etag);
    QVERIFY(!a.s3sync->syncing());

    QVERIFY(a.activate());
    // The proxy goes on refusing, so this sync can succeed only by leaving the copy out
    // altogether. That the backups folder stays empty confirms it.
    auto agreed = await(a.s3sync->sync(S3Sync::Backup::waived));
    QVERIFY_OK(agreed);
    QVERIFY(agreed.value());
    QCOMPARE(titlesOf(*itemsInArchive(bucket.get(a.s3->vaultPath()), installation.keyHex)), (QStringList{"a1", "a2"}));
    QVERIFY(bucket.keys(a.s3->backupsPath() + QLatin1Char('/')).isEmpty());
}

// An item that goes while the sync runs (deleted in between, or lost by any fault) keeps the upload back.
void tst_Sync::uploadLackingALocalItemIsRefused() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    Device b(installation);
    QVERIFY(installation.ready && a.ready && b.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync());
    auto before = await(bucket.client->statObject(a.s3->vaultPath()));
    QVERIFY_OK(before);
    QVERIFY(b.add(makeItem(QStringLiteral("b1"))) && b.add(makeItem(QStringLiteral("b2"))));

    // At 0.5 the merge has been written and the box holds a1, b1 and b2, the server's item first.
    // The last one, b2, is deleted before the archive is made, and a1 and b1 are what the final
    // check finds.
    QObject::connect(b.s3sync.get(), &S3Sync::progressValueChanged, b.s3.get(), [&b] {
        if (qFuzzyCompare(b.s3sync->progressValue(), 0.5)) {
            const ItemPtr first = HiveManager::items()->values().back();
            (void)HiveManager::items()->deleteKey(*first->key);
        }
    });
    auto synced = b.sync();
    QVERIFY(!synced.ok());
    // The sync compares what it is about to upload with what the device had. It cannot tell a
    // deletion from a loss at this point, so it refuses in both cases.
    QVERIFY2(synced.error().startsWith(QStringLiteral("Upload refused")), qPrintable(synced.error()));
    QVERIFY(!b.s3sync->syncing());
    auto after = await(bucket.client->statObject(a.s3->vaultPath()));
    QVERIFY_OK(after);
    // The refusal comes before the vault object is touched.
    QCOMPARE(after.value().etag, before.value().etag);
    QCOMPARE(b.titles(), (QStringList{"a1", "b1"}));
}

// The server's box is read and the merge planned on workers while the user goes on saving: whatever was saved
// meanwhile is in the box and in the upload afterwards, never overwritten by a plan made from an older box.
void tst_Sync::editsDuringTheMergeSurvive() {
    REQUIRE_SERVER();
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device a(installation);
    Device b(installation);
    QVERIFY(installation.ready && a.ready && b.ready);
    // Enough server items that the merge takes the workers a good number of turns of the event loop.
    QVERIFY(a.activate());
    // Written with putMany in one go, under consecutive keys, instead of by 3000 separate saves.
    std::vector<std::pair<BoxKey, HiveOrviItem>> many;
    for (int i = 0; i < 3000; ++i) {
        many.emplace_back(BoxKey(quint32(i)), makeItem(QStringLiteral("a%1").arg(i)));
    }
    QVERIFY(HiveManager::items()->putMany(std::move(many)).ok());
    QVERIFY_OK(a.sync());
    QVERIFY(b.add(makeItem(QStringLiteral("b1"))));
    QVERIFY(b.activate());

    // A user saving an item on every turn of the event loop from the download until the merge's writes.
    int edits = 0;
    QTimer typing;
    // An interval of 0 fires on each turn of the event loop, so the edits fall between the steps
    // of the merge wherever the sync waits for a worker.
    typing.setInterval(0);
    QObject::connect(&typing, &QTimer::timeout, &typing, [&edits] {
        for (const ItemPtr& item : HiveManager::items()->values()) {
            // The item is looked up afresh for each edit. No title of the other device begins with
            // b1, so the prefix finds this item whatever number its last edit carried.
            if (item->title.startsWith(QLatin1String("b1"))) {
                HiveOrviItem edited = *item;
                edited.title = QStringLiteral("b1 edit %1").arg(++edits);
                // One second later with each edit, so a later edit is newer by its time as well as
                // by its number.
                edited.metadata.updatedTime = kMorning.addSecs(edits);
                QVERIFY(HiveManager::items()->save(edited).ok());
                return;
            }
        }
    });
    // The typing begins at 0.3, after the download, and stops at 0.4, just before the merge's
    // writes. The last edit is therefore one that a plan made at the beginning could not have
    // known.
    QObject::connect(b.s3sync.get(), &S3Sync::progressValueChanged, &typing, [&b, &typing] {
        if (qFuzzyCompare(b.s3sync->progressValue(), 0.3)) {
            typing.start();
        } else if (qFuzzyCompare(b.s3sync->progressValue(), 0.4)) {
            typing.stop();
        }
    });
    auto synced = b.sync();
    QVERIFY_OK(synced);
    // If the merge finished without a turn of the event loop, there would be no edits and the
    // checks below would prove nothing.
    QVERIFY(edits > 0);
    const QString lastEdit = QStringLiteral("b1 edit %1").arg(edits);
    for (const QStringList& titles :
         {b.titles(), titlesOf(*itemsInArchive(bucket.get(b.s3->vaultPath()), installation.keyHex))}) {
        // 3000 items of a and one of b. Had an edit been taken for a new item, there would be
        // more. The edited item comes last because the server's items go first.
        QCOMPARE(titles.size(), 3001);
        QCOMPARE(titles.last(), lastEdit);
    }
}

void tst_Sync::thrownErrorsEndTheSync_data() {
    QTest::addColumn<double>("throwAt");
    QTest::addRow("thrown before the download") << 0.2;
    QTest::addRow("thrown while the box is not watched") << 0.4;
}

// An exception is no way around the clean-up: syncing ends and the box is watched again.
void tst_Sync::thrownErrorsEndTheSync() {
    REQUIRE_SERVER();
    QFETCH(double, throwAt);
    Installation installation(m_endpoint);
    Device a(installation);
    Device b(installation);
    QVERIFY(installation.ready && a.ready && b.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync());
    QVERIFY(b.add(makeItem(QStringLiteral("b1"))));

    // The exception leaves the slot, passes through the emission and so arises within the sync's
    // own code, at the step that reported the value.
    QObject::connect(b.s3sync.get(), &S3Sync::progressValueChanged, b.s3.get(), [&b, throwAt] {
        if (qFuzzyCompare(b.s3sync->progressValue(), throwAt)) {
            throw std::runtime_error("interrupted");
        }
    });
    QVERIFY(b.activate());
    // Goes through the helper and calls sync() on the sync object directly, since a task that
    // throws would never let waitFor return.
    QVERIFY(QCoro::waitFor(throwsRuntimeError(b.s3sync->sync())));
    QVERIFY(!b.s3sync->syncing());
    // Both steps lie before the merge's writes, so a1 has not reached the box.
    QCOMPARE(b.titles(), QStringList{"b1"});
    const int events = installation.listener->events;
    QVERIFY(b.add(makeItem(QStringLiteral("after"))));
    // Exactly one more event for one add. None would mean the box is no longer watched, two that
    // it is watched twice.
    QCOMPARE(installation.listener->events, events + 1);
}

void tst_Sync::badServerVaultsChangeNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");

    QTest::addRow("not a ZIP archive") << "not a zip"
                                       << "Not a zip archive";
    QTest::addRow("archive without an item box") << "no box"
                                                 << "holds no vault box";
    // A wrong key and damaged bytes end in the same checksum error, so the two rows expect the
    // same words.
    QTest::addRow("box under another key") << "other key"
                                           << "cannot be read: Wrong checksum";
    QTest::addRow("damaged box") << "damaged"
                                 << "cannot be read: Wrong checksum";
    QTest::addRow("box name reaching outside the folder") << "unsafe name"
                                                          << "unsafe entry name";
    // The two entries lie in different folders of the archive but have the same file name, and
    // unpacked they would share one path.
    QTest::addRow("two item boxes") << "two boxes"
                                    << "which would be one file";
    // About 300 KB that would inflate to 300 MiB, past the bound of what an archive may unpack to.
    QTest::addRow("zip bomb") << "bomb"
                              << "more than 268435456 bytes once unpacked";
    // Here the size the archive declares is small, so adding up the declared sizes is not enough:
    // the limit must also hold while the data is being unpacked.
    QTest::addRow("zip bomb understating its size") << "understated bomb"
                                                    << "more than 268435456 bytes once unpacked";
    QTest::addRow("client metadata missing") << "no metadata"
                                             << "no readable \"client\" metadata";
}

// Whatever the server holds, the local vault keeps every item, the failure is reported, nothing is uploaded, and
// the device is left as before: not syncing, not in sync, its box watched again, no server box left in temp.
void tst_Sync::badServerVaultsChangeNothing() {
    REQUIRE_SERVER();
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    Installation installation(m_endpoint);
    Bucket bucket(m_endpoint);
    Device b(installation);
    QVERIFY(installation.ready && b.ready);
    QVERIFY(b.add(makeItem(QStringLiteral("b1"))) && b.add(makeItem(QStringLiteral("b2"))));
    const QStringList before = b.titles();

    const QList<HiveOrviItem> serverItems{makeItem(QStringLiteral("s1")), makeItem(QStringLiteral("s2")),
                                          makeItem(QStringLiteral("s3"))};
    QByteArray object;
    QString metadata = metadataText();
    if (kind == QLatin1String("not a zip")) {
        object = "these bytes are no archive";
    } else if (kind == QLatin1String("no box")) {
        object = HostileArchive::bytes({{"hive/notes.txt", "nothing here"}});
    } else if (kind == QLatin1String("other key")) {
        object = archiveOf(randomKeyHex(), serverItems);
    } else if (kind == QLatin1String("damaged")) {
        object = archiveOf(installation.keyHex, serverItems, 7);
    } else if (kind.endsWith(QLatin1String("bomb"))) {
        // 300 << 20 is 314572800 bytes, which is above the limit of 268435456. The understated
        // variant declares 4096 bytes instead, far below it.
        object = HostileArchive::bomb("hive/items.hive", zip_uint64_t(300) << 20,
                                      kind.startsWith(QLatin1String("understated")) ? 4096 : -1);
        // The object itself stays under 1 MiB, so a large growth in memory could come only from
        // unpacking it.
        QVERIFY(object.size() < (1 << 20));
    } else {
        const QByteArray archive = archiveOf(installation.keyHex, serverItems);
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("a.orvi"));
        QVERIFY(writeFile(path, archive));
        auto read = OrviManager::readArchive(path);
        QVERIFY_OK(read);
        // The remaining kinds start from a box that can be read. Only the entry name, the number
        // of entries or the metadata is wrong, so the failure cannot come from the box.
        const QByteArray box = read.value().entries.first().content;
        if (kind == QLatin1String("unsafe name")) {
            object = HostileArchive::bytes({{"../items.hive", box}});
        } else if (kind == QLatin1String("two boxes")) {
            object = HostileArchive::bytes({{"hive/items.hive", box}, {"old/items.hive", box}});
        } else {
            object = archive;
            metadata = QStringLiteral("written by another program");
        }
    }
    const QString vaultKey = b.s3->vaultPath();
    QMap<QString, QString> userMetadata;
    userMetadata.insert(QStringLiteral("client"), metadata);
    auto put = await(bucket.client->putObject(vaultKey, object, userMetadata));
    QVERIFY_OK(put);

    // Unpacking a bomb in memory would take about 300 MiB, well over the 64 MiB allowed below. The
    // reading has to be taken here, after the archives were built, so that their own cost is not
    // counted.
    const long peakBefore = peakResidentKiB();
    auto synced = b.sync();
    QVERIFY(!synced.ok());
    QVERIFY2(synced.error().contains(failure), qPrintable(synced.error()));
    // The archive was never held whole in memory: the refusal came while it was planned or streamed to disk.
    QVERIFY2(peakResidentKiB() - peakBefore < 64 * 1024,
             qPrintable(QStringLiteral("peak resident size grew by %1 KiB").arg(peakResidentKiB() - peakBefore)));
    QCOMPARE(b.titles(), before);
    QVERIFY(!b.s3sync->syncing());
    // Not in sync means that upSync() stays refused, so the bad object cannot be replaced by an
    // upload that skips the merge.
    QVERIFY(!b.s3sync->inSync());
    auto stat = await(bucket.client->statObject(vaultKey));
    QVERIFY_OK(stat);
    // The put returned the object's ETag; finding the same one now shows that the object has not
    // been replaced.
    QCOMPARE(stat.value().etag, put.value());
    QVERIFY(bucket.keys(b.s3->backupsPath() + QLatin1Char('/')).isEmpty());
    QVERIFY(!QFile::exists(OrviPaths::temp() + QStringLiteral("/temp_items.hive")));
    // Nothing may turn up in the main folder either, where an entry name that climbs out of its
    // folder could have put it.
    QVERIFY(!QFile::exists(OrviPaths::main() + QStringLiteral("/items.hive")));

    const int events = installation.listener->events;
    QVERIFY(b.add(makeItem(QStringLiteral("after"))));
    QCOMPARE(installation.listener->events, events + 1);
}

void tst_Sync::serverStoppedDuringSync_data() {
    QTest::addColumn<double>("stopAt");
    QTest::addColumn<QStringList>("titles");

    QTest::addRow("stopped before the sync") << 0.0 << QStringList{"b1"};
    QTest::addRow("stopped after the stat") << 0.2 << QStringList{"b1"};
    // At 0.7 the merge has already been written, so a1 is in the box although the sync fails: a
    // failed upload does not undo what was merged. The two rows before it stop ahead of the
    // download and leave b as it was.
    QTest::addRow("stopped before the upload") << 0.7 << QStringList{"a1", "b1"};
}

void tst_Sync::serverStoppedDuringSync() {
    REQUIRE_SERVER();
    QFETCH(double, stopAt);
    QFETCH(QStringList, titles);
    // A server of its own, because it is stopped halfway and the shared one is still needed by
    // other tests.
    OwnServer server;
    QVERIFY(server.started());
    Installation installation(server.endpoint());
    Device a(installation);
    Device b(installation);
    QVERIFY(installation.ready && a.ready && b.ready);
    QVERIFY(a.add(makeItem(QStringLiteral("a1"))));
    QVERIFY_OK(a.sync());
    QVERIFY(b.add(makeItem(QStringLiteral("b1"))));

    // The sync reports no progress of 0, so the slot below could not catch this row. The server is
    // stopped by hand, after a's vault has gone up.
    if (stopAt == 0.0) {
        server.stop();
    }
    QObject::connect(b.s3sync.get(), &S3Sync::progressValueChanged, b.s3.get(), [&server, &b, stopAt] {
        if (qFuzzyCompare(b.s3sync->progressValue(), stopAt)) {
            server.stop();
        }
    });
    auto synced = b.sync();
    QVERIFY(!synced.ok());
    QVERIFY2(synced.error().contains(QStringLiteral("connection refused")), qPrintable(synced.error()));
    QCOMPARE(b.titles(), titles);
    QVERIFY(!b.s3sync->syncing());
    const int events = installation.listener->events;
    QVERIFY(b.add(makeItem(QStringLiteral("after"))));
    QCOMPARE(installation.listener->events, events + 1);
}

void tst_Sync::serverFaultsChangeNothing_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("titles");

    // The last column tells how far the sync came. Where the stat or the download fails, the box
    // still holds just b1 and b2. Where the upload fails, s1 has been merged and stands before
    // them.
    QTest::addRow("500 on the stat") << "stat"
                                     << "HTTP 500" << QStringList{"b1", "b2"};
    QTest::addRow("500 on the download") << "get"
                                         << "InternalError" << QStringList{"b1", "b2"};
    // A regular expression with two alternatives, as the missing half may be noticed as a closed
    // connection or as a body that ended early.
    QTest::addRow("download cut short") << "truncated"
                                        << "closed the connection|body ended" << QStringList{"b1", "b2"};
    QTest::addRow("500 on the upload") << "put"
                                       << "InternalError" << QStringList{"s1", "b1", "b2"};
    QTest::addRow("upload stored short") << "short"
                                         << "arrived incomplete" << QStringList{"s1", "b1", "b2"};
    QTest::addRow("upload stored damaged") << "damaged"
                                           << "arrived damaged" << QStringList{"s1", "b1", "b2"};
    QTest::addRow("server gone") << "gone"
                                 << "connection refused" << QStringList{"b1", "b2"};
    // One byte every 100 ms: never silent for the time-out, and never done.
    QTest::addRow("download trickles") << "drip"
                                       << "get .*: too slow: " << QStringList{"b1", "b2"};
    // Only a 404 means there is no vault yet, and only once the listing agrees: the server's vault is never replaced
    // by this device's without a merge on the strength of an error's words.
    QTest::addRow("503 Not Found on the stat") << "stat 503"
                                               << "Not Found \\(HTTP 503\\)" << QStringList{"b1", "b2"};
    QTest::addRow("404 on the stat, yet listed") << "stat 404 listed"
                                                 << "yet lists it" << QStringList{"b1", "b2"};
    QTest::addRow("404 on the stat, listing fails")
        << "stat 404 unlisted"
        << "the listing that would confirm it failed.*InternalError" << QStringList{"b1", "b2"};
}

void tst_Sync::serverFaultsChangeNothing() {
    QFETCH(QString, fault);
    QFETCH(QString, failure);
    QFETCH(QStringList, titles);
    HttpStandIn standIn;
    Installation installation(standIn.endpoint());
    Device b(installation);
    QVERIFY(installation.ready && b.ready);
    QVERIFY(b.add(makeItem(QStringLiteral("b1"))) && b.add(makeItem(QStringLiteral("b2"))));
    const QSet<QString> local = identifiersOf(b.items());
    const QByteArray archive = archiveOf(installation.keyHex, {makeItem(QStringLiteral("s1"))});
    const QByteArray vaultTarget = ("/" + kBucket + "/" + b.s3->vaultPath()).toLatin1();
    const QByteArray listTarget = ("/" + kBucket + "?").toLatin1();

    // Keeps each uploaded body under its target, so that the HEAD request that follows can answer
    // with a size and a checksum that fit.
    QHash<QByteArray, QByteArray> uploads;
    // The first branch that matches answers, so their order is part of the script: the general
    // listing comes before the one that names the vault, and plain uploads are told from copies
    // before either reaches a later PUT branch.
    standIn.respond = [&](const HttpStandIn::Request& request) -> QByteArray {
        const bool vault = request.target == vaultTarget;
        const bool upload = request.target.contains("/Uploads/");
        // The listing that must confirm a vault is absent is the one the 404 rows are about; any other listing
        // (the backups, the uploads left behind) finds nothing.
        if (request.method == "GET" && request.target.contains("list-type=2") &&
            !fault.startsWith(QLatin1String("stat 404"))) {
            return httpAnswer(200, "OK", "<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>");
        }
        if (request.method == "HEAD" && upload && uploads.contains(request.target)) {
            const QByteArray body = uploads.value(request.target);
            // The sync asks for the stored upload before it puts it into place. The damaged row
            // reports a checksum that is not the body's, the short row a size 100 bytes too small,
            // so that 5000 bytes would be reported as 4900. In other rows both are true.
            const QByteArray md5 = fault == QLatin1String("damaged")
                                       ? QByteArray(32, 'f')
                                       : QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
            return httpAnswer(200, "OK", {}, {"ETag: \"" + md5 + "\""},
                              fault == QLatin1String("short") ? body.size() - 100 : body.size());
        }
        if (request.method == "DELETE") {
            return httpAnswer(204, "No Content");
        }
        // A copy is a PUT as well; the x-amz-copy-source header tells the two apart.
        if (request.method == "PUT" && upload && !request.headers.contains("x-amz-copy-source")) {
            if (fault == QLatin1String("put")) {
                return internalError();
            }
            uploads.insert(request.target, request.body);
            // The checksum is right even in the damaged row. The damage thus shows only when the
            // stored object is asked for, and a sync that trusted this answer alone would miss it.
            return httpAnswer(
                200, "OK", {},
                {"ETag: \"" + QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex() + "\""});
        }
        if (request.method == "HEAD" && vault) {
            if (fault == QLatin1String("stat")) {
                return httpAnswer(500, "Internal Server Error");
            }
            if (fault == QLatin1String("stat 503")) {
                // The reason phrase says Not Found but the status is 503: a sync that went by the
                // words would take the vault for absent.
                return httpAnswer(503, "Not Found");
            }
            if (fault.startsWith(QLatin1String("stat 404"))) {
                return httpAnswer(404, "Not Found");
            }
            // The size is that of the archive served below, so stat and download agree unless the
            // row's fault lies there.
            return httpAnswer(200, "OK", {}, {"ETag: \"1\"", "x-amz-meta-client: " + metadataText().toLatin1()},
                              archive.size());
        }
        if (request.method == "GET" && vault) {
            if (fault == QLatin1String("get")) {
                return internalError();
            }
            if (fault == QLatin1String("truncated")) {
                // Half of the bytes under a length that promises the whole.
                return httpAnswer(200, "OK", archive.left(archive.size() / 2), {}, archive.size());
            }
            return httpAnswer(200, "OK", archive);
        }
        // Just the rows about a 404 get this far. The listing names the vault that the stat has
        // denied, or fails, and in both cases the sync must not conclude that there is no vault.
        if (request.method == "GET" && request.target.startsWith(listTarget)) {
            if (fault == QLatin1String("stat 404 unlisted")) {
                return internalError();
            }
            return httpAnswer(200, "OK",
                              "<ListBucketResult><Name>" + kBucket.toLatin1() + "</Name><Contents><Key>" +
                                  b.s3->vaultPath().toLatin1() +
                                  "</Key><LastModified>2026-01-02T03:04:05.000Z</LastModified><ETag>&quot;1&quot;"
                                  "</ETag><Size>1</Size></Contents><IsTruncated>false</IsTruncated>"
                                  "</ListBucketResult>");
        }
        // Answers both kinds of copy, the one that keeps the old vault and the one that moves an
        // upload into place.
        if (request.method == "PUT" && request.headers.contains("x-amz-copy-source")) {
            return httpAnswer(200, "OK",
                              "<CopyObjectResult><LastModified>2026-01-02T03:04:05.000Z</LastModified>"
                              "<ETag>&quot;2&quot;</ETag></CopyObjectResult>");
        }
        // A direct upload to the vault's place is accepted outside the put row, so a sync that
        // tried one would not stop here but be caught by the check on the recorded requests.
        if (request.method == "PUT" && vault) {
            return fault == QLatin1String("put") ? internalError() : httpAnswer(200, "OK", {}, {"ETag: \"3\""});
        }
        return httpAnswer(404, "Not Found");
    };
    // Stopped only now, because the installation was set up with its endpoint.
    if (fault == QLatin1String("gone")) {
        standIn.stop();
    }
    if (fault == QLatin1String("drip")) {
        standIn.drip = std::chrono::milliseconds(100);
        TransferLimits limits;
        // One byte every 100 ms is 10 bytes a second, a tenth of the minimum set here. The short
        // window of 500 ms lets the sync find that out quickly instead of waiting for the whole
        // archive to trickle in.
        limits.minBytesPerSecond = 100;
        limits.window = std::chrono::milliseconds(500);
        b.s3->setTransferLimits(limits);
    }

    auto synced = b.sync();
    QVERIFY(!synced.ok());
    QVERIFY2(synced.error().contains(QRegularExpression(failure)), qPrintable(synced.error()));
    QCOMPARE(b.titles(), titles);
    QVERIFY(!b.s3sync->syncing());
    // Any upload that was tried carried every item the device had, went under a key of its own, never straight into
    // the vault object's place, and was removed again; the vault object was only replaced after it was fetched.
    QSet<QByteArray> removed;
    // A DELETE comes after the PUT it clears up, so the removed targets are gathered in a pass of
    // their own before the uploads are checked.
    for (const HttpStandIn::Request& request : standIn.requests) {
        if (request.method == "DELETE") {
            removed.insert(request.target);
        }
    }
    bool fetched = false;
    for (const HttpStandIn::Request& request : standIn.requests) {
        // The requests are gone through in the order they arrived, so at a PUT this tells whether
        // the vault had been asked for before it.
        fetched = fetched || (request.method == "GET" && request.target == vaultTarget);
        const bool copy = request.headers.contains("x-amz-copy-source");
        QVERIFY(!(request.method == "PUT" && request.target == vaultTarget && !copy));
        if (request.method == "PUT" && request.target == vaultTarget) {
            QVERIFY2(fetched, "the server's vault was replaced without a merge");
        }
        if (request.method == "PUT" && request.target.contains("/Uploads/") && !copy) {
            auto uploaded = itemsInArchive(request.body, installation.keyHex);
            QVERIFY(uploaded);
            // Contains, not equals: after a merge the upload also carries s1.
            QVERIFY(identifiersOf(*uploaded).contains(local));
            // In the put row the server refused the body, so nothing was stored that would have to
            // be removed.
            QVERIFY(fault == QLatin1String("put") || removed.contains(request.target));
        }
    }
    const int events = installation.listener->events;
    QVERIFY(b.add(makeItem(QStringLiteral("after"))));
    QCOMPARE(installation.listener->events, events + 1);
}

void tst_Sync::cliSyncNeedsBothSettings_data() {
    QTest::addColumn<QString>("off");
    QTest::addRow("sync confirmed off") << "sync confirmed";
    QTest::addRow("sync off") << "sync";
}

void tst_Sync::cliSyncNeedsBothSettings() {
    QFETCH(QString, off);
    QTemporaryDir dir;
    // The other one of the two settings. Both are written explicitly, so the rows do not depend on
    // their defaults.
    const QString on = off == QLatin1String("sync") ? QStringLiteral("sync confirmed") : QStringLiteral("sync");
    QCOMPARE(cli(dir.path(), {}, {QStringLiteral("set"), on, QStringLiteral("true")}).exitCode, 0);
    QCOMPARE(cli(dir.path(), {}, {QStringLiteral("set"), off, QStringLiteral("false")}).exitCode, 0);
    const CliRun run = cli(dir.path(), {}, {QStringLiteral("sync")}, {kPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("set \"%1\" true").arg(off)), qPrintable(run.err));
    // The message must name just the setting that is off. The quotes make the texts distinct: set
    // "sync" true does not occur inside set "sync confirmed" true.
    QVERIFY2(!run.err.contains(QStringLiteral("set \"%1\" true").arg(on)), qPrintable(run.err));
}

void tst_Sync::cliTwoDevicesThroughTheServer() {
    REQUIRE_SERVER();
    QTemporaryDir a;
    QTemporaryDir b;
    QTemporaryDir config;
    const QString s3File = config.filePath(QStringLiteral("s3.json"));
    QVERIFY(writeFile(s3File, QStringLiteral(R"({"key":"S3RVER","secret":"S3RVER","bucket":"%1","endpoint":"%2"})")
                                  .arg(kBucket, m_endpoint)
                                  .toUtf8()));
    // One mnemonic for both folders, which gives them the same key and so the same vault on the
    // server.
    const CliRun mnemonic = cli(a.path(), s3File, {QStringLiteral("mnemonic")});
    QCOMPARE(mnemonic.exitCode, 0);
    const QString item = QStringLiteral(R"({"category":"password","title":"%1","fields":[]})");
    for (const QTemporaryDir* device : {&a, &b}) {
        QCOMPARE(cli(device->path(), s3File, {QStringLiteral("init")}, {mnemonic.out, kPassword}).exitCode, 0);
        // Only this setting is switched on. The sync also needs the one named sync, so the test
        // relies on that being on from the start.
        QCOMPARE(cli(device->path(), s3File,
                     {QStringLiteral("set"), QStringLiteral("sync confirmed"), QStringLiteral("true")})
                     .exitCode,
                 0);
        const QString title = device == &a ? QStringLiteral("from a") : QStringLiteral("from b");
        const CliRun added = cli(device->path(), s3File, {QStringLiteral("add")}, {kPassword, item.arg(title)});
        QVERIFY2(added.exitCode == 0, qPrintable(added.err));
    }

    // For the order a, b, a: the first run uploads its own item, the second merges its item with
    // that one and has 2, and the third fetches the item of b and has 2 as well.
    const QStringList expected{QStringLiteral("synced 1 items"), QStringLiteral("synced 2 items"),
                               QStringLiteral("synced 2 items")};
    const QList<const QTemporaryDir*> order{&a, &b, &a};
    for (int i = 0; i < order.size(); ++i) {
        const CliRun run = cli(order[i]->path(), s3File, {QStringLiteral("sync")}, {kPassword});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(expected[i]), qPrintable(run.out));
    }
    // Counts alone would not show which items arrived, so a's list is searched for both titles.
    const CliRun listed = cli(a.path(), s3File, {QStringLiteral("list")}, {kPassword});
    QCOMPARE(listed.exitCode, 0);
    QVERIFY2(listed.out.contains(QStringLiteral("from a")) && listed.out.contains(QStringLiteral("from b")),
             qPrintable(listed.out));
}

// A QCoreApplication without a GUI: the network and the timers get their event loop, and no
// display is needed.
QTEST_GUILESS_MAIN(tst_Sync)
#include "tst_sync.moc"
