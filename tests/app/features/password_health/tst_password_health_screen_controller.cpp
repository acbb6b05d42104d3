/*
 * Fills a real vault with logins whose passwords and ages are fixed, then checks what the password
 * health controller reports about them. The vault is prepared once and then started and stopped
 * around each test, so a test adds its own items and begins from the same route. The controller
 * does its work through the event loop, which is why the tests wait with QTRY_COMPARE for one
 * value before reading the others directly. Ages are measured against a fixed clock, so the
 * results don't depend on the day the tests run.
 */
#include "AppStartup.h"
#include "AppVault.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "features/password_health/PasswordHealthScreenController.h"
#include "keys/WalletService.h"
#include "shell/Router.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
// Several logins share this password to produce a reuse finding; the tests expect it not to count
// as weak.
const QString kStrong = QStringLiteral("vK7#pQ2!mZ9$wR4&tX6@nB8*");

HiveOrviItem login(const QString& title, const QString& password, qint64 daysAgo = 0) {
    HiveOrviField field;
    field.identifier = QStringLiteral("password");
    field.type = QStringLiteral("password");
    field.data.label = QStringLiteral("Password");
    field.data.value = password;
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), title, {field});
    // Both times are set back by the same amount, so the item looks untouched since it was
    // created: 400 days puts it in the old finding, the default 0 does not.
    item.metadata.createdTime = kNow.addDays(-daysAgo);
    item.metadata.updatedTime = kNow.addDays(-daysAgo);
    return item;
}

// The rows of the finding of that kind, as "title key".
QStringList rowsOf(const PasswordHealthScreenController& screen, const QString& kind) {
    // A kind that is absent and a kind without rows both give an empty list. Row order is kept, so
    // comparisons also check the order in which the controller lists its rows.
    QStringList rows;
    for (const QVariant& finding : screen.findings()) {
        const QVariantMap section = finding.toMap();
        if (section.value(QStringLiteral("kind")).toString() != kind) {
            continue;
        }
        for (const QVariant& row : section.value(QStringLiteral("rows")).toList()) {
            rows.append(row.toMap().value(QStringLiteral("title")).toString() + ' ' +
                        row.toMap().value(QStringLiteral("hiveKey")).toString());
        }
    }
    return rows;
}

} // namespace

// The health screen's controller against a real box: what it shows, that it follows the vault, and where its rows lead.
class TestPasswordHealthScreenController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsFindingsOfTheVault();
    void followsChangesOfTheVault();
    void emptyVault();
    void rowOpensItsItem();

private:
    std::unique_ptr<PasswordHealthScreenController> openScreen();
    static quint32 store(HiveOrviItem item) { return AppVault::store(std::move(item)); }

    AppVault m_vault;
};

void TestPasswordHealthScreenController::initTestCase() {
    QVERIFY(m_vault.prepare());
}

void TestPasswordHealthScreenController::init() {
    // The vault has to run before a test stores anything. The route is then reset, so that a later
    // "/item" can only come from the test itself.
    QVERIFY(m_vault.start());
    Router::instance().offAllNamed(QStringLiteral("/password_health"));
}

void TestPasswordHealthScreenController::cleanup() {
    m_vault.stop();
}

std::unique_ptr<PasswordHealthScreenController> TestPasswordHealthScreenController::openScreen() {
    auto screen = std::make_unique<PasswordHealthScreenController>();
    // The clock is replaced before the test next enters the event loop, and it returns the same
    // moment login() counts back from.
    screen->clock = [] { return kNow; };
    return screen;
}

