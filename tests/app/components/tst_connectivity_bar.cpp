/*
 * Starts the application's services before each test row and shuts them down afterwards, then
 * checks two layers: how a reachability value becomes the connected flag, and how that flag and
 * the sync setting together drive the QML strip. The first test works on a service object of its
 * own. The second changes the services that init() started and reads the result from the strip's
 * properties, so it depends on that start-up having succeeded.
 */
#include "AppStartup.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"
#include "shell/ConnectivityService.h"

#include <QNetworkInformation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// References the statically linked QML plugin so that the linker keeps it; the strip test loads
// its component from that module.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The network flag and the red strip built on it: only a lost network while cloud sync is on shows the strip.
class TestConnectivityBar : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reachabilityMapsToConnected_data();
    void reachabilityMapsToConnected();
    void stripShowsOnlyWhenOfflineWithSyncOn_data();
    void stripShowsOnlyWhenOfflineWithSyncOn();

private:
    // Shared by all rows of the run, so a row has to set the state it depends on itself.
    QTemporaryDir m_dir;
};

using Reachability = QNetworkInformation::Reachability;

void TestConnectivityBar::init() {
    QVERIFY(m_dir.isValid());
    // Has to come before initServices(), which would otherwise start without the test's directory
    // in its environment.
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QVERIFY(AppStartup::initServices().ok());
}

void TestConnectivityBar::cleanup() {
    AppStartup::shutdown();
}

void TestConnectivityBar::reachabilityMapsToConnected_data() {
    QTest::addColumn<Reachability>("reachability");
    QTest::addColumn<bool>("connected");
    QTest::addRow("no connection at all") << Reachability::Disconnected << false;
    // A monitor that cannot tell must not hide the sync button on a guess.
    QTest::addRow("unknown") << Reachability::Unknown << true;
    QTest::addRow("local network only") << Reachability::Local << true;
    QTest::addRow("site") << Reachability::Site << true;
    QTest::addRow("internet") << Reachability::Online << true;
}

void TestConnectivityBar::reachabilityMapsToConnected() {
    QFETCH(Reachability, reachability);
    QFETCH(bool, connected);
    // A fresh instance, so the signal count does not depend on what the started service has
    // already seen.
    ConnectivityService service(nullptr);
    QVERIFY(service.connected()); // true until the monitor says otherwise
    QSignalSpy changed(&service, &ConnectivityService::connectedChanged);
    service.setReachability(int(reachability));
    QCOMPARE(service.connected(), connected);
    // A signal means a real change: Online leaves the initial true alone and emits nothing,
    // Disconnected flips it once.
    QCOMPARE(changed.size(), connected ? 0 : 1);
}

void TestConnectivityBar::stripShowsOnlyWhenOfflineWithSyncOn_data() {
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("shown");
    QTest::addRow("offline, sync on") << false << true << true;
    QTest::addRow("offline, sync off") << false << false << false;
    QTest::addRow("online, sync on") << true << true << false;
}

void TestConnectivityBar::stripShowsOnlyWhenOfflineWithSyncOn() {
    QFETCH(bool, online);
    QFETCH(bool, sync);
    QFETCH(bool, shown);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Orvi/components/ConnectivityBar.qml")));
    std::unique_ptr<QObject> bar(component.create());
    QVERIFY2(bar, qPrintable(component.errorString()));

    // The strip already exists when the setting and the network change, so this also checks that
    // its bindings follow later changes.
    QVERIFY(ServiceRegistry::global().find<PersistenceService>()->sync.set(sync).ok());
    ConnectivityService::to()->setReachability(int(online ? Reachability::Online : Reachability::Disconnected));
    QCOMPARE(bar->property("shown").toBool(), shown);
    QCOMPARE(bar->property("implicitHeight").toReal(), shown ? 20.0 : 0.0);
}

QTEST_MAIN(TestConnectivityBar)
#include "tst_connectivity_bar.moc"
