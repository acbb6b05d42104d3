/*
 * Drives the application through its window with synthetic clicks and keys, then checks the
 * outcome in three places: the text on screen, the persisted settings, and the IPFS node itself,
 * queried directly. QtTest calls init before each case or data row and cleanup after it, so a case
 * starts with a fresh vault holding one note, Alpha, and no running application. A case first
 * calls startUnlocked, then moves through the settings route to the configuration and, where
 * needed, on to the explorer. The node outlives the cases, so what one case publishes is still
 * there for the next; checks therefore look inside the current vault's own folder.
 */
#include "AwaitTask.h"
#include "ClosedPort.h"
#include "E2eHarness.h"
#include "box/Box.h"
#include "box/HiveManager.h"
#include "features/ipfs/IPFSScreenController.h"
#include "features/ipfs_explorer/IPFSExplorerScreenController.h"
#include "features/main/MainScreenController.h"
#include "ipfs/IPFSService.h"
#include "settings/PersistenceService.h"
#include "shared/ItemListModel.h"

#include <QFile>
#include <QQuickStyle>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Pulls the statically linked QML plugin into this executable; without a reference to it the
// linker may drop it and the QML module would not be found.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The IPFS screens in the real application against the real node CTest started: the configuration screen tests and
// keeps the node's address and publishes on save; the explorer lists what was published, backs a vault file up
// once, and restores an earlier vault, leaving the vault as it was when the file is no vault.
class TestE2eIpfs : public QObject {
    Q_OBJECT

private slots:
    // QtTest finds the cases through the private slots and runs them in this order; a slot ending
    // in _data fills the table for the case of the same name, which then runs once per row.
    void initTestCase();
    void init();
    void cleanup();
    void connectionTest_data();
    void connectionTest();
    void saveRefusesAnInexactAddress_data();
    void saveRefusesAnInexactAddress();
    void instantSyncOnlyWhileSynchronizing();
    void savePublishesTheVault();
    void savePublishingToNoNodeSaysSo();
    void explorerBacksUpOnce();
    void restoreBringsBackAnEarlierVault();
    void restoreOfAFileThatIsNoVaultChangesNothing();

private:
    // Needs the application stopped, since the settings are written by the command line tool
    // before it starts. They stay in the data directory, so a second start in the same case need
    // not repeat them.
    void startUnlocked(const QList<std::pair<QString, QString>>& settings = {});
    void openConfiguration();
    void typeAddress(const QString& text);
    // Opens the configuration, types the node's address and saves: one publication.
    void publishFromScreen();
    void openExplorerAtVault();
    // The index in the explorer's entries, which is also the number in the object names
    // ipfsEntry_N, ipfsBackup_N and ipfsRestore_N; -1 when the name is absent or the explorer is
    // busy.
    int rowNamed(const QString& name) const;
    // The explorer's rows in the node's order, or none while it is busy.
    QStringList namesShown() const;
    // The vault browser's rows.
    QStringList titlesShown() const;
    // Title -> trashed, for every item of the open vault.
    QMap<QString, bool> items() const;
    // Asks the node without going through the explorer, so it also sees files the explorer leaves
    // out. The names come back sorted, and a caller must sort what it compares them with.
    QStringList namesOnNode(const QString& path) const;

    PersistenceService* settings() const { return ServiceRegistry::global().find<PersistenceService>(); }

    // The node's address as the environment gives it; saveRefusesAnInexactAddress relies on it
    // having no path or query, since it appends its own.
    QString m_node;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");

// The last segment of the vault's path on the node: "/a/b/c" gives "c". This is the name both the
// node's listing and the explorer's rows use.
QString vaultName() {
    return IPFSService::to()->vaultPath().section(QLatin1Char('/'), -1);
}
} // namespace

// The style has to be chosen before any QML that imports Qt Quick Controls is loaded, hence here
// and not in a case.
void TestE2eIpfs::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_node = qEnvironmentVariable("ORVI_TEST_IPFS_URL");
    // A failure in initTestCase makes QtTest skip the cases, so a run without a node ends with
    // this one message instead of a series of timeouts.
    QVERIFY2(!m_node.isEmpty(), "run through CTest: it starts the IPFS node");
}

