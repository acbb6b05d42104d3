#include "E2eHarness.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "shell/SystemTray.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

// The tray icon, on the test's private session bus (CTest's dbus-run-session) and a virtual X server (Qt's tray lives
// in the desktop platform; the offscreen one has none). The StatusNotifierWatcher is the real one Debian packages
// (status-notifier-watcher); no panel that draws icons runs without a screen of its own, so the test itself is the
// tray's host: it registers with the watcher as one, finds the application's item there, and talks to the item and
// its menu (com.canonical.dbusmenu) as a panel does. Without a watcher there is no tray, and the application must
// behave as if the setting were off.

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kHostConnection = QStringLiteral("orvi-test-tray-host");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kItem = QStringLiteral(R"({"category":"login","title":"Mail","fields":[{"identifier":"password",)"
                                     R"("type":"password","reserved":true,"required":false,)"
                                     R"("data":{"label":"Password","value":"hunter2-secret"}}],"protected":false})");

QString hostName() {
    return QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid());
}

struct MenuEntry {
    int id = 0;
    QString label;
};

// One level of a dbusmenu layout, (ia{sv}av), and the levels below it.
void readLayout(const QDBusArgument& argument, QList<MenuEntry>& entries) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        readLayout(qvariant_cast<QDBusArgument>(child.variant()), entries);
    }
    argument.endArray();
    argument.endStructure();
    entries.append({id, properties.value(QStringLiteral("label")).toString()});
}
// The item's square icon pixmaps, a(iiay), by width; a pixmap whose bytes do not match its size is left out.
QMap<int, QByteArray> pixmapsOf(const QDBusArgument& argument) {
    QMap<int, QByteArray> pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        argument.beginStructure();
        argument >> width >> height >> data;
        argument.endStructure();
        if (width > 0 && width == height && data.size() == qsizetype(width) * height * 4) {
            pixmaps.insert(width, data);
        }
    }
    argument.endArray();
    return pixmaps;
}
} // namespace

class tst_E2eTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    // Without a watcher first: Qt asks once per process whether a tray is there, and none of these may make it ask.
    void withoutTrayTheSettingIsRefused_data();
    void withoutTrayTheSettingIsRefused();
    void withoutTrayCloseQuits_data();
    void withoutTrayCloseQuits();
    void settingShowsAndRemovesTheIcon();
    void menuOffersShowLockQuit();
    void menuLockLocksTheVault();
    void closeHidesAndTheIconShows_data();
    void closeHidesAndTheIconShows();
    void trayGoneBringsTheWindowBack();
    void quitAsksAboutUnsyncedChanges();

private:
    // The watcher, and by default the host registered with it as a panel registers.
    bool startWatcher(bool withHost = true);
    bool registerHost();
    void stopWatcher();
    // The application's item as the watcher lists it ("service" or "service/path"); empty while there is none.
    QString registeredItem();
    // A call from the host into the application, answered while the test's event loop runs: the application serves
    // its item in this very process.
    QDBusMessage ask(const QDBusMessage& message);
    QDBusMessage askItem(const QString& item, const QString& interface, const QString& method, const QVariantList& args,
                         const QString& path = QString());
    QList<MenuEntry> menuOf(const QString& item, QString* menuPath);
    void clickMenu(const QString& label);
    void closeWindow();
    // Closed as for quitting: the close went through and the window is gone from the screen (the platform's window is
    // destroyed), which quits the application once it is its last.
    bool closedForGood() const;
    // Only hidden: the window is out of sight but still there to be shown again.
    bool hiddenOnly() const;
    void openSettings();

    E2eHarness m_app;
    QProcess m_watcher;
    QDBusConnection m_host{QString()};
};

void tst_E2eTray::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    m_host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kHostConnection);
    QVERIFY(m_host.isConnected());
    QVERIFY(m_host.registerService(hostName()));
}

void tst_E2eTray::cleanup() {
    m_app.stop();
    stopWatcher();
}

