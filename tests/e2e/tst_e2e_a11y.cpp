#include "Contrast.h"
#include "E2eHarness.h"
#include "shared/MenuEntry.h"
#include "shell/Theme.h"

#include <QAccessible>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <map>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// What a screen reader meets on each screen the journeys reach, and on the screens reached by their routes (wallet,
// about, export, import, storage, IPFS, the explorers, the item's JSON): every shown control has a role and a name a
// person would say, no two controls of a screen share one (several "Actions" buttons), and the window's title names the
// screen. The tree walked is the one the desktop's accessibility bridge (AT-SPI on Linux) exports: Qt's accessible
// interfaces of the window, popups and dialogs included. With ORVI_TEST_ATSPI set (CTest sets it, on an X server of
// its own) each screen is also read the way a screen reader reads it: over the desktop's accessibility bus, by a walker
// in another process, while this process serves its calls. On each screen, too, every text is shown whole (not elided,
// not spilling out of its box, not out of the window where nothing scrolls), and the placeholders, checked boxes and
// focused fields stand out from what is behind them. Runs at the window size of ORVI_SCREENSHOT_SIZE, in the theme of
// ORVI_SCREENSHOT_THEME and with the desktop's text ORVI_TEST_FONT_SCALE times larger, as CTest's variants ask.
class TestE2eA11y : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void newVaultScreens();
    void vaultBrowserScreens();
    void otherScreens();

private:
    // Walks the window's accessible tree as it is now and records what it finds under that screen's name; then, with
    // the bus walk on, the same screen over the accessibility bus.
    void walk(const QString& screen);
    void walkBus(const QString& screen);
    // Records the texts of the screen that a user cannot read whole: cut short, spilling out of their box, or out of
    // the window where no scrolling reaches them.
    void checkTextFits(const QString& screen);
    // Records the fields, boxes and buttons whose state or caption does not stand out from what is behind them:
    // placeholders and highlighted buttons' texts below 4.5:1, a checked box's fill or a focused field's line below
    // 3:1.
    void checkControlColours(const QString& screen);
    void chooseEntry(const QString& title);
    bool wide() const { return m_app.window()->width() >= 800; }

    struct Tally {
        int named = 0;
        int total = 0;
    };
    QTemporaryDir m_dir;
    E2eHarness m_app;
    std::vector<std::pair<QString, Tally>> m_tallies;
    std::vector<std::pair<QString, Tally>> m_busTallies;
    QStringList m_faults;
    bool m_walkBus = false;
};

namespace {
const QString kPassword = QStringLiteral("Correct#Horse9");
// A guard against a walker that hangs, not a measure: a screen's walk takes about a second.
constexpr int kBusWalkGuardMs = 120000;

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
    // A desktop set to larger text (ORVI_TEST_FONT_SCALE times the screens' body text): the platform theme hands the
    // application its font before any window is built.
    if (const qreal scale = qEnvironmentVariable("ORVI_TEST_FONT_SCALE").toDouble(); scale > 0) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(qRound(Theme::kDesignBodyPx * scale));
        QGuiApplication::setFont(font);
        QCOMPARE(Theme::instance().fontScale(), scale);
    }
    // As when an assistive technology is listening (QT_LINUX_ACCESSIBILITY_ALWAYS_ON on the desktop): the controls
    // then give themselves their roles and names as they are built.
    QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(accessibility);
    accessibility->setActive(true);
    QVERIFY(QAccessible::isActive());
    // The bus walk needs Qt's bridge to the accessibility bus, which only the X platform starts.
    m_walkBus = qEnvironmentVariableIsSet("ORVI_TEST_ATSPI");
    if (m_walkBus) {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    }
}

void TestE2eA11y::cleanupTestCase() {
    m_app.stop();
    const auto print = [](const QString& heading, const std::vector<std::pair<QString, Tally>>& tallies) {
        QString table = heading;
        for (const auto& [screen, tally] : tallies) {
            table += QStringLiteral("\n  %1: %2 / %3").arg(screen).arg(tally.named).arg(tally.total);
        }
        qInfo().noquote() << table;
    };
    print(QStringLiteral("named / shown controls per screen, Qt's accessible tree:"), m_tallies);
    if (m_walkBus) {
        print(QStringLiteral("named / shown controls per screen, over the accessibility bus (AT-SPI):"), m_busTallies);
    }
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
    m_app.shot(screen.toLower().replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-")) +
               QLatin1Char('-') + QString::number(m_app.window()->width()));
    m_tallies.emplace_back(
        screen + QStringLiteral(" (") + QString::number(m_app.window()->width()) + QStringLiteral(" wide)"), tally);
    checkTextFits(screen);
    checkControlColours(screen);
    if (m_walkBus) {
        walkBus(screen);
    }
}