// The single item given here is what the later checks of items() count on: Alpha, not trashed.
void TestE2eIpfs::init() {
    // A vault of its own address each time: the node is shared by every case.
    QVERIFY(m_app.prepareVault(E2eHarness::localOnly(),
                               {QStringLiteral(R"({"category":"note","title":"Alpha","fields":[]})")}));
}

// QtTest calls this after a failed case too, so the application is stopped before the next init
// prepares another vault.
void TestE2eIpfs::cleanup() {
    m_app.stop();
}

void TestE2eIpfs::startUnlocked(const QList<std::pair<QString, QString>>& stored) {
    for (const auto& [key, value] : stored) {
        QVERIFY(E2eHarness::runCli(m_app.dataDir(), {QStringLiteral("set"), key, value}, {}));
    }
    m_app.start();
    m_app.unlockToMain(kPassword);
}

void TestE2eIpfs::openConfiguration() {
    // The way a user comes: the settings' IPFS row.
    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    m_app.reveal(QStringLiteral("settingsIpfs"));
    m_app.click(QStringLiteral("settingsIpfs"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/ipfs")));
    // The route changes before the screen has necessarily come to rest; a click aimed at a moving
    // button could miss it.
    QVERIFY(m_app.waitStill(QStringLiteral("ipfsTestButton")));
}

// Replaces the whole text, as the field already holds an address: Ctrl+A selects it, Backspace
// removes it, and the new one is typed key by key so the field's own validation runs as it does
// for a user.
void TestE2eIpfs::typeAddress(const QString& text) {
    m_app.click(QStringLiteral("ipfsUrlField"));
    m_app.key(Qt::Key_A, Qt::ControlModifier);
    m_app.key(Qt::Key_Backspace);
    for (const QChar c : text) {
        // toLatin1 gives 0 for a character outside Latin-1, so the text has to stay within what an
        // address normally holds.
        QTest::keyClick(m_app.window(), c.toLatin1());
    }
    // Waits until the field holds exactly this text, so that a following click on Test or Save
    // acts on the complete address.
    QTRY_COMPARE(m_app.find(QStringLiteral("ipfsUrlField"))->property("text").toString(), text);
}

// Expects the application unlocked with synchronising turned on, and ends on the settings route.
// Each call is one publication, which matters to the case that counts the files in the history
// folder.
void TestE2eIpfs::publishFromScreen() {
    openConfiguration();
    typeAddress(m_node);
    m_app.click(QStringLiteral("ipfsSaveButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    // A publication that went wrong shows why.
    QVERIFY2(!m_app.find(QStringLiteral("simpleDialogBody")),
             qPrintable(m_app.textOf(QStringLiteral("simpleDialogBody"))));
}

void TestE2eIpfs::openExplorerAtVault() {
    openConfiguration();
    m_app.click(QStringLiteral("ipfsExplorerButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/ipfs_explorer")));
    // The first row at rest means the listing has arrived; before that rowNamed would answer -1.
    QVERIFY(m_app.waitStill(QStringLiteral("ipfsEntry_0")));
    QCOMPARE(m_app.textOf(QStringLiteral("ipfsPath")), IPFSService::to()->appPath());
    // The explorer opens at the application's folder, the highest one it shows, so there is
    // nothing to go up to.
    QVERIFY(!m_app.find(QStringLiteral("ipfsUpButton"))->isEnabled());
    // Other cases' vaults share the application's folder.
    const QString address = IPFSService::to()->rootPath().section(QLatin1Char('/'), -1);
    // The vault's folder is named by the last segment of the root path. If it is found at index 7,
    // the row to click is ipfsEntry_7.
    const int row = rowNamed(address);
    QVERIFY2(row >= 0, qPrintable(address));
    // The list makes rows only around what it shows; a user scrolls down to it.
    QQuickItem* list = m_app.find(QStringLiteral("ipfsList"));
    QVERIFY(list);
    // Called by name because the list is a QML type. The row has to be created by this scroll
    // first: until then there is no ipfsEntry_N item for reveal to find.
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* Center */)));
    m_app.reveal(QStringLiteral("ipfsEntry_%1").arg(row));
    m_app.click(QStringLiteral("ipfsEntry_%1").arg(row));
    // The path is awaited before the row, because the folder just left had an ipfsEntry_0 as well
    // and waiting for the row alone could be satisfied by the old list.
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("ipfsPath")), IPFSService::to()->rootPath(), kTimeoutMs);
    QVERIFY(m_app.waitStill(QStringLiteral("ipfsEntry_0")));
}

