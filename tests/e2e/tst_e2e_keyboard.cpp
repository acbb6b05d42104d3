#include "E2eHarness.h"
#include "common/Globals.h"

#include <QClipboard>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The application with the keyboard alone, no mouse event anywhere: Tab moves the focus, Return activates what has
// it, Space ticks a box, Escape closes, and the shortcuts do the rest.
class TestE2eKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void createAddFindCopyLockUnlock();

private:
    // Presses Tab until the element of that name has the focus; false when a whole round of the screen never reaches
    // it.
    bool tabTo(const QString& objectName);
    QString focused() const;
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { m_app.key(key, modifiers); }
    void typeText(const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(m_app.window(), c.toLatin1());
        }
    }

    QTemporaryDir m_dir;
    E2eHarness m_app;
};

namespace {
const QString kPassword = QStringLiteral("Correct#Horse9");
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
} // namespace

void TestE2eKeyboard::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestE2eKeyboard::cleanupTestCase() {
    m_app.stop();
}

QString TestE2eKeyboard::focused() const {
    const QQuickItem* item = m_app.window()->activeFocusItem();
    return item ? item->objectName() : QString();
}

bool TestE2eKeyboard::tabTo(const QString& objectName) {
    if (!m_app.waitStill(objectName)) {
        return false;
    }
    for (int presses = 0; presses < 80; ++presses) {
        if (focused() == objectName) {
            return true;
        }
        press(Qt::Key_Tab);
    }
    qWarning() << "Tab never reached" << objectName << "; the focus is on" << focused();
    return false;
}

void TestE2eKeyboard::createAddFindCopyLockUnlock() {
    m_app.start();
    m_app.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app.window()));
    QVERIFY(m_app.waitRoute(QStringLiteral("/welcome")));

    // A new vault: a generated phrase, revealed, written down, typed back in, and a password.
    QVERIFY(tabTo(QStringLiteral("createVaultButton")));
    m_app.shot(QStringLiteral("keyboard-welcome-") + QString::number(m_app.window()->width()));
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/mnemonic")));
    QVERIFY(tabTo(QStringLiteral("revealButton")));
    press(Qt::Key_Return);
    QVERIFY(m_app.waitFor(QStringLiteral("phraseWords")));
    const QStringList words = m_app.shownPhrase();
    QCOMPARE(words.size(), 24);
    // Copied by the button the right click stands for, and by its shortcut.
    QGuiApplication::clipboard()->clear();
    QVERIFY(tabTo(QStringLiteral("copyPhraseButton")));
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), words.join(QLatin1Char(' ')), kTimeoutMs);
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), words.join(QLatin1Char(' ')), kTimeoutMs);
    QCOMPARE(m_app.shownPhrase(), words); // copying never replaces the phrase
    QVERIFY(tabTo(QStringLiteral("backedUpCheck")));
    press(Qt::Key_Space);
    QVERIFY(tabTo(QStringLiteral("writtenDownCheck")));
    press(Qt::Key_Return);
    QVERIFY(tabTo(QStringLiteral("continueButton")));
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/verify_mnemonic")));
    QVERIFY(tabTo(QStringLiteral("confirmSeedField")));
    typeText(words.join(QLatin1Char(' ')));
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/create_password")));
    QTRY_COMPARE_WITH_TIMEOUT(focused(), QStringLiteral("passwordField"), kTimeoutMs);
    typeText(kPassword);
    press(Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("confirmationField"));
    typeText(kPassword);
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/sync_settings")));
    QVERIFY(tabTo(QStringLiteral("offlineChoice")));
    press(Qt::Key_Return);
    QVERIFY(tabTo(QStringLiteral("continueButton")));
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("mainScreen")));

    // An item: the add menu with its shortcut, the first entry reached with the arrows, the form with Tab.
    press(Qt::Key_N, Qt::ControlModifier);
    // A popup menu on wide windows, a bottom sheet on narrow ones.
    const QString login =
        m_app.window()->width() >= 800 ? QStringLiteral("menuEntry_1") : QStringLiteral("sheetEntry_1");
    QVERIFY(m_app.waitStill(login));
    for (int presses = 0; presses < 30 && focused() != login; ++presses) {
        press(Qt::Key_Down); // the second entry, a login
    }
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QTRY_COMPARE_WITH_TIMEOUT(focused(), QStringLiteral("titleField"), kTimeoutMs);
    typeText(QStringLiteral("Alpha"));
    QVERIFY(tabTo(QStringLiteral("field_website")));
    typeText(QStringLiteral("alpha.example.com"));
    press(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitGone(QStringLiteral("itemScreen")));

    // Found by search: the field has the focus, Tab leads to the result, Return opens it once the password is given
    // again (a login is protected).
    press(Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(focused(), QStringLiteral("searchField"), kTimeoutMs);
    typeText(QStringLiteral("alp"));
    QVERIFY(m_app.waitFor(QStringLiteral("searchResults")));
    QVERIFY(tabTo(QStringLiteral("itemTile_0")));
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QTRY_COMPARE_WITH_TIMEOUT(focused(), QStringLiteral("unlockPasswordField"), kTimeoutMs);
    typeText(kPassword);
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));

    // Copied from the item's menu.
    QGuiApplication::clipboard()->clear();
    QVERIFY(tabTo(QStringLiteral("itemMenuButton")));
    press(Qt::Key_Return);
    QVERIFY(m_app.waitStill(QStringLiteral("menu_copy")));
    for (int presses = 0; presses < 10 && focused() != QStringLiteral("menu_copy"); ++presses) {
        press(Qt::Key_Down);
    }
    press(Qt::Key_Return);
    // The login's website, its one value worth copying.
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains(QStringLiteral("alpha.example.com")),
                             kTimeoutMs);
    QVERIFY(m_app.waitGone(QStringLiteral("menu_copy"))); // the menu has closed: Escape is the item screen's
    press(Qt::Key_Escape);
    QVERIFY2(m_app.waitRoute(QStringLiteral("/")), qPrintable(focused()));
    QVERIFY(m_app.waitGone(QStringLiteral("itemScreen")));
    press(Qt::Key_Escape); // and the search
    QVERIFY(m_app.waitGone(QStringLiteral("searchPage")));

    // Locked from the settings, reached through the drawer, and opened again.
    if (!m_app.find(QStringLiteral("settingsEntry"))) {
        QVERIFY(tabTo(QStringLiteral("drawerButton")));
        press(Qt::Key_Return);
    }
    QVERIFY(tabTo(QStringLiteral("settingsEntry")));
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(tabTo(QStringLiteral("settingsLock")));
    m_app.shot(QStringLiteral("keyboard-settings-") + QString::number(m_app.window()->width()));
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QVERIFY(!Globals::wallet);
    QTRY_COMPARE_WITH_TIMEOUT(focused(), QStringLiteral("unlockPasswordField"), kTimeoutMs);
    typeText(kPassword);
    press(Qt::Key_Return);
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("itemTile_0")));
    QVERIFY(Globals::wallet);
}

QTEST_MAIN(TestE2eKeyboard)
#include "tst_e2e_keyboard.moc"