bool tst_E2eTray::startWatcher(bool withHost) {
    m_watcher.start(QStringLiteral(ORVI_SNI_WATCHER), {});
    if (!m_watcher.waitForStarted()) {
        return false;
    }
    QDBusConnectionInterface* bus = m_host.interface();
    if (!QTest::qWaitFor([&] { return bus->isServiceRegistered(SystemTray::kWatcherService).value(); }, kTimeoutMs)) {
        return false;
    }
    return !withHost || registerHost();
}

bool tst_E2eTray::registerHost() {
    // The panel's part: a host is there to draw the icons.
    QDBusMessage host =
        QDBusMessage::createMethodCall(SystemTray::kWatcherService, SystemTray::kWatcherPath,
                                       SystemTray::kWatcherInterface, QStringLiteral("RegisterStatusNotifierHost"));
    host << hostName();
    // The watcher may own its name a moment before it serves its object: asked again until it answers.
    QDBusMessage reply;
    const bool registered =
        QTest::qWaitFor([&] { return (reply = m_host.call(host)).type() == QDBusMessage::ReplyMessage; }, kTimeoutMs);
    if (!registered) {
        qWarning() << "the watcher refused the host:" << reply.errorName() << reply.errorMessage();
    }
    return registered;
}

void tst_E2eTray::stopWatcher() {
    if (m_watcher.state() == QProcess::NotRunning) {
        return;
    }
    m_watcher.kill();
    m_watcher.waitForFinished();
    QTest::qWaitFor([&] { return !m_host.interface()->isServiceRegistered(SystemTray::kWatcherService).value(); },
                    kTimeoutMs);
}

QString tst_E2eTray::registeredItem() {
    QDBusMessage get = QDBusMessage::createMethodCall(SystemTray::kWatcherService, SystemTray::kWatcherPath,
                                                      kProperties, QStringLiteral("Get"));
    get << SystemTray::kWatcherInterface << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = m_host.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    const QStringList items = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toStringList();
    return items.size() == 1 ? items.constFirst() : QString();
}

QDBusMessage tst_E2eTray::ask(const QDBusMessage& message) {
    QDBusPendingCall pending = m_host.asyncCall(message, kTimeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QTest::qWaitFor([&] { return watcher.isFinished(); }, kTimeoutMs);
    return pending.reply();
}

QDBusMessage tst_E2eTray::askItem(const QString& item, const QString& interface, const QString& method,
                                  const QVariantList& args, const QString& path) {
    // "service/path", or the bare service at the item's usual path.
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? item : item.left(slash);
    const QString itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path.isEmpty() ? itemPath : path, interface, method);
    call.setArguments(args);
    return ask(call);
}

QList<MenuEntry> tst_E2eTray::menuOf(const QString& item, QString* menuPath) {
    const QDBusMessage menu =
        askItem(item, kProperties, QStringLiteral("Get"), {kItemInterface, QStringLiteral("Menu")});
    if (menu.type() != QDBusMessage::ReplyMessage || menu.arguments().isEmpty()) {
        return {};
    }
    *menuPath = qvariant_cast<QDBusVariant>(menu.arguments().constFirst()).variant().value<QDBusObjectPath>().path();
    const QDBusMessage layout =
        askItem(item, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()}, *menuPath);
    if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2) {
        return {};
    }
    QList<MenuEntry> entries;
    readLayout(qvariant_cast<QDBusArgument>(layout.arguments().at(1)), entries);
    return entries;
}

void tst_E2eTray::clickMenu(const QString& label) {
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(!(item = registeredItem()).isEmpty(), kTimeoutMs);
    QString path;
    const QList<MenuEntry> entries = menuOf(item, &path);
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.label == label; });
    QVERIFY2(entry != entries.end(), qPrintable(label));
    const QDBusMessage clicked =
        askItem(item, kMenuInterface, QStringLiteral("Event"),
                {entry->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u}, path);
    QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
}