int TestE2eIpfs::rowNamed(const QString& name) const {
    return int(namesShown().indexOf(name));
}

// Giving an empty list while the explorer is busy lets the QTRY macros poll this method: a wait
// for one name sees none during loading and tries again, instead of taking a half-finished state
// for the answer.
QStringList TestE2eIpfs::namesShown() const {
    QStringList names;
    auto* explorer = m_app.findController<IPFSExplorerScreenController>();
    if (!explorer || explorer->busy()) {
        return names;
    }
    for (const QVariant& entry : explorer->entries()) {
        names << entry.value<IpfsEntryView>().name;
    }
    return names;
}

// Goes by the tiles actually drawn, not by a model, so it shows whether the view has followed a
// change. Hidden tiles are passed over.
QStringList TestE2eIpfs::titlesShown() const {
    QStringList titles;
    for (QQuickItem* item : itemsUnder(m_app.window()->contentItem())) {
        if (item->isVisible() && item->objectName().startsWith(QStringLiteral("itemTile_"))) {
            titles << item->property("title").toString();
        }
    }
    return titles;
}

// Trashed items are included, which lets a case tell an item moved to the trash from one that was
// deleted. Titles are the keys, so two items with the same title would count as one.
QMap<QString, bool> TestE2eIpfs::items() const {
    QMap<QString, bool> seen;
    for (const ItemPtr& item : HiveManager::items()->values()) {
        seen.insert(item->title, item->trashed);
    }
    return seen;
}

// A listing that fails and a folder with nothing in it both give an empty list;
// savePublishesTheVault uses this for a vault folder before its first publication.
QStringList TestE2eIpfs::namesOnNode(const QString& path) const {
    QStringList names;
    auto listed = await(IPFSService::to()->ipfs().files.ls(path, true));
    if (listed) {
        for (const FilesLsEntry& entry : listed.value().entries) {
            names << entry.name;
        }
    }
    names.sort();
    return names;
}

void TestE2eIpfs::connectionTest_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");

    const QUrl node(qEnvironmentVariable("ORVI_TEST_IPFS_URL"));
    // A port with no listener makes the connection fail at once on this machine, with no outside
    // network involved.
    QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:%1").arg(closedPort())
                                     << QStringLiteral("IPFS Connection Failed");
    QTest::newRow("the node") << node.toString() << QStringLiteral("IPFS Connection Success");
    // The test takes what it can make sense of, though saving would refuse it.
    QTest::newRow("the node, a trailing slash")
        << node.toString() + QLatin1Char('/') << QStringLiteral("IPFS Connection Success");
}

