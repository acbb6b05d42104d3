#include "AppStartup.h"
#include "MnemonicScreenController.h"
#include "Router.h"
#include "common/Globals.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// Whole journeys through the real application (real QML, real services, a temporary data folder), driven the way a
// user would: clicks and typing on elements found by objectName.
class TestE2eOnboarding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void createVaultThenUnlockAfterRestart();

private:
    void start();
    void stop();
    QQuickItem* find(const QString& objectName) const;
    template <typename T> T* findController() const;
    bool waitFor(const QString& objectName) const;
    // The text of a shown element; empty while it is hidden (a busy screen hides its content).
    QString textOf(const QString& objectName) const;
    void click(const QString& objectName);
    void type(const QString& objectName, const QString& text);
    bool waitRoute(const QString& route) const;
    void settle() const;
    // With ORVI_SCREENSHOT_DIR set (scripts/screenshots.sh), saves the window as <dir>/<name>.png.
    void shot(const QString& name) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

namespace {

constexpr int kTimeoutMs = 15000;
const QString kPassword = QStringLiteral("Correct#Horse9");

QQuickItem* findVisible(QQuickItem* root, const QString& objectName)
{
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (root->objectName() == objectName) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findVisible(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

template <typename T> T* findObject(QQuickItem* root)
{
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (T* found = root->findChild<T*>(QString(), Qt::FindDirectChildrenOnly)) {
        return found;
    }
    for (QQuickItem* child : root->childItems()) {
        if (T* found = findObject<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

void TestE2eOnboarding::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestE2eOnboarding::cleanupTestCase()
{
    stop();
}

void TestE2eOnboarding::start()
{
    QVERIFY(AppStartup::initServices().ok());
    m_engine = std::make_unique<QQmlApplicationEngine>();
    auto window = AppStartup::loadRootView(*m_engine);
    QVERIFY2(window.ok(), qPrintable(window.ok() ? QString() : window.error()));
    m_window = window.value();
    const QStringList wh = qEnvironmentVariable("ORVI_SCREENSHOT_SIZE").split(QLatin1Char(','));
    const QSize size = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
    if (size.isValid()) {
        m_window->setMinimumSize(size.boundedTo(m_window->minimumSize()));
        m_window->resize(size);
    }
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    Router::instance().offAllNamed(QStringLiteral("/"));
}

void TestE2eOnboarding::stop()
{
    m_engine.reset();
    m_window = nullptr;
    AppStartup::shutdown();
}

QQuickItem* TestE2eOnboarding::find(const QString& objectName) const
{
    // The window's root item holds the pages and the overlay of the popups (snack bar, dialogs).
    return findVisible(m_window->contentItem(), objectName);
}

template <typename T> T* TestE2eOnboarding::findController() const
{
    return findObject<T>(m_window->contentItem());
}

QString TestE2eOnboarding::textOf(const QString& objectName) const
{
    const QQuickItem* item = find(objectName);
    return item ? item->property("text").toString() : QString();
}

bool TestE2eOnboarding::waitFor(const QString& objectName) const
{
    return QTest::qWaitFor([&] { return find(objectName) != nullptr; }, kTimeoutMs);
}

void TestE2eOnboarding::settle() const
{
    QQuickItem* stack = find(QStringLiteral("routerStack"));
    QVERIFY(stack);
    QVERIFY(QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, kTimeoutMs));
}

void TestE2eOnboarding::shot(const QString& name) const
{
    const QString dir = qEnvironmentVariable("ORVI_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QTest::qWait(300);
    QVERIFY(m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

bool TestE2eOnboarding::waitRoute(const QString& route) const
{
    const bool reached = QTest::qWaitFor([&] { return Router::instance().currentRoute() == route; }, kTimeoutMs);
    settle();
    return reached;
}

void TestE2eOnboarding::click(const QString& objectName)
{
    QVERIFY2(waitFor(objectName), qPrintable(objectName));
    QQuickItem* item = find(objectName);
    QVERIFY2(QTest::qWaitFor([&] { return item->isEnabled(); }, kTimeoutMs), qPrintable(objectName + " disabled"));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

void TestE2eOnboarding::type(const QString& objectName, const QString& text)
{
    click(objectName);
    QQuickItem* item = find(objectName);
    QTRY_VERIFY(item->hasActiveFocus());
    for (const QChar c : text) {
        QTest::keyClick(m_window, c.toLatin1());
    }
}

void TestE2eOnboarding::createVaultThenUnlockAfterRestart()
{
    start();
    QVERIFY(waitRoute(QStringLiteral("/welcome")));
    shot(QStringLiteral("01-welcome"));

    click(QStringLiteral("createVaultButton"));
    QVERIFY(waitRoute(QStringLiteral("/mnemonic")));
    QCOMPARE(find(QStringLiteral("phraseWords")), nullptr); // hidden behind the blur until revealed
    shot(QStringLiteral("02-mnemonic-blurred"));
    click(QStringLiteral("revealButton"));
    QVERIFY(waitFor(QStringLiteral("phraseWords")));
    click(QStringLiteral("backedUpCheck"));
    QVERIFY(!find(QStringLiteral("continueButton"))->isEnabled());
    click(QStringLiteral("writtenDownCheck"));
    shot(QStringLiteral("03-mnemonic-revealed"));
    auto* mnemonic = findController<MnemonicScreenController>();
    QVERIFY(mnemonic);
    const QString phrase = mnemonic->phrase();
    QCOMPARE(phrase.split(QLatin1Char(' ')).size(), 24);
    click(QStringLiteral("continueButton"));
    QVERIFY(waitRoute(QStringLiteral("/verify_mnemonic")));

    // A phrase that differs only by a trailing blank is refused and the user stays.
    type(QStringLiteral("confirmSeedField"), phrase + QLatin1Char(' '));
    click(QStringLiteral("continueButton"));
    QVERIFY(waitFor(QStringLiteral("snackBarTitle")));
    QCOMPARE(textOf(QStringLiteral("snackBarTitle")),
             QStringLiteral("Incorrect Mnemonic Phrase"));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/verify_mnemonic"));
    shot(QStringLiteral("04-confirm-mismatch"));
    click(QStringLiteral("confirmSeedField"));
    QTest::keyClick(m_window, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Backspace);
    click(QStringLiteral("continueButton"));
    QVERIFY(waitRoute(QStringLiteral("/create_password")));
    QCOMPARE(Router::instance().depth(), 1); // the phrase screens cannot be reached with back

    type(QStringLiteral("passwordField"), kPassword);
    type(QStringLiteral("confirmationField"), kPassword);
    shot(QStringLiteral("05-create-password"));
    click(QStringLiteral("confirmButton"));
    QVERIFY(waitRoute(QStringLiteral("/sync_settings")));
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("wallet.json"))));

    click(QStringLiteral("offlineChoice"));
    shot(QStringLiteral("06-vault-management"));
    click(QStringLiteral("continueButton"));
    QVERIFY(waitRoute(QStringLiteral("/")));
    QVERIFY(waitFor(QStringLiteral("mainScreen")));
    shot(QStringLiteral("07-main"));
    stop();

    // A restart finds the vault locked; a wrong password costs an attempt, the right one opens the vault.
    start();
    QVERIFY(waitRoute(QStringLiteral("/unlock")));
    QVERIFY(waitFor(QStringLiteral("attemptsLeftLabel")));
    QCOMPARE(textOf(QStringLiteral("attemptsLeftLabel")), QStringLiteral("5 attempts left"));
    type(QStringLiteral("unlockPasswordField"), QStringLiteral("Wrong#Horse9"));
    click(QStringLiteral("unlockButton"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("attemptsLeftLabel")),
                              QStringLiteral("4 attempts left"), kTimeoutMs);
    QVERIFY(waitFor(QStringLiteral("snackBarTitle")));
    QCOMPARE(textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Incorrect password"));
    shot(QStringLiteral("08-unlock-wrong-password"));
    QVERIFY(!Globals::wallet);

    type(QStringLiteral("unlockPasswordField"), kPassword);
    click(QStringLiteral("unlockButton"));
    QVERIFY(waitRoute(QStringLiteral("/")));
    QVERIFY(waitFor(QStringLiteral("mainScreen")));
    QVERIFY(Globals::wallet);
}

QTEST_MAIN(TestE2eOnboarding)
#include "tst_e2e_onboarding.moc"