namespace {
struct Placed {
    QQuickItem* item;
    bool scrolls; // inside a view the user can scroll
};

void shownUnder(QQuickItem* item, bool scrolls, QList<Placed>& shown) {
    if (!item->isVisible() || item->opacity() <= 0) {
        return;
    }
    shown << Placed{item, scrolls};
    const bool flickable = item->inherits("QQuickFlickable");
    for (QQuickItem* child : item->childItems()) {
        shownUnder(child, scrolls || flickable, shown);
    }
}

QString textPlace(QQuickItem* item) {
    QStringList path;
    for (QQuickItem* up = item; up && path.size() < 4; up = up->parentItem()) {
        if (!up->objectName().isEmpty()) {
            path.prepend(up->objectName());
        }
    }
    return QStringLiteral("\"%1\" (%2 in %3)")
        .arg(item->property("text").toString().left(40), QString::fromLatin1(item->metaObject()->className()),
             path.join(QLatin1Char('/')));
}
} // namespace

void TestE2eA11y::checkTextFits(const QString& screen) {
    QQuickWindow* window = m_app.window();
    const QRectF inside = QRectF(QPointF(0, 0), window->size()).adjusted(-1, -1, 1, 1);
    QList<Placed> shown;
    shownUnder(window->contentItem(), false, shown);
    for (const auto& [item, scrolls] : shown) {
        const bool text = item->inherits("QQuickText");
        if (!text && !item->inherits("QQuickControl")) {
            continue;
        }
        const QRectF onScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (!onScene.isEmpty() && (onScene.left() < inside.left() || onScene.right() > inside.right() ||
                                   (!scrolls && onScene.bottom() > inside.bottom()))) {
            m_faults << screen + QStringLiteral(": out of the window: ") + textPlace(item) +
                            QStringLiteral(" at %1,%2 %3 x %4")
                                .arg(onScene.x())
                                .arg(onScene.y())
                                .arg(onScene.width())
                                .arg(onScene.height());
            continue;
        }
        if (!text || item->property("text").toString().isEmpty()) {
            continue;
        }
        if (item->property("truncated").toBool()) {
            m_faults << screen + QStringLiteral(": cut short: ") + textPlace(item);
        } else if (item->property("contentWidth").toReal() > item->width() + 1 ||
                   item->property("contentHeight").toReal() > item->height() + 1) {
            m_faults << screen + QStringLiteral(": larger than its box: ") + textPlace(item) +
                            QStringLiteral(" %1 x %2 in %3 x %4")
                                .arg(item->property("contentWidth").toReal())
                                .arg(item->property("contentHeight").toReal())
                                .arg(item->width())
                                .arg(item->height());
        }
    }
}

namespace {
QColor opaqueColour(const QObject* item) {
    const QColor colour = item ? item->property("color").value<QColor>() : QColor();
    return colour.isValid() && colour.alpha() == 255 ? colour : QColor();
}

// What a control is drawn on: the first ancestor that paints itself or whose background does, else the window.
QColor backdrop(const QQuickItem* item, const QQuickWindow* window) {
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (const QColor own = opaqueColour(up); own.isValid() && up->inherits("QQuickRectangle")) {
            return own;
        }
        const auto* background = up->property("background").value<QQuickItem*>();
        if (const QColor fill = opaqueColour(background); fill.isValid() && background->isVisible()) {
            return fill;
        }
    }
    return window->color();
}
} // namespace

