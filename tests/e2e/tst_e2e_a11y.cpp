#include "E2eHarness.h"
#include "shared/MenuEntry.h"
#include "shell/Theme.h"

#include <QAccessible>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <map>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// What a screen reader meets on each screen the journeys reach: every shown control has a role and a name a person
// would say, no two controls of a screen share one (several "Actions" buttons), and the window's title names the
// screen. The tree walked is the one the desktop's accessibility bridge (AT-SPI on Linux) exports: Qt's accessible
// interfaces of the window, popups and dialogs included. Runs at the window size of ORVI_SCREENSHOT_SIZE too (bottom
// sheets and the sliding drawer on narrow windows).
class TestE2eA11y : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void newVaultScreens();
    void vaultBrowserScreens();

private:
    // Walks the window's accessible tree as it is now and records what it finds under that screen's name.
    void walk(const QString& screen);
    void chooseEntry(const QString& title);
    bool wide() const { return m_app.window()->width() >= 800; }

    struct Tally {
        int named = 0;
        int total = 0;
    };
    QTemporaryDir m_dir;
    E2eHarness m_app;
    std::vector<std::pair<QString, Tally>> m_tallies;
    QStringList m_faults;
};

namespace {
const QString kPassword = QStringLiteral("Correct#Horse9");

// The roles a user acts on; a shown one of these without a name is a control a screen reader cannot announce.
bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::TreeItem:
        return true;
    default:
        return false;
    }
}

// A control named in a failure: its role, its objectName and where it sits.
QString describe(QAccessibleInterface* iface) {
    QStringList path;
    for (QAccessibleInterface* up = iface->parent(); up && path.size() < 4; up = up->parent()) {
        if (up->object() && !up->object()->objectName().isEmpty()) {
            path.prepend(up->object()->objectName());
        }
    }
    const QString name = iface->object() ? iface->object()->objectName() : QString();
    return QStringLiteral("%1 \"%2\" (%3) in %4")
        .arg(QString::fromLatin1(
                 QAccessible::staticMetaObject.enumerator(QAccessible::staticMetaObject.indexOfEnumerator("Role"))
                     .valueToKey(iface->role())),
             iface->text(QAccessible::Name), name.isEmpty() ? QStringLiteral("no objectName") : name,
             path.join(QLatin1Char('/')));
}

void collect(QAccessibleInterface* iface, QList<QAccessibleInterface*>& shown) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || child->state().invisible) {
            continue; // a hidden branch: nothing under it is shown either
        }
        if (!child->state().offscreen) {
            shown << child;
        }
        collect(child, shown);
    }
}
} // namespace

void TestE2eA11y::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // As when an assistive technology is listening (QT_LINUX_ACCESSIBILITY_ALWAYS_ON on the desktop): the controls
    // then give themselves their roles and names as they are built.
    QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(accessibility);
    accessibility->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestE2eA11y::cleanupTestCase() {
    m_app.stop();
    QString table = QStringLiteral("named / shown controls per screen:");
    for (const auto& [screen, tally] : m_tallies) {
        table += QStringLiteral("\n  %1: %2 / %3").arg(screen).arg(tally.named).arg(tally.total);
    }
    qInfo().noquote() << table;
    if (!m_faults.isEmpty()) {
        qInfo().noquote() << "found, before the journey stopped:\n" + m_faults.join(QLatin1Char('\n'));
    }
}

