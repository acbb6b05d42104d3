#include "AwaitTask.h"
#include "E2eHarness.h"
#include "NotificationListener.h"
#include "OwnS3Server.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "s3/S3Versions.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The vault's part of the local S3 server from the application: the time machine lists the versions the sync set
// aside and restores one so that the next sync keeps it (and a second device sees it); the files mode makes a
// folder, uploads, downloads and deletes, each posting its notification on the private bus.
class TestE2eS3Explorer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void timeMachineRestoresAnEarlierVersionAndBack();
    void timeMachineAsksBeforeTrashingMostOfTheVault();
    void filesRoundTrip();
    void backupThenServerGoneLeavesEverything();

private:
    void addNote(const QString& title);
    void cliSync();
    void openExplorer(const QString& type);
    QStringList titlesShown() const;
    // Titles and trash marks of the vault as a second device that syncs it sees them.
    QMap<QString, bool> secondDevice();
    void expectNotification(const QString& summary, const QString& body);
    QObject* dialogNamed(const QString& screenName, const QString& dialogName) const;
    int rowCount() const;
    // The restore reports "Vault Restored" before its own sync has taken the restored state to the bucket.
    bool waitRestoreSynced() const;

    std::unique_ptr<QTemporaryDir> m_config;
    QString m_phrase;
    E2eHarness m_app;
    NotificationListener m_notifications;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = E2eHarness::kVaultPassword;
} // namespace

void TestE2eS3Explorer::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY2(!qEnvironmentVariableIsEmpty("ORVI_TEST_S3_ENDPOINT"), "run through CTest: it starts the S3 server");
    QVERIFY2(m_notifications.listen(), "no private session bus: run under dbus-run-session");
}

void TestE2eS3Explorer::init() {
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    QVERIFY(E2eHarness::useS3(m_config->path()));
    m_phrase = E2eHarness::newPhrase();
    QVERIFY(m_app.prepareVault(
        {{QStringLiteral("sync confirmed"), QStringLiteral("true")}, {QStringLiteral("sync"), QStringLiteral("true")}},
        {}, m_phrase));
}

void TestE2eS3Explorer::cleanup() {
    m_app.stop();
    Globals::timeLockEnabled = true;
    qunsetenv("ORVI_S3_CONFIG");
}

void TestE2eS3Explorer::addNote(const QString& title) {
    const QString item = QStringLiteral(R"({"category":"note","title":"%1","fields":[]})").arg(title);
    QVERIFY(E2eHarness::runCli(m_app.dataDir(), {QStringLiteral("add")},
                               kPassword + QLatin1Char('\n') + item + QLatin1Char('\n')));
}

void TestE2eS3Explorer::cliSync() {
    QVERIFY(E2eHarness::runCli(m_app.dataDir(), {QStringLiteral("sync")}, kPassword + QLatin1Char('\n')));
}

void TestE2eS3Explorer::openExplorer(const QString& type) {
    Router::instance().toNamed(QStringLiteral("/s3_explorer"), {{QStringLiteral("type"), type}});
    QVERIFY(m_app.waitRoute(QStringLiteral("/s3_explorer")));
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRefreshButton")));
}

QStringList TestE2eS3Explorer::titlesShown() const {
    QStringList titles;
    for (QQuickItem* item : itemsUnder(m_app.window()->contentItem())) {
        if (item->isVisible() && item->objectName().startsWith(QStringLiteral("itemTile_"))) {
            titles << item->property("title").toString();
        }
    }
    titles.sort();
    return titles;
}

QMap<QString, bool> TestE2eS3Explorer::secondDevice() {
    QTemporaryDir device;
    QMap<QString, bool> seen;
    if (!E2eHarness::runCli(device.path(), {QStringLiteral("import"), QStringLiteral("--cloud")},
                            m_phrase + QLatin1Char('\n') + kPassword + QLatin1Char('\n'))) {
        return seen;
    }
    QString listed;
    if (!E2eHarness::runCli(device.path(), {QStringLiteral("list")}, kPassword + QLatin1Char('\n'), &listed)) {
        return seen;
    }
    for (const QString& line : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject item = QJsonDocument::fromJson(line.toUtf8()).object();
        seen.insert(item.value(QStringLiteral("title")).toString(), item.value(QStringLiteral("trashed")).toBool());
    }
    return seen;
}