void TestPasswordHealthScreenController::showsFindingsOfTheVault() {
    const quint32 weak = store(login(QStringLiteral("Mail"), QStringLiteral("password")));
    const quint32 first = store(login(QStringLiteral("Bank"), kStrong));
    const quint32 second = store(login(QStringLiteral("Shop"), kStrong));
    const quint32 old = store(login(QStringLiteral("Forum"), QStringLiteral("Hq3%Lz8^Jd1(Rf5)Ws9_Gy2+"), 400));
    store(login(QStringLiteral("Fine"), QStringLiteral("Ty7&Uq2#Ze5!Kp9@Lm3$")));
    auto screen = openScreen();
    // The spy is attached after construction, so the check below needs at least one progress
    // signal sent later than that.
    QSignalSpy progress(screen.get(), &PasswordHealthScreenController::progressChanged);
    QTRY_COMPARE(screen->passwords(), 5);
    QCOMPARE(screen->status(), ScreenController::Status::Success);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(screen->progress(), 1.0);
    QCOMPARE(screen->passwords(), 5);
    QCOMPARE(screen->weakCount(), 1);
    QCOMPARE(screen->reusedCount(), 2);
    QCOMPARE(screen->oldCount(), 1);
    // Mail is weak, Bank and Shop share a password and Forum is old, which leaves only Fine
    // without a finding: one of five, matching the expected 20.
    QCOMPARE(screen->score(), 20);
    QCOMPARE(rowsOf(*screen, "weak"), QStringList{QStringLiteral("Mail %1").arg(weak)});
    QCOMPARE(rowsOf(*screen, "reused"),
             (QStringList{QStringLiteral("Bank %1").arg(first), QStringLiteral("Shop %1").arg(second)}));
    QCOMPARE(rowsOf(*screen, "old"), QStringList{QStringLiteral("Forum %1").arg(old)});
}

void TestPasswordHealthScreenController::followsChangesOfTheVault() {
    const quint32 bank = store(login(QStringLiteral("Bank"), kStrong));
    auto screen = openScreen();
    QTRY_COMPARE(screen->passwords(), 1);
    QCOMPARE(screen->reusedCount(), 0);
    const quint32 shop = store(login(QStringLiteral("Shop"), kStrong));
    store(login(QStringLiteral("Mail"), QStringLiteral("password")));
    QTRY_COMPARE(screen->passwords(), 3);
    QCOMPARE(rowsOf(*screen, "reused"),
             (QStringList{QStringLiteral("Bank %1").arg(bank), QStringLiteral("Shop %1").arg(shop)}));
    // The copy goes to the trash: the password is no longer reused.
    HiveOrviItem trashed = *HiveManager::items()->get(shop);
    // Only this local copy changes until put() stores it under the same key. Shop then no longer
    // counts, so passwords go from 3 to 2 and Bank's password is left with a single use.
    trashed.trashed = true;
    QVERIFY(HiveManager::items()->put(shop, std::move(trashed)).ok());
    QTRY_COMPARE(screen->reusedCount(), 0);
    QCOMPARE(screen->passwords(), 2);
}

void TestPasswordHealthScreenController::emptyVault() {
    auto screen = openScreen();
    QTRY_COMPARE(screen->status(), ScreenController::Status::Empty);
    // With no passwords the score is the full 100, and the findings list still has its three
    // entries.
    QCOMPARE(screen->score(), 100);
    QCOMPARE(screen->findings().size(), 3);
}

void TestPasswordHealthScreenController::rowOpensItsItem() {
    const quint32 key = store(login(QStringLiteral("Mail"), QStringLiteral("password")));
    auto screen = openScreen();
    QTRY_COMPARE(screen->weakCount(), 1);
    screen->openItem(QString::number(key));
    // The route is waited for, and the parameters are read only once it has changed. The key
    // travels as text, so it is compared as a string.
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/item"));
    QCOMPARE(Router::instance().parameters().value(QStringLiteral("hiveKey")).toString(), QString::number(key));
    QCOMPARE(Router::instance().parameters().value(QStringLiteral("mode")).toString(), QStringLiteral("update"));
}

QTEST_MAIN(TestPasswordHealthScreenController)
#include "tst_password_health_screen_controller.moc"