void tst_E2eTray::closeWindow() {
    // What the window manager does for the close button.
    QMetaObject::invokeMethod(m_app.window(), "close", Qt::QueuedConnection);
}

bool tst_E2eTray::closedForGood() const {
    return QTest::qWaitFor([&] { return !m_app.window()->isVisible() && !m_app.window()->handle(); }, kTimeoutMs);
}

bool tst_E2eTray::hiddenOnly() const {
    return QTest::qWaitFor([&] { return !m_app.window()->isVisible(); }, kTimeoutMs) && m_app.window()->handle();
}

void tst_E2eTray::openSettings() {
    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    m_app.reveal(QStringLiteral("settingsMinimiseToTray"));
}

void tst_E2eTray::withoutTrayTheSettingIsRefused_data() {
    QTest::addColumn<bool>("watcher");
    QTest::addRow("no watcher") << false;
    // A watcher with no panel to draw its icons (left behind by a panel that crashed): an icon there is never seen.
    QTest::addRow("watcher without host") << true;
}

void tst_E2eTray::withoutTrayTheSettingIsRefused() {
    QFETCH(bool, watcher);
    if (watcher) {
        QVERIFY(startWatcher(false));
    }
    QVERIFY(m_app.startWithVault(E2eHarness::localOnly(), {kItem}));
    openSettings();
    QCOMPARE(m_app.textOf(QStringLiteral("settingsMinimiseToTray")), QStringLiteral("Minimise To Tray"));
    QQuickItem* row = m_app.find(QStringLiteral("settingsMinimiseToTray"));
    QCOMPARE(row->property("subtitle").toString(), SystemTray::noTrayMessage());
    if (!watcher) {
        m_app.shot(QStringLiteral("106-settings-tray-none"));
    }
    m_app.click(QStringLiteral("settingsMinimiseToTray"));
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("Minimise To Tray"));
    QCOMPARE(m_app.textOf(QStringLiteral("simpleDialogBody")), SystemTray::noTrayMessage());
    if (!watcher) {
        m_app.shot(QStringLiteral("107-settings-tray-refused"));
    }
    QVERIFY(m_app.closeSimpleDialog());
    QVERIFY(!ServiceRegistry::global().find<PersistenceService>()->minimiseToTray.get());
    QVERIFY(!row->property("on").toBool());
    if (watcher) {
        // The panel comes up after the application (started at login before it): the tray is there from then on.
        QVERIFY(registerHost());
        QTRY_COMPARE_WITH_TIMEOUT(row->property("subtitle").toString(),
                                  QStringLiteral("Keep Orvi in the tray when its window is closed"), kTimeoutMs);
    }
}

void tst_E2eTray::withoutTrayCloseQuits_data() {
    QTest::addColumn<bool>("storedOn");
    QTest::addRow("setting off") << false;
    // Turned on on another desktop, or before the panel went away: still no window hidden for good.
    QTest::addRow("setting on") << true;
}

void tst_E2eTray::withoutTrayCloseQuits() {
    QFETCH(bool, storedOn);
    E2eHarness::Settings settings = E2eHarness::localOnly();
    settings.append({QStringLiteral("minimise to tray"), storedOn ? QStringLiteral("true") : QStringLiteral("false")});
    QVERIFY(m_app.startWithVault(settings, {kItem}));
    closeWindow();
    QVERIFY(closedForGood());
    QVERIFY(!m_app.window()->findChild<QObject*>(QStringLiteral("trayIconLoader"))->property("item").value<QObject*>());
}