void TestE2eS3Explorer::expectNotification(const QString& summary, const QString& body) {
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const auto& received = m_notifications.received();
                     return std::any_of(received.begin(), received.end(),
                                        [&](const auto& n) { return n.summary == summary && n.body == body; });
                 },
                 kTimeoutMs),
             qPrintable(summary + QStringLiteral(": ") + body));
}

QObject* TestE2eS3Explorer::dialogNamed(const QString& screenName, const QString& dialogName) const {
    QQuickItem* screen = m_app.find(screenName);
    return screen ? screen->findChild<QObject*>(dialogName) : nullptr;
}

void TestE2eS3Explorer::timeMachineRestoresAnEarlierVersionAndBack() {
    addNote(QStringLiteral("Alpha"));
    cliSync();
    addNote(QStringLiteral("Beta"));
    // The second upload sets the first version aside.
    cliSync();

    m_app.start();
    m_app.unlockToMain(kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(titlesShown(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}),
                              kTimeoutMs);

    openExplorer(QStringLiteral("time_machine"));
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    QVERIFY(!m_app.find(QStringLiteral("explorerUploadButton")));
    QVERIFY(!m_app.find(QStringLiteral("explorerNewFolderButton")));
    m_app.shot(QStringLiteral("80-time-machine"));
    // Newest first: the second sync set the version it replaced aside, the vault of the first sync, before Beta. The
    // unlock's own sync changed nothing on the server, so it kept nothing.
    int rows = 0;
    while (m_app.find(QStringLiteral("explorerRow_%1").arg(rows))) {
        ++rows;
    }
    QCOMPARE(rows, 1);
    const QString oldest = QStringLiteral("explorerRow_%1").arg(rows - 1);
    QVERIFY(m_app.waitStill(oldest));
    m_app.click(oldest);
    QVERIFY(m_app.waitStill(QStringLiteral("restoreProceedButton")));
    m_app.shot(QStringLiteral("81-time-machine-restore"));
    m_app.click(QStringLiteral("restoreProceedButton"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto& received = m_notifications.received();
            return !received.empty() && received.back().summary == QStringLiteral("Vault Restored");
        },
        kTimeoutMs));
    QVERIFY(waitRestoreSynced());
    // Restored, then synced: the list shows the earlier state, and the item it lacked sits in the trash.
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    m_app.backToMain();
    QTRY_COMPARE_WITH_TIMEOUT(titlesShown(), QStringList{QStringLiteral("Alpha")}, kTimeoutMs);
    const QMap<QString, bool> after = secondDevice();
    QCOMPARE(after.value(QStringLiteral("Alpha"), true), false);
    QCOMPARE(after.value(QStringLiteral("Beta"), false), true);

    // The restore's own sync set the newer version aside: restoring it brings Beta back.
    openExplorer(QStringLiteral("time_machine"));
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    m_app.click(QStringLiteral("explorerRow_0"));
    m_app.click(QStringLiteral("restoreProceedButton"));
    QVERIFY(m_app.waitGone(QStringLiteral("restoreProceedButton")));
    QVERIFY(waitRestoreSynced());
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    m_app.backToMain();
    QTRY_COMPARE_WITH_TIMEOUT(titlesShown(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}),
                              kTimeoutMs);
    const QMap<QString, bool> back = secondDevice();
    QCOMPARE(back.value(QStringLiteral("Beta"), true), false);
}