void TestE2eIpfs::connectionTest() {
    QFETCH(QString, address);
    QFETCH(QString, title);
    startUnlocked();
    openConfiguration();
    // With no address stored yet the field shows this default; its port, 5001, is the value other
    // cases take as unchanged.
    QCOMPARE(m_app.textOf(QStringLiteral("ipfsUrlField")), QStringLiteral("http://127.0.0.1:5001"));
    m_app.shot(QStringLiteral("90-ipfs-configuration"));
    typeAddress(address);
    m_app.click(QStringLiteral("ipfsTestButton"));
    QCOMPARE(m_app.simpleDialogTitle(), title);
    QVERIFY(m_app.textOf(QStringLiteral("simpleDialogBody")).contains(address + QLatin1Char('\n')));
    if (QString(QTest::currentDataTag()) == QStringLiteral("nothing listens")) {
        m_app.shot(QStringLiteral("91-ipfs-connection-failed"));
    }
    // Stored whatever the answer, so a node started later is found.
    const QUrl url(address);
    QCOMPARE(settings()->ipfsScheme.get(), url.scheme());
    QCOMPARE(settings()->ipfsHost.get(), url.host());
    QCOMPARE(settings()->ipfsPort.get(), url.port());
    QVERIFY(m_app.closeSimpleDialog());
    QVERIFY(m_app.waitStill(QStringLiteral("ipfsTestButton")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/ipfs"));
}

void TestE2eIpfs::saveRefusesAnInexactAddress_data() {
    QTest::addColumn<QString>("suffix");
    // The same trailing slash passes the connection test above; saving is the stricter of the two
    // and wants the bare scheme, host and port.
    QTest::newRow("trailing slash") << QStringLiteral("/");
    QTest::newRow("query") << QStringLiteral("?x=1");
    QTest::newRow("path") << QStringLiteral("/api/v0");
}

void TestE2eIpfs::saveRefusesAnInexactAddress() {
    QFETCH(QString, suffix);
    // Synchronising is on, as in the cases where saving publishes, so it is the refused address
    // that stops this save and not the switch.
    startUnlocked({{QStringLiteral("ipfs sync"), QStringLiteral("true")}});
    openConfiguration();
    typeAddress(m_node + suffix);
    QTRY_COMPARE(m_app.textOf(QStringLiteral("ipfsUrlError")), QStringLiteral("Invalid Server URL"));
    m_app.shot(QStringLiteral("92-ipfs-invalid-address"));
    auto* controller = m_app.find(QStringLiteral("ipfsScreen"))->findChild<IPFSScreenController*>();
    QVERIFY(controller);
    // The spy has to be attached before the click, since the signal may be sent while the click is
    // still being handled.
    QSignalSpy ended(controller, &IPFSScreenController::saveEnded);
    m_app.click(QStringLiteral("ipfsSaveButton"));
    // wait() returns true for a signal sent after it is called, so one that has already come is
    // looked for first; otherwise a quick refusal would run into the timeout.
    QVERIFY(!ended.isEmpty() || ended.wait(kTimeoutMs));
    QCOMPARE(ended.first().first().toBool(), false);
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/ipfs"));
    // Neither stored nor published.
    QCOMPARE(settings()->ipfsPort.get(), 5001);
    QVERIFY(!m_app.find(QStringLiteral("simpleDialogBody")));
    // Fixing the address clears the message.
    typeAddress(m_node);
    QTRY_VERIFY(!m_app.find(QStringLiteral("ipfsUrlError")));
}

void TestE2eIpfs::instantSyncOnlyWhileSynchronizing() {
    startUnlocked();
    openConfiguration();
    // Both switches start off, and instant sync cannot be turned on until synchronising is.
    QVERIFY(!m_app.find(QStringLiteral("ipfsInstantSyncSwitch"))->isEnabled());
    QVERIFY(!settings()->ipfsSync.get());

    m_app.click(QStringLiteral("ipfsSyncSwitch"));
    // Stored the moment it is turned, without saving.
    QTRY_VERIFY(settings()->ipfsSync.get());
    QTRY_VERIFY(m_app.find(QStringLiteral("ipfsInstantSyncSwitch"))->isEnabled());
    QCOMPARE(m_app.find(QStringLiteral("ipfsSyncSwitch"))->property("subtitle").toString(),
             QStringLiteral("Synchronization to IPFS is on"));
    m_app.click(QStringLiteral("ipfsInstantSyncSwitch"));
    QTRY_VERIFY(settings()->ipfsInstantSync.get());
    QVERIFY(m_app.find(QStringLiteral("ipfsInstantSyncSwitch"))
                ->property("subtitle")
                .toString()
                .startsWith(QStringLiteral("On - Instantly sync")));
    m_app.shot(QStringLiteral("93-ipfs-switches-on"));

    // Turning synchronising off disables the instant sync switch but keeps its stored value, which
    // the last check of this case still finds true.
    m_app.click(QStringLiteral("ipfsSyncSwitch"));
    QTRY_VERIFY(!settings()->ipfsSync.get());
    QTRY_VERIFY(!m_app.find(QStringLiteral("ipfsInstantSyncSwitch"))->isEnabled());
    // A click on the disabled switch changes nothing.
    clickCentre(m_app.window(), m_app.find(QStringLiteral("ipfsInstantSyncSwitch")));
    // Clicks are handled in their order: once the next one has turned synchronising back on, the one on the disabled
    // switch is over, and instant sync must have come through it as it was.
    m_app.click(QStringLiteral("ipfsSyncSwitch"));
    QTRY_VERIFY(settings()->ipfsSync.get());
    QVERIFY(settings()->ipfsInstantSync.get());
}

void TestE2eIpfs::savePublishesTheVault() {
    startUnlocked({{QStringLiteral("ipfs sync"), QStringLiteral("true")}});
    const QString root = IPFSService::to()->rootPath();
    // The vault's address is new for this case, so nothing can have been published under it yet.
    QCOMPARE(namesOnNode(root), QStringList());
    publishFromScreen();
    // The metadata file is expected here because the node is asked directly; the explorer leaves
    // it out of its rows.
    QStringList expected{QStringLiteral("Backups"), QStringLiteral("Files"), QStringLiteral("History"), vaultName(),
                         VaultLayout::kMetadataFile};
    expected.sort();
    QCOMPARE(namesOnNode(root), expected);
    auto stat = await(IPFSService::to()->ipfs().files.stat(IPFSService::to()->vaultPath()));
    QVERIFY(stat.ok() && stat.value().size > 0);
}

void TestE2eIpfs::savePublishingToNoNodeSaysSo() {
    startUnlocked({{QStringLiteral("ipfs sync"), QStringLiteral("true")}});
    openConfiguration();
    // The address is well formed, so it passes the check on saving and the failure comes from the
    // publication itself.
    typeAddress(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    m_app.click(QStringLiteral("ipfsSaveButton"));
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("IPFS Connection Failed"));
    m_app.shot(QStringLiteral("94-ipfs-publication-failed"));
    QVERIFY(m_app.closeSimpleDialog());
    // The address is kept, the screen closed, and the vault is open as before.
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QCOMPARE(items(), (QMap<QString, bool>{{QStringLiteral("Alpha"), false}}));
}

void TestE2eIpfs::explorerBacksUpOnce() {
    startUnlocked({{QStringLiteral("ipfs sync"), QStringLiteral("true")}});
    publishFromScreen();
    openExplorerAtVault();
    // metadata.json is no vault: only the folders and the vault file are listed.
    QStringList shown = namesShown();
    shown.sort();
    QStringList expected{QStringLiteral("Backups"), QStringLiteral("Files"), QStringLiteral("History"), vaultName()};
    expected.sort();
    QCOMPARE(shown, expected);
    QVERIFY(m_app.find(QStringLiteral("ipfsUpButton"))->isEnabled());
    // Row numbers hold for the folder being shown. After entering another folder they have to be
    // looked up again, as is done for Backups further down.
    const int vault = rowNamed(vaultName());
    const int folder = rowNamed(QStringLiteral("Backups"));
    QVERIFY(!m_app.find(QStringLiteral("ipfsRestore_%1").arg(folder)));
    QVERIFY(!m_app.find(QStringLiteral("ipfsBackup_%1").arg(folder)));
    QVERIFY(m_app.find(QStringLiteral("ipfsRestore_%1").arg(vault)));
    m_app.shot(QStringLiteral("95-ipfs-explorer-vault"));

    // The hash is read from the node before the click, so the message and the backup's name are
    // checked against an independent source. A vault with hash H must become H.orvi in the backups
    // folder.
    auto stat = await(IPFSService::to()->ipfs().files.stat(IPFSService::to()->vaultPath()));
    QVERIFY(stat.ok() && stat.value().hash);
    const QString hash = *stat.value().hash;
    m_app.click(QStringLiteral("ipfsBackup_%1").arg(vault));
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarTitle")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Success"));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarMessage")), QStringLiteral("Successfully backed up ") + hash);
    m_app.shot(QStringLiteral("96-ipfs-backed-up"));
    QCOMPARE(namesOnNode(IPFSService::to()->backupsPath()), QStringList{hash + QStringLiteral(".orvi")});

    // IPFS derives the hash from the content, so the unchanged vault gives the same name again,
    // and the explorer reports the existing backup instead of making a second one.
    m_app.click(QStringLiteral("ipfsBackup_%1").arg(vault));
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("Already Backed Up"));
    QCOMPARE(m_app.textOf(QStringLiteral("simpleDialogBody")),
             QStringLiteral("You already have a backup of this vault with hash: ") + hash);
    m_app.shot(QStringLiteral("97-ipfs-already-backed-up"));
    QVERIFY(m_app.closeSimpleDialog());
    QCOMPARE(namesOnNode(IPFSService::to()->backupsPath()), QStringList{hash + QStringLiteral(".orvi")});

    // Inside the backups folder a vault file can only be restored.
    m_app.click(QStringLiteral("ipfsEntry_%1").arg(rowNamed(QStringLiteral("Backups"))));
    QTRY_COMPARE_WITH_TIMEOUT(namesShown(), QStringList{hash + QStringLiteral(".orvi")}, kTimeoutMs);
    QVERIFY(m_app.waitStill(QStringLiteral("ipfsRestore_0")));
    QVERIFY(!m_app.find(QStringLiteral("ipfsBackup_0")));
    m_app.shot(QStringLiteral("98-ipfs-explorer-backups"));

    // Up leads back to the vault's folder, and then to the application's, where it stops.
    m_app.click(QStringLiteral("ipfsUpButton"));
    // The path has to arrive before the next click: the second press must start from the vault's
    // folder, not from Backups.
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("ipfsPath")), IPFSService::to()->rootPath(), kTimeoutMs);
    m_app.click(QStringLiteral("ipfsUpButton"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("ipfsPath")), IPFSService::to()->appPath(), kTimeoutMs);
    QTRY_VERIFY(!m_app.find(QStringLiteral("ipfsUpButton"))->isEnabled());
    m_app.shot(QStringLiteral("99-ipfs-explorer-root"));
}