void tst_E2eTray::settingShowsAndRemovesTheIcon() {
    QVERIFY(startWatcher());
    QVERIFY(m_app.startWithVault(E2eHarness::localOnly(), {kItem}));
    openSettings();
    QQuickItem* row = m_app.find(QStringLiteral("settingsMinimiseToTray"));
    QTRY_COMPARE_WITH_TIMEOUT(row->property("subtitle").toString(),
                              QStringLiteral("Keep Orvi in the tray when its window is closed"), kTimeoutMs);
    QVERIFY(registeredItem().isEmpty());
    m_app.shot(QStringLiteral("108-settings-tray-off"));

    m_app.click(QStringLiteral("settingsMinimiseToTray"));
    QTRY_VERIFY_WITH_TIMEOUT(row->property("on").toBool(), kTimeoutMs);
    QVERIFY(ServiceRegistry::global().find<PersistenceService>()->minimiseToTray.get());
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(!(item = registeredItem()).isEmpty(), kTimeoutMs);
    // The packaged icon goes with the item as pixmaps (ARGB, width x height x 4 bytes), for a panel whose icon theme
    // does not hold ours.
    const QDBusMessage pixmaps =
        askItem(item, kProperties, QStringLiteral("Get"), {kItemInterface, QStringLiteral("IconPixmap")});
    QCOMPARE(pixmaps.type(), QDBusMessage::ReplyMessage);
    const QMap<int, QByteArray> icon = pixmapsOf(
        qvariant_cast<QDBusArgument>(qvariant_cast<QDBusVariant>(pixmaps.arguments().constFirst()).variant()));
    QVERIFY2(icon.contains(22), qPrintable(QDebug::toString(icon.keys())));
    // The packaged icon's green disc, opaque (ARGB in network order), and not a blank or missing picture.
    QVERIFY(icon.value(22).contains(QByteArray::fromHex("ff2e7d32")));
    m_app.shot(QStringLiteral("109-settings-tray-on"));

    m_app.click(QStringLiteral("settingsMinimiseToTray"));
    QTRY_VERIFY_WITH_TIMEOUT(!row->property("on").toBool(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(registeredItem().isEmpty(), kTimeoutMs);
    // And closing quits again.
    closeWindow();
    QVERIFY(closedForGood());
}

void tst_E2eTray::menuOffersShowLockQuit() {
    QVERIFY(startWatcher());
    E2eHarness::Settings settings = E2eHarness::localOnly();
    settings.append({QStringLiteral("minimise to tray"), QStringLiteral("true")});
    QVERIFY(m_app.startWithVault(settings, {kItem}));
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(!(item = registeredItem()).isEmpty(), kTimeoutMs);
    QString path;
    QStringList labels;
    for (const MenuEntry& entry : menuOf(item, &path)) {
        if (!entry.label.isEmpty()) {
            labels << entry.label;
        }
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("Show Orvi"), QStringLiteral("Lock"), QStringLiteral("Quit")}));
}

void tst_E2eTray::menuLockLocksTheVault() {
    QVERIFY(startWatcher());
    E2eHarness::Settings settings = E2eHarness::localOnly();
    settings.append({QStringLiteral("minimise to tray"), QStringLiteral("true")});
    QVERIFY(m_app.startWithVault(settings, {kItem}));
    QVERIFY(Globals::wallet);
    QVERIFY(HiveManager::items() && HiveManager::items()->length() == 1);
    closeWindow();
    QVERIFY(hiddenOnly());

    clickMenu(QStringLiteral("Lock"));
    QTRY_VERIFY_WITH_TIMEOUT(!Globals::wallet, kTimeoutMs);
    // As the lock button does: the items and the box's key are gone, the unlock screen is in every other's place.
    QVERIFY(!HiveManager::items() || !HiveManager::items()->isOpen() || HiveManager::items()->length() == 0);
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    // Locking is not showing: the window stays where the user put it.
    QVERIFY(!m_app.window()->isVisible());
    // A second lock of a locked vault changes nothing.
    clickMenu(QStringLiteral("Lock"));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/unlock"));
}

void tst_E2eTray::closeHidesAndTheIconShows_data() {
    QTest::addColumn<QString>("how"); // "activate": a click on the icon; else the menu entry of that label
    QTest::addRow("icon activated") << "activate";
    QTest::addRow("menu Show Orvi") << "Show Orvi";
}