void TestE2eA11y::checkControlColours(const QString& screen) {
    QList<Placed> shown;
    shownUnder(m_app.window()->contentItem(), false, shown);
    const auto check = [&](QQuickItem* item, const char* what, const QColor& colour, double minimum) {
        const QColor behind = backdrop(item, m_app.window());
        const double ratio = Contrast::ratio(colour, behind);
        if (ratio < minimum) {
            m_faults << screen +
                            QStringLiteral(": %1 %2 on %3, %4:1, of ")
                                .arg(QLatin1String(what), colour.name(QColor::HexArgb), behind.name())
                                .arg(ratio, 0, 'f', 2) +
                            textPlace(item);
        }
    };
    for (const auto& [item, scrolls] : shown) {
        if (item->inherits("QQuickTextField") || item->inherits("QQuickTextArea")) {
            if (!item->property("placeholderText").toString().isEmpty()) {
                check(item, "placeholder", item->property("placeholderTextColor").value<QColor>(), Contrast::kText);
            }
            const auto* line = item->property("background").value<QQuickItem*>();
            if (item->hasActiveFocus() && line && line->isVisible()) {
                check(item, "focused field's line", line->property("color").value<QColor>(), Contrast::kGlyph);
            }
        } else if (item->inherits("QQuickButton") && item->property("highlighted").toBool()) {
            // The text of a highlighted button on its own fill (a custom content item has no one colour).
            const auto* fill = item->property("background").value<QQuickItem*>();
            const auto* label = item->property("contentItem").value<QQuickItem*>();
            const QColor text = label ? label->property("color").value<QColor>() : QColor();
            const QColor behind = opaqueColour(fill);
            if (text.isValid() && behind.isValid() && Contrast::ratio(text, behind) < Contrast::kText) {
                m_faults << screen +
                                QStringLiteral(": highlighted button's text %1 on %2, %3:1, of ")
                                    .arg(text.name(QColor::HexArgb), behind.name())
                                    .arg(Contrast::ratio(text, behind), 0, 'f', 2) +
                                textPlace(item);
            }
        } else if (item->inherits("QQuickCheckBox") && item->property("checked").toBool()) {
            const auto* box = item->property("indicator").value<QQuickItem*>();
            const QObject* border = box ? box->property("border").value<QObject*>() : nullptr;
            if (border) {
                check(item, "checked box", border->property("color").value<QColor>(), Contrast::kGlyph);
            }
        }
    }
}