void TestE2eA11y::walk(const QString& screen) {
    m_app.settle();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(m_app.window());
    QVERIFY(root);
    const QString title = root->text(QAccessible::Name);
    if (!title.startsWith(QStringLiteral("Orvi")) || title == QStringLiteral("Orvi")) {
        m_faults << QStringLiteral("%1: the window's title \"%2\" does not name the screen").arg(screen, title);
    }
    QList<QAccessibleInterface*> shown;
    collect(root, shown);
    // Menus, sheets and dialogs live in the window's overlay; each open one is walked from its own item, so that a
    // popup's controls count wherever the tree above hangs them.
    for (QQuickItem* layer : m_app.window()->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay")) {
            continue;
        }
        for (QQuickItem* popup : layer->childItems()) {
            QAccessibleInterface* iface = popup->isVisible() ? QAccessible::queryAccessibleInterface(popup) : nullptr;
            if (iface && !shown.contains(iface)) {
                shown << iface;
                collect(iface, shown);
            }
        }
    }
    // The tree above may hang a popup under the window too: each control counts once.
    QList<QAccessibleInterface*> once;
    for (QAccessibleInterface* iface : shown) {
        if (!once.contains(iface)) {
            once << iface;
        }
    }
    shown = once;
    Tally tally;
    std::map<std::pair<int, QString>, QList<QAccessibleInterface*>> byName;
    for (QAccessibleInterface* iface : shown) {
        if (!interactive(iface->role())) {
            continue;
        }
        ++tally.total;
        QString name = iface->text(QAccessible::Name).trimmed();
        // Qt Quick gives a password field no name, only a description, and a screen reader announces that one.
        if (name.isEmpty() && iface->state().passwordEdit) {
            name = iface->text(QAccessible::Description).trimmed();
        }
        if (name.isEmpty()) {
            m_faults << screen + QStringLiteral(": no name: ") + describe(iface);
            continue;
        }
        ++tally.named;
        byName[{iface->role(), name}] << iface;
    }
    for (const auto& [key, same] : byName) {
        if (same.size() > 1) {
            m_faults << screen + QStringLiteral(": %1 controls share the name: ").arg(same.size()) + describe(same[0]);
        }
    }
    // With ORVI_SCREENSHOT_DIR set, each screen as the walk found it.
    m_app.shot(QString(screen).replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-")) +
               QLatin1Char('-') + QString::number(m_app.window()->width()));
    m_tallies.emplace_back(
        screen + QStringLiteral(" (") + QString::number(m_app.window()->width()) + QStringLiteral(" wide)"), tally);
}

void TestE2eA11y::chooseEntry(const QString& title) {
    const QString prefix = wide() ? QStringLiteral("menuEntry_") : QStringLiteral("sheetEntry_");
    QQuickItem* found = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QQuickItem* item : itemsUnder(m_app.window()->contentItem())) {
                if (item->isVisible() && item->objectName().startsWith(prefix) &&
                    MenuEntry::from(item->property("modelData")).title == title) {
                    found = item;
                    return true;
                }
            }
            return false;
        },
        E2eHarness::kTimeoutMs));
    QVERIFY(m_app.waitStill(found));
    clickCentre(m_app.window(), found);
}

void TestE2eA11y::newVaultScreens() {
    m_app.start();
    QVERIFY(m_app.waitRoute(QStringLiteral("/welcome")));
    walk(QStringLiteral("welcome"));

    m_app.click(QStringLiteral("createVaultButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/mnemonic")));
    walk(QStringLiteral("seed phrase, hidden"));
    m_app.click(QStringLiteral("revealButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("phraseWords")));
    walk(QStringLiteral("seed phrase"));
    // The words as shown, to type back in.
    const QStringList words = m_app.shownPhrase();
    QCOMPARE(words.size(), 24);
    m_app.click(QStringLiteral("backedUpCheck"));
    m_app.click(QStringLiteral("writtenDownCheck"));
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/verify_mnemonic")));
    walk(QStringLiteral("confirm seed phrase"));
    m_app.type(QStringLiteral("confirmSeedField"), words.join(QLatin1Char(' ')));
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/create_password")));
    walk(QStringLiteral("master password"));
    m_app.type(QStringLiteral("passwordField"), kPassword);
    m_app.type(QStringLiteral("confirmationField"), kPassword);
    m_app.click(QStringLiteral("confirmButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/sync_settings")));
    walk(QStringLiteral("vault management"));
    m_app.click(QStringLiteral("offlineChoice"));
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("noItemsPlaceholder")));
    walk(QStringLiteral("vault browser, empty"));

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QLatin1Char('\n'))));
}