void tst_E2eTray::closeHidesAndTheIconShows() {
    QFETCH(QString, how);
    QVERIFY(startWatcher());
    E2eHarness::Settings settings = E2eHarness::localOnly();
    settings.append({QStringLiteral("minimise to tray"), QStringLiteral("true")});
    QVERIFY(m_app.startWithVault(settings, {kItem}));
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(!(item = registeredItem()).isEmpty(), kTimeoutMs);

    closeWindow();
    QVERIFY(hiddenOnly());
    // Hidden is not locked: the vault follows the inactivity and session locks as with the window in sight.
    QVERIFY(Globals::wallet);

    if (how == QStringLiteral("activate")) {
        QCOMPARE(askItem(item, kItemInterface, QStringLiteral("Activate"), {0, 0}).type(), QDBusMessage::ReplyMessage);
    } else {
        clickMenu(how);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_app.window()->isVisible(), kTimeoutMs);
    QVERIFY(QTest::qWaitForWindowExposed(m_app.window()));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/"));
    // And the close button hides it again.
    closeWindow();
    QVERIFY(hiddenOnly());
}

void tst_E2eTray::trayGoneBringsTheWindowBack() {
    QVERIFY(startWatcher());
    E2eHarness::Settings settings = E2eHarness::localOnly();
    settings.append({QStringLiteral("minimise to tray"), QStringLiteral("true")});
    QVERIFY(m_app.startWithVault(settings, {kItem}));
    QTRY_VERIFY_WITH_TIMEOUT(!registeredItem().isEmpty(), kTimeoutMs);
    closeWindow();
    QVERIFY(hiddenOnly());

    // The panel crashes, and the watcher with it.
    stopWatcher();
    QTRY_VERIFY_WITH_TIMEOUT(m_app.window()->isVisible(), kTimeoutMs);
    closeWindow();
    QVERIFY(closedForGood());
}

void tst_E2eTray::quitAsksAboutUnsyncedChanges() {
    QVERIFY(startWatcher());
    E2eHarness::Settings settings = E2eHarness::localOnly();
    settings.append({QStringLiteral("minimise to tray"), QStringLiteral("true")});
    QVERIFY(m_app.startWithVault(settings, {kItem}));
    QTRY_VERIFY_WITH_TIMEOUT(!registeredItem().isEmpty(), kTimeoutMs);
    // Changes wait for a sync that is on: the close guard's case.
    auto* store = ServiceRegistry::global().find<PersistenceService>();
    QVERIFY(store->sync.set(true).ok());
    QVERIFY(store->vaultChangesCount.set(2).ok());
    closeWindow();
    QVERIFY(hiddenOnly());

    clickMenu(QStringLiteral("Quit"));
    // The question needs the window: it comes back with it.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.window()->isVisible(), kTimeoutMs);
    QVERIFY(m_app.waitFor(QStringLiteral("unsyncedChangesText")));
    QVERIFY(m_app.textOf(QStringLiteral("unsyncedChangesText")).contains(QStringLiteral("2 unsynced changes")));
    m_app.click(QStringLiteral("cancelCloseButton"));
    QVERIFY(m_app.waitGone(QStringLiteral("unsyncedChangesText")));
    QVERIFY(m_app.window()->isVisible());
    // Cancelled: the close button goes back to hiding, with no question.
    closeWindow();
    QVERIFY(hiddenOnly());
    QVERIFY(!m_app.find(QStringLiteral("unsyncedChangesText")));

    clickMenu(QStringLiteral("Quit"));
    QVERIFY(m_app.waitFor(QStringLiteral("forceCloseButton")));
    m_app.click(QStringLiteral("forceCloseButton"));
    QVERIFY(closedForGood());
}

QTEST_MAIN(tst_E2eTray)
#include "tst_e2e_tray.moc"