// A version that lacks most of the vault's items: the restore asks again, naming how many would go to the trash;
// cancelled, nothing changes, and agreed, the restore is done.
void TestE2eS3Explorer::timeMachineAsksBeforeTrashingMostOfTheVault() {
    addNote(QStringLiteral("Alpha"));
    cliSync();
    addNote(QStringLiteral("Beta"));
    addNote(QStringLiteral("Gamma"));
    cliSync();

    m_app.start();
    m_app.unlockToMain(kPassword);
    const QStringList all{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    QTRY_COMPARE_WITH_TIMEOUT(titlesShown(), all, kTimeoutMs);
    openExplorer(QStringLiteral("time_machine"));
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    const QString oldest = QStringLiteral("explorerRow_%1").arg(rowCount() - 1);
    QVERIFY(m_app.waitStill(oldest));
    m_app.click(oldest);
    m_app.click(QStringLiteral("restoreProceedButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("restoreTrashConfirmButton")));
    QVERIFY2(m_app.textOf(QStringLiteral("restoreTrashDialogBody"))
                 .contains(QStringLiteral(" moves 2 of your 3 items "
                                          "to the trash")),
             qPrintable(m_app.textOf(QStringLiteral("restoreTrashDialogBody"))));
    m_app.shot(QStringLiteral("87-time-machine-restore-trash"));
    m_app.click(QStringLiteral("restoreTrashCancelButton"));
    QVERIFY(m_app.waitGone(QStringLiteral("restoreTrashCancelButton")));
    m_app.backToMain();
    QTRY_COMPARE_WITH_TIMEOUT(titlesShown(), all, kTimeoutMs);

    openExplorer(QStringLiteral("time_machine"));
    QVERIFY(m_app.waitStill(oldest));
    m_app.click(oldest);
    m_app.click(QStringLiteral("restoreProceedButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("restoreTrashConfirmButton")));
    m_app.click(QStringLiteral("restoreTrashConfirmButton"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto& received = m_notifications.received();
            return !received.empty() && received.back().summary == QStringLiteral("Vault Restored");
        },
        kTimeoutMs));
    QVERIFY(waitRestoreSynced());
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    m_app.backToMain();
    QTRY_COMPARE_WITH_TIMEOUT(titlesShown(), QStringList{QStringLiteral("Alpha")}, kTimeoutMs);
}

void TestE2eS3Explorer::filesRoundTrip() {
    cliSync();
    m_app.start();
    m_app.unlockToMain(kPassword);
    openExplorer(QStringLiteral("explorer"));
    QVERIFY(m_app.waitFor(QStringLiteral("explorerEmpty")));

    m_app.click(QStringLiteral("explorerNewFolderButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("newFolderNameField")));
    m_app.type(QStringLiteral("newFolderNameField"), QStringLiteral("../up"));
    QVERIFY(m_app.textOf(QStringLiteral("newFolderError")).size() > 0);
    m_app.click(QStringLiteral("newFolderCreateButton"));
    QVERIFY(m_app.find(QStringLiteral("newFolderNameField"))); // refused: the dialog stays
    QQuickItem* field = m_app.find(QStringLiteral("newFolderNameField"));
    QVERIFY(field->setProperty("text", QString()));
    m_app.type(QStringLiteral("newFolderNameField"), QStringLiteral("Docs"));
    m_app.shot(QStringLiteral("82-files-new-folder"));
    m_app.click(QStringLiteral("newFolderCreateButton"));
    expectNotification(QStringLiteral("Folder Created"), QStringLiteral("Docs"));
    // Until its closing animation is over, the dialog's overlay takes the clicks.
    QVERIFY(m_app.waitGone(QStringLiteral("newFolderCreateButton")));
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    m_app.click(QStringLiteral("explorerRow_0"));
    QVERIFY(m_app.waitFor(QStringLiteral("explorerEmpty")));
    QVERIFY(m_app.textOf(QStringLiteral("explorerPath")).startsWith(QStringLiteral("Root/Files/")));
    QVERIFY(m_app.textOf(QStringLiteral("explorerPath")).endsWith(QStringLiteral("/Docs/")));

    QTemporaryDir local;
    const QByteArray bytes("the contents of a file kept in the cloud");
    const QString source = local.filePath(QStringLiteral("report.txt"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    QObject* upload = dialogNamed(QStringLiteral("s3ExplorerScreen"), QStringLiteral("uploadFileDialog"));
    QVERIFY(upload);
    m_app.click(QStringLiteral("explorerUploadButton"));
    QVERIFY(QTest::qWaitFor([&] { return upload->property("visible").toBool(); }, kTimeoutMs));
    // The chooser shows the folder and selects the file, as a user browsing to it does.
    QVERIFY(upload->setProperty("currentFolder", QUrl::fromLocalFile(local.path())));
    // The chooser's own rows and buttons, found by what they say.
    const auto shown = [&](const QString& text) -> QQuickItem* {
        for (QQuickItem* item : itemsUnder(m_app.window()->contentItem())) {
            if (item->isVisible() && item->property("text").toString() == text) {
                return item;
            }
        }
        return nullptr;
    };
    QVERIFY(QTest::qWaitFor([&] { return shown(QStringLiteral("report.txt")) != nullptr; }, kTimeoutMs));
    QVERIFY(m_app.waitStill(shown(QStringLiteral("report.txt"))));
    clickCentre(m_app.window(), shown(QStringLiteral("report.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(upload->property("selectedFile").toUrl(), QUrl::fromLocalFile(source), kTimeoutMs);
    m_app.shot(QStringLiteral("84-files-upload-chooser"));
    clickCentre(m_app.window(), shown(QStringLiteral("Open")));
    expectNotification(QStringLiteral("Successfully Uploaded"), QStringLiteral("report.txt"));
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    m_app.shot(QStringLiteral("83-files-folder"));

    // Downloaded beside a file of the same name, which keeps its name and content.
    QTemporaryDir out;
    QFile existing(out.filePath(QStringLiteral("report.txt")));
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("mine") == 4);
    existing.close();
    m_app.click(QStringLiteral("explorerDownload_0"));
    QObject* folder = dialogNamed(QStringLiteral("s3ExplorerScreen"), QStringLiteral("downloadFolderDialog"));
    QVERIFY(folder);
    QVERIFY(QTest::qWaitFor([&] { return folder->property("visible").toBool(); }, kTimeoutMs));
    QVERIFY(!Globals::timeLockEnabled);
    QVERIFY(folder->setProperty("selectedFolder", QUrl::fromLocalFile(out.path())));
    QVERIFY(QMetaObject::invokeMethod(folder, "accept"));
    expectNotification(QStringLiteral("Downloaded File"), QStringLiteral("report (1).txt"));
    QVERIFY(Globals::timeLockEnabled);
    QFile downloaded(out.filePath(QStringLiteral("report (1).txt")));
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QCOMPARE(downloaded.readAll(), bytes);
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("mine"));

    // The folder chooser's overlay takes the clicks until it has closed.
    QVERIFY(QTest::qWaitFor([&] { return shown(QStringLiteral("Open")) == nullptr; }, kTimeoutMs));
    m_app.click(QStringLiteral("explorerDelete_0"));
    m_app.click(QStringLiteral("deleteConfirmButton"));
    expectNotification(QStringLiteral("Successfully Deleted"), QStringLiteral("report.txt"));
    QVERIFY(m_app.waitFor(QStringLiteral("explorerEmpty")));
}

bool TestE2eS3Explorer::waitRestoreSynced() const {
    const S3Sync* s3 = S3Sync::to();
    const S3Versions* versions = S3Versions::to();
    // The screen is busy from the restore to the reload after the sync.
    return s3 && versions &&
           QTest::qWaitFor(
               [&] {
                   const QQuickItem* refresh = m_app.find(QStringLiteral("explorerRefreshButton"));
                   return refresh && refresh->isEnabled() && !versions->restoring() && !s3->syncing();
               },
               kTimeoutMs);
}

int TestE2eS3Explorer::rowCount() const {
    int rows = 0;
    while (m_app.find(QStringLiteral("explorerRow_%1").arg(rows))) {
        ++rows;
    }
    return rows;
}

void TestE2eS3Explorer::backupThenServerGoneLeavesEverything() {
    OwnServer server;
    QVERIFY(server.started());
    QVERIFY(E2eHarness::useS3(m_config->path(), server.endpoint()));
    addNote(QStringLiteral("Alpha"));
    cliSync();
    addNote(QStringLiteral("Beta"));
    cliSync();
    m_app.start();
    m_app.unlockToMain(kPassword);

    // A version published to the history folder, and a file of the user's, as another device may have left them.
    S3Service* s3 = S3Service::to();
    QVERIFY(s3);
    QTemporaryDir scratch;
    const QString archive = scratch.filePath(QStringLiteral("vault.orvi"));
    QVERIFY(await(s3->downloadFile(archive, s3->vaultPath(), true)).ok());
    QVERIFY(await(s3->uploadFile(archive, s3->updatedLocalMetadata(), s3->historyPath() + "/older.orvi")).ok());
    QVERIFY(await(s3->uploadFile(archive, s3->updatedLocalMetadata(), s3->filesPath() + "notes.txt")).ok());

    openExplorer(QStringLiteral("time_machine"));
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    const int before = rowCount();
    // Only the history copy offers Backup: the others already are backup generations.
    QStringList backups;
    for (int row = 0; row < before; ++row) {
        if (m_app.find(QStringLiteral("explorerBackup_%1").arg(row))) {
            backups << QStringLiteral("explorerBackup_%1").arg(row);
        }
    }
    QCOMPARE(backups.size(), 1);
    m_app.shot(QStringLiteral("85-time-machine-backup"));
    QVERIFY(!m_app.textOf(QStringLiteral("explorerAge_0")).isEmpty());
    m_app.click(backups.first());
    QTRY_COMPARE_WITH_TIMEOUT(rowCount(), before + 1, kTimeoutMs);

    // The files listed while the server was up, then the server gone: each operation says so and changes nothing.
    openExplorer(QStringLiteral("explorer"));
    QVERIFY(m_app.waitStill(QStringLiteral("explorerDownload_0")));
    server.stop();
    const auto tempFiles = [] { return QDir(OrviPaths::temp()).entryList(QDir::Files | QDir::NoDotAndDotDot); };
    const QStringList tempBefore = tempFiles();
    m_app.click(QStringLiteral("explorerDownload_0"));
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("Failed To Download"));
    m_app.shot(QStringLiteral("86-files-server-gone"));
    QCOMPARE(tempFiles(), tempBefore);
    QVERIFY(Globals::timeLockEnabled);
    QVERIFY(m_app.closeSimpleDialog());
    QVERIFY(m_app.waitStill(QStringLiteral("explorerDownload_0")));

    Router::instance().back();
    // The files screen's rows go with it before the time machine's are clicked.
    QVERIFY(m_app.waitGone(QStringLiteral("explorerDownload_0")));
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    m_app.click(QStringLiteral("explorerRow_%1").arg(rowCount() - 1));
    m_app.click(QStringLiteral("restoreProceedButton"));
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("Restore Failed"));
    QVERIFY(m_app.closeSimpleDialog());
    // The rows stay, and the vault is as it was: no item written back, none moved to the trash.
    QVERIFY(m_app.waitStill(QStringLiteral("explorerRow_0")));
    QCOMPARE(rowCount(), before + 1);
    m_app.backToMain();
    QTRY_COMPARE_WITH_TIMEOUT(titlesShown(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}),
                              kTimeoutMs);
    QCOMPARE(QDir(OrviPaths::temp()).entryList({QStringLiteral("items.hive.before-restore-*")}), QStringList());
}

QTEST_MAIN(TestE2eS3Explorer)
#include "tst_e2e_s3_explorer.moc"