void TestE2eIpfs::restoreBringsBackAnEarlierVault() {
    startUnlocked({{QStringLiteral("ipfs sync"), QStringLiteral("true")}});
    publishFromScreen();
    // The command line tool is about to change the vault in the same data directory, so the
    // application is closed first and reads the new item when it starts again.
    m_app.stop();
    const QString note = QStringLiteral(R"({"category":"note","title":"Beta","fields":[]})");
    // The tool gets two lines of input: the password, then the item as JSON.
    QVERIFY(E2eHarness::runCli(m_app.dataDir(), {QStringLiteral("add")},
                               kPassword + QLatin1Char('\n') + note + QLatin1Char('\n')));
    startUnlocked();
    // The second publication sets the first vault aside in the history folder.
    publishFromScreen();
    // Exactly one file, since the first publication found no earlier vault to set aside.
    QCOMPARE(namesOnNode(IPFSService::to()->historyPath()).size(), 1);
    QCOMPARE(items(), (QMap<QString, bool>{{QStringLiteral("Alpha"), false}, {QStringLiteral("Beta"), false}}));

    openExplorerAtVault();
    m_app.click(QStringLiteral("ipfsEntry_%1").arg(rowNamed(QStringLiteral("History"))));
    QTRY_COMPARE_WITH_TIMEOUT(namesShown().size(), 1, kTimeoutMs);
    // The part of the file name before its first dot: "Qm1.orvi" gives "Qm1". The confirmation
    // dialog must name this hash, so the user can tell which vault is about to come back.
    const QString hash = namesShown().first().section(QLatin1Char('.'), 0, 0);
    QVERIFY(m_app.waitStill(QStringLiteral("ipfsRestore_0")));
    m_app.click(QStringLiteral("ipfsRestore_0"));
    QVERIFY(m_app.waitStill(QStringLiteral("ipfsRestoreProceedButton")));
    QVERIFY(m_app.textOf(QStringLiteral("ipfsRestoreDialogBody")).contains(hash));
    m_app.shot(QStringLiteral("100-ipfs-restore-confirm"));
    // Cancel leaves everything as it is.
    m_app.click(QStringLiteral("ipfsRestoreCancelButton"));
    // The next tap opens the same dialog again; waiting for this one to go keeps the later click
    // on Proceed from hitting the one being closed.
    QVERIFY(m_app.waitGone(QStringLiteral("ipfsRestoreProceedButton")));
    QCOMPARE(items(), (QMap<QString, bool>{{QStringLiteral("Alpha"), false}, {QStringLiteral("Beta"), false}}));

    // The vault browser underneath lists both until the restore.
    QCOMPARE(MainScreenController::to()->items()->rowCount(), 2);

    // A tap on the row asks the same.
    m_app.click(QStringLiteral("ipfsEntry_0"));
    m_app.click(QStringLiteral("ipfsRestoreProceedButton"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Vault Restored"),
                              kTimeoutMs);
    m_app.shot(QStringLiteral("101-ipfs-restored"));
    // Beta came after that vault: it goes to the trash, nothing is deleted.
    QCOMPARE(items(), (QMap<QString, bool>{{QStringLiteral("Alpha"), false}, {QStringLiteral("Beta"), true}}));
    QVERIFY(m_app.textOf(QStringLiteral("snackBarMessage")).contains(QStringLiteral("1 moved to the trash")));
    // The vault browser shows the restored state without being asked.
    QTRY_COMPARE_WITH_TIMEOUT(MainScreenController::to()->items()->rowCount(), 1, kTimeoutMs);
    // The model has already changed at this point; going back to the main screen checks that the
    // drawn tiles have followed it.
    m_app.backToMain();
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("mainScreen")), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(titlesShown(), QStringList{QStringLiteral("Alpha")}, kTimeoutMs);
}