void TestE2eA11y::walkBus(const QString& screen) {
    QProcess walker;
    QEventLoop loop;
    connect(&walker, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&walker, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kBusWalkGuardMs, &loop, &QEventLoop::quit);
    walker.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ORVI_ATSPI_WALK), QString::number(QCoreApplication::applicationPid())});
    // The application answers the walker's calls on this thread's event loop: wait in it, never block it.
    loop.exec();
    const QString where = screen + QStringLiteral(" (bus): ");
    if (walker.state() != QProcess::NotRunning) {
        walker.kill();
        walker.waitForFinished();
        m_faults << where + QStringLiteral("the walker did not finish");
        return;
    }
    const QByteArray output = walker.readAllStandardOutput();
    const QJsonObject found = QJsonDocument::fromJson(output).object();
    if (walker.exitStatus() != QProcess::NormalExit || walker.exitCode() != 0 || found.isEmpty()) {
        m_faults << where + QStringLiteral("the walker failed: ") + QString::fromUtf8(output) +
                        QString::fromUtf8(walker.readAllStandardError());
        return;
    }
    for (const QJsonValue& error : found[QStringLiteral("errors")].toArray()) {
        m_faults << where + QStringLiteral("the tree did not answer: ") + error.toString();
    }
    const QString title = found[QStringLiteral("title")].toString();
    if (!title.startsWith(QStringLiteral("Orvi")) || title == QStringLiteral("Orvi")) {
        m_faults << where + QStringLiteral("the window's title \"%1\" does not name the screen").arg(title);
    }
    Tally tally;
    std::map<std::pair<QString, QString>, QStringList> byName;
    for (const QJsonValue& value : found[QStringLiteral("elements")].toArray()) {
        const QJsonObject element = value.toObject();
        const QString role = element[QStringLiteral("role")].toString();
        QString name = element[QStringLiteral("name")].toString().trimmed();
        // As in the tree above: a password field is announced by its description.
        if (name.isEmpty() && role == QStringLiteral("password text")) {
            name = element[QStringLiteral("description")].toString().trimmed();
        }
        const QString place = QStringLiteral("%1 in %2").arg(role, element[QStringLiteral("path")].toString());
        ++tally.total;
        if (name.isEmpty()) {
            m_faults << where + QStringLiteral("no name: ") + place;
            continue;
        }
        ++tally.named;
        byName[{role, name}] << place;
    }
    for (const auto& [key, places] : byName) {
        if (places.size() > 1) {
            m_faults << where +
                            QStringLiteral("%1 controls share the name \"%2\": ").arg(places.size()).arg(key.second) +
                            places.join(QStringLiteral("; "));
        }
    }
    if (tally.total == 0) {
        m_faults << where + QStringLiteral("nothing to act on was found, of %1 nodes")
                                .arg(found[QStringLiteral("nodes")].toInt());
    }
    m_busTallies.emplace_back(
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
    walk(QStringLiteral("seed phrase, ticked")); // the fill of checked boxes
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

void TestE2eA11y::otherScreens() {
    m_faults.clear();
    m_app.unlockToMain(kPassword);

    // The item's JSON, from its tile's menu; a protected item asks for the password first.
    QQuickItem* alpha = m_app.find(QStringLiteral("itemTile_0"));
    QVERIFY(alpha);
    QQuickItem* actions = alpha->findChild<QQuickItem*>(QStringLiteral("tileMenuButton"));
    QVERIFY(actions && m_app.waitStill(actions));
    clickCentre(m_app.window(), actions);
    chooseEntry(QStringLiteral("Details"));
    QVERIFY(QTest::qWaitFor(
        [] {
            const QString route = Router::instance().currentRoute();
            return route == QStringLiteral("/unlock") || route == QStringLiteral("/json_viewer");
        },
        E2eHarness::kTimeoutMs));
    if (Router::instance().currentRoute() == QStringLiteral("/unlock")) {
        m_app.submitUnlock(kPassword);
    }
    QVERIFY(m_app.waitRoute(QStringLiteral("/json_viewer")));
    QVERIFY(m_app.waitStill(QStringLiteral("jsonNode_title")));
    walk(QStringLiteral("item as JSON"));
    Router::instance().offAllNamed(QStringLiteral("/"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));

    // The screens reached by their routes, each once its content has arrived: a screen's own element, or for the
    // explorers, which have no storage or node here, whichever state they settle in.
    struct Screen {
        const char* name;
        const char* route;
        QVariantMap parameters;
        QStringList settled;
    };
    const QList<Screen> screens = {
        {"wallet", "/wallet", {}, {QStringLiteral("walletAccountCard")}},
        {"about", "/about", {}, {QStringLiteral("aboutAppName")}},
        {"export", "/export", {}, {QStringLiteral("exportButton")}},
        {"import", "/import", {}, {QStringLiteral("importContinueButton")}},
        {"import items", "/import_items", {}, {QStringLiteral("importItemsChooseFileButton")}},
        {"storage", "/storage", {}, {QStringLiteral("storageSaveButton")}},
        {"IPFS", "/ipfs", {}, {QStringLiteral("ipfsTestButton")}},
        {"browser integration", "/browser", {}, {QStringLiteral("browserEnabledSwitch")}},
        {"S3 explorer",
         "/s3_explorer",
         {{QStringLiteral("type"), QStringLiteral("time_machine")}},
         {QStringLiteral("explorerEmpty"), QStringLiteral("explorerList"), QStringLiteral("simpleDialogBody")}},
        {"IPFS explorer",
         "/ipfs_explorer",
         {},
         {QStringLiteral("ipfsError"), QStringLiteral("ipfsEmpty"), QStringLiteral("ipfsList"),
          QStringLiteral("simpleDialogBody")}},
    };
    for (const Screen& screen : screens) {
        const QString route = QLatin1String(screen.route);
        Router::instance().toNamed(route, screen.parameters);
        QVERIFY(m_app.waitRoute(route));
        QString settled;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const QString& name : screen.settled) {
                             if (m_app.find(name)) {
                                 settled = name;
                                 return true;
                             }
                         }
                         return false;
                     },
                     E2eHarness::kTimeoutMs),
                 screen.route);
        QVERIFY(m_app.waitStill(settled));
        walk(QLatin1String(screen.name));
        if (m_app.find(QStringLiteral("simpleDialogBody"))) {
            QVERIFY(m_app.closeSimpleDialog());
        }
        Router::instance().offAllNamed(QStringLiteral("/"));
        QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    }

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestE2eA11y)
#include "tst_e2e_a11y.moc"