void TestE2eA11y::vaultBrowserScreens() {
    m_faults.clear();
    QVERIFY(Router::instance().currentRoute() == QStringLiteral("/"));
    m_app.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app.window()));

    m_app.click(QStringLiteral("addButton"));
    QVERIFY(m_app.waitStill(wide() ? QStringLiteral("menuEntry_0") : QStringLiteral("sheetEntry_0")));
    walk(QStringLiteral("add menu"));
    chooseEntry(QStringLiteral("Login"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("titleField")));
    walk(QStringLiteral("new login"));
    m_app.type(QStringLiteral("titleField"), QStringLiteral("Alpha"));
    m_app.revealInForm(QStringLiteral("itemForm"), QStringLiteral("field_website"));
    m_app.type(QStringLiteral("field_website"), QStringLiteral("alpha.example.com"));
    m_app.revealInForm(QStringLiteral("itemForm"), QStringLiteral("favoriteCheck"));
    m_app.clickWithin(QStringLiteral("itemScreen"), QStringLiteral("favoriteCheck"));
    m_app.key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitGone(QStringLiteral("itemScreen")));
    m_app.key(Qt::Key_N, Qt::ControlModifier);
    chooseEntry(QStringLiteral("Login"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("titleField")));
    m_app.type(QStringLiteral("titleField"), QStringLiteral("Beta"));
    m_app.revealInForm(QStringLiteral("itemForm"), QStringLiteral("field_website"));
    m_app.type(QStringLiteral("field_website"), QStringLiteral("beta.example.com"));
    m_app.key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitGone(QStringLiteral("itemScreen")));
    QVERIFY(m_app.waitStill(QStringLiteral("itemTile_1")));
    walk(QStringLiteral("vault browser"));

    // Each tile reads as one element, its title, category and marks.
    QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(m_app.find(QStringLiteral("itemTile_0")));
    QVERIFY(tile);
    const QString tileName = tile->text(QAccessible::Name);
    if (tile->role() != QAccessible::ListItem ||
        tileName.compare(QStringLiteral("Alpha, Login, alpha.example.com, Favorite, Protected"), Qt::CaseInsensitive)) {
        m_faults << QStringLiteral("the tile reads \"%1\"").arg(tileName);
    }

    m_app.click(QStringLiteral("sortButton"));
    QVERIFY(m_app.waitStill(wide() ? QStringLiteral("menuEntry_0") : QStringLiteral("sheetEntry_0")));
    walk(QStringLiteral("sort menu"));
    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitGone(wide() ? QStringLiteral("menuEntry_0") : QStringLiteral("sheetEntry_0")));

    QQuickItem* alpha = m_app.find(QStringLiteral("itemTile_0"));
    QVERIFY(alpha);
    QQuickItem* actions = alpha->findChild<QQuickItem*>(QStringLiteral("tileMenuButton"));
    QVERIFY(actions && m_app.waitStill(actions));
    clickCentre(m_app.window(), actions);
    QVERIFY(m_app.waitStill(wide() ? QStringLiteral("menuEntry_0") : QStringLiteral("sheetEntry_0")));
    walk(QStringLiteral("item actions"));
    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitGone(wide() ? QStringLiteral("menuEntry_0") : QStringLiteral("sheetEntry_0")));

    if (!wide()) {
        m_app.click(QStringLiteral("drawerButton"));
        QVERIFY(m_app.waitStill(QStringLiteral("settingsEntry")));
        walk(QStringLiteral("drawer"));
        m_app.key(Qt::Key_Escape);
        QVERIFY(m_app.waitGone(QStringLiteral("settingsEntry")));
    }

    m_app.click(QStringLiteral("searchButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("searchField")));
    m_app.type(QStringLiteral("searchField"), QStringLiteral("a"));
    QVERIFY(m_app.waitFor(QStringLiteral("searchResults")));
    walk(QStringLiteral("search"));
    m_app.click(QStringLiteral("searchBackButton"));
    QVERIFY(m_app.waitGone(QStringLiteral("searchPage")));

    // A protected item opens after the password.
    m_app.click(QStringLiteral("itemTile_0"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QVERIFY(m_app.waitStill(QStringLiteral("unlockPasswordField")));
    walk(QStringLiteral("password prompt"));
    m_app.type(QStringLiteral("unlockPasswordField"), kPassword);
    m_app.click(QStringLiteral("unlockButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("titleField")));
    walk(QStringLiteral("item"));
    m_app.clickWithin(QStringLiteral("itemScreen"), QStringLiteral("itemMenuButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("menu_copy")));
    walk(QStringLiteral("item menu"));
    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitGone(QStringLiteral("menu_copy")));
    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));

    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(m_app.waitStill(QStringLiteral("settingsLock")));
    walk(QStringLiteral("settings"));
    m_app.click(QStringLiteral("settingsTheme"));
    QVERIFY(m_app.waitStill(wide() ? QStringLiteral("menuEntry_0") : QStringLiteral("sheetEntry_0")));
    walk(QStringLiteral("theme menu"));
    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitGone(wide() ? QStringLiteral("menuEntry_0") : QStringLiteral("sheetEntry_0")));

    m_app.reveal(QStringLiteral("settingsLock"));
    m_app.click(QStringLiteral("settingsLock"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QVERIFY(m_app.waitStill(QStringLiteral("unlockPasswordField")));
    walk(QStringLiteral("unlock"));

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestE2eA11y)
#include "tst_e2e_a11y.moc"