void TestE2eIpfs::restoreOfAFileThatIsNoVaultChangesNothing() {
    startUnlocked({{QStringLiteral("ipfs sync"), QStringLiteral("true")}});
    publishFromScreen();
    QTemporaryDir local;
    QFile file(local.filePath(QStringLiteral("notes.orvi")));
    // The name ends in .orvi like a real vault file, so the explorer offers to restore it, while
    // the content cannot be read as a vault.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a vault archive") > 0);
    // Closing flushes the text to disk before the node's client is given the file's path to read
    // from.
    file.close();
    // Written straight to the node, past the application. The history folder is already there, as
    // the publication above created it.
    auto written = await(IPFSService::to()->ipfs().files.write(
        IPFSService::join(IPFSService::to()->historyPath(), QStringLiteral("notes.orvi")), QStringLiteral("notes.orvi"),
        file.fileName()));
    QVERIFY(written.ok());
    // Taken before the attempt and compared as a whole afterwards, so an item added, lost or moved
    // to the trash would show.
    const QMap<QString, bool> before = items();

    openExplorerAtVault();
    m_app.click(QStringLiteral("ipfsEntry_%1").arg(rowNamed(QStringLiteral("History"))));
    // After a single publication the history holds no earlier vault, so the planted file is the
    // sole row and has number 0.
    QTRY_COMPARE_WITH_TIMEOUT(namesShown(), QStringList{QStringLiteral("notes.orvi")}, kTimeoutMs);
    m_app.click(QStringLiteral("ipfsEntry_0"));
    m_app.click(QStringLiteral("ipfsRestoreProceedButton"));
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("Restore Failed"));
    // The wording of the reason is left open; the user must be given some explanation.
    QVERIFY(!m_app.textOf(QStringLiteral("simpleDialogBody")).isEmpty());
    m_app.shot(QStringLiteral("102-ipfs-restore-failed"));
    QVERIFY(m_app.closeSimpleDialog());
    QCOMPARE(items(), before);
    // The list stays as it was.
    QVERIFY(m_app.waitStill(QStringLiteral("ipfsRestore_0")));
}

// Supplies main(), which creates the application object and runs the slots. The moc include after
// it is needed because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestE2eIpfs)
#include "tst_e2e_ipfs.moc"
