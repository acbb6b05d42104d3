/*
 * Builds a vault on disk first, then checks what the application shows for it. The setup points
 * ORVI_DATA_DIR at a temporary directory, creates the vault there and adds three logins through
 * the command line, all before the application starts. The test function then unlocks that vault
 * in its own process, so it can read the screen by object name and also write straight into the
 * open item store.
 */
#include "E2eHarness.h"
#include "box/HiveManager.h"

#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// Password Health from the drawer: the score and counts of a vault made by orvi-cli, the screen following a change
// of the vault while it is open, and a finding's item opened by keyboard.
class TestE2ePasswordHealth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void scoreCountsAndItems();

private:
    // Declared before the harness, so it is destroyed after it: the directory outlives the
    // application using it.
    QTemporaryDir m_dir;
    E2eHarness m_app;
};

namespace {
const QString kPassword = QStringLiteral("Correct#Horse9");
// Not counted as weak, so giving it to both Bank and Shop shows up as reuse alone.
const QString kStrong = QStringLiteral("vK7#pQ2!mZ9$wR4&tX6@nB8*");
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;

// Both values go into the JSON unescaped, so neither may contain a quote or a backslash.
QString loginLine(const QString& title, const QString& password) {
    return QStringLiteral(R"({"category":"login","title":"%1","fields":[{"identifier":"password","type":"password",)"
                          R"("reserved":true,"required":false,"data":{"label":"Password","value":"%2"}}]})")
        .arg(title, password);
}
} // namespace

void TestE2ePasswordHealth::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(E2eHarness::createVault(m_dir.path(), kPassword,
                                    {{QStringLiteral("sync confirmed"), QStringLiteral("true")},
                                     {QStringLiteral("sync"), QStringLiteral("false")}}));
    for (const auto& [title, password] :
         QList<std::pair<QString, QString>>{{"Mail", "password"}, {"Bank", kStrong}, {"Shop", kStrong}}) {
        // Standard input carries the vault password on its first line and the item's JSON on the
        // second.
        QVERIFY(E2eHarness::runCli(m_dir.path(), {QStringLiteral("add")},
                                   kPassword + QLatin1Char('\n') + loginLine(title, password) + QLatin1Char('\n')));
    }
}

void TestE2ePasswordHealth::cleanupTestCase() {
    // Runs even when a failed check has left the test function early.
    m_app.stop();
}

void TestE2ePasswordHealth::scoreCountsAndItems() {
    m_app.start();
    m_app.window()->requestActivate();
    // The keyboard steps further down need the window to be active.
    QVERIFY(QTest::qWaitForWindowActive(m_app.window()));
    m_app.unlockToMain(kPassword);

    QVERIFY(m_app.openTool(QStringLiteral("passwordHealthEntry")));
    QVERIFY(m_app.waitRoute(QStringLiteral("/password_health")));
    // Only this first count is polled; the others are compared at once after it. Mail is the weak
    // one, and reuse counts items, not shared passwords: Bank and Shop give 2.
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("weakCount")), QStringLiteral("Weak: 1"), kTimeoutMs);
    QCOMPARE(m_app.textOf(QStringLiteral("reusedCount")), QStringLiteral("Reused: 2"));
    QCOMPARE(m_app.textOf(QStringLiteral("oldCount")), QStringLiteral("Old: 0"));
    QCOMPARE(m_app.textOf(QStringLiteral("healthScore")), QStringLiteral("0"));
    QVERIFY(m_app.find(QStringLiteral("healthRow_weak_0")));
    QVERIFY(m_app.find(QStringLiteral("healthRow_reused_1")));
    m_app.shot(QStringLiteral("password-health"));

    // The vault changes while the screen is open (a sync brings an item last changed two years ago): the screen
    // follows.
    HiveOrviField field;
    field.identifier = QStringLiteral("password");
    field.type = QStringLiteral("password");
    field.data.label = QStringLiteral("Password");
    // Differs from the other passwords, so only the item's age should add a finding.
    field.data.value = QStringLiteral("Ty7&Uq2#Ze5!Kp9@Lm3$Hq3%Lz8^");
    HiveOrviItem old = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Forum"), {field});
    old.metadata.createdTime = old.metadata.updatedTime = QDateTime::currentDateTimeUtc().addYears(-2);
    QVERIFY(HiveManager::items()->add(std::move(old)).ok());
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("oldCount")), QStringLiteral("Old: 1"), kTimeoutMs);
    QCOMPARE(m_app.textOf(QStringLiteral("healthScore")), QStringLiteral("0"));
    QVERIFY(m_app.find(QStringLiteral("healthRow_old_0")));

    // The weak item, reached by keyboard.
    QVERIFY(m_app.tabTo(QStringLiteral("healthOpen_weak_0")));
    m_app.key(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    // The existing item is opened for updating.
    QCOMPARE(Router::instance().parameters().value(QStringLiteral("mode")).toString(), QStringLiteral("update"));
    QVERIFY(m_app.waitStill(QStringLiteral("itemScreen")));
}

QTEST_MAIN(TestE2ePasswordHealth)
#include "tst_e2e_password_health.moc"
