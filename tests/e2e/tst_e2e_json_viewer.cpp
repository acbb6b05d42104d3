/*
 * Drives the running application from an item's tile menu into its JSON view and checks what is
 * drawn there. One vault with two items is written before the application first runs; each test
 * then starts the application, unlocks it and stops it again, so no unlocked state passes from one
 * test to the next. A test picks the menu entry, waits for the route that should follow, and only
 * then reads rows. Values are read from the drawn rows, while the top-level keys and row positions
 * come from the model behind the tree.
 */
#include "E2eHarness.h"
#include "shared/MenuEntry.h"

#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// An item's Details from its tile: the item's JSON form as a tree whose objects and arrays open and close, long texts
// wrapped; a protected item's only after the vault password, exactly as opening it.
class TestE2eJsonViewer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void detailsShowTheItemAsATree();
    void protectedItemShowsOnlyAfterThePassword();

private:
    void chooseDetails(const QString& title);
    // Returns nullptr while no visible tile has the title, so it can be polled.
    QQuickItem* tile(const QString& title) const;
    // The shown row of a path ("fields.0.data"), or nullptr while a closed parent hides it.
    QQuickItem* row(const QString& path) const { return m_app.find(QStringLiteral("jsonNode_") + path); }
    QString valueOf(const QString& path) const;
    QStringList topKeys() const;
    void toggle(const QString& path);
    void leaveViewer();

    // Declared before m_app and so destroyed after it: the vault directory outlives the
    // application that uses it.
    QTemporaryDir m_dir;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");
// Twelve copies of a 32-character phrase less the final space, 383 characters: enough to need
// several lines.
const QString kLongNote = QStringLiteral("A long note that goes on and on ").repeated(12).trimmed();

// Builds the item as a single line, because the command line input is split into password and item
// by a newline. The texts go in unescaped, so they must hold no quotes, backslashes or line
// breaks. The field name is used twice: "note" gives the identifier "note" and the label "Label of
// note", which the tree test looks for.
QString item(const QString& category, const QString& title, bool isProtected, const QString& field,
             const QString& value) {
    return QStringLiteral(R"({"category":"%1","title":"%2","protected":%3,"tags":["home"],"fields":[)"
                          R"({"identifier":"%4","type":"textField","reserved":false,"required":false,)"
                          R"("data":{"label":"Label of %4","hint":"","value":"%5","choices":null,"extra":null}}]})")
        .arg(category, title, isProtected ? QStringLiteral("true") : QStringLiteral("false"), field, value);
}

// The same entries appear in a popup menu on a wide window and in a bottom sheet on a narrow one,
// under different name prefixes.
bool isMenuEntry(const QQuickItem* item) {
    return item->objectName().startsWith(QStringLiteral("menuEntry_")) ||
           item->objectName().startsWith(QStringLiteral("sheetEntry_"));
}
} // namespace

void TestE2eJsonViewer::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The environment and the style have to be set before init() starts the application; Qt Quick
    // Controls takes its style when its QML is first loaded.
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(E2eHarness::createVault(m_dir.path(), kPassword,
                                    {{QStringLiteral("sync confirmed"), QStringLiteral("true")},
                                     {QStringLiteral("sync"), QStringLiteral("false")}}));
    for (const QString& line :
         {item(QStringLiteral("note"), QStringLiteral("Plain"), false, QStringLiteral("note"), kLongNote),
          item(QStringLiteral("login"), QStringLiteral("Mail"), true, QStringLiteral("username"),
               QStringLiteral("ann@example.com"))}) {
        QVERIFY(E2eHarness::runCli(m_dir.path(), {QStringLiteral("add")}, kPassword + QLatin1Char('\n') + line + '\n'));
    }
}

void TestE2eJsonViewer::init() {
    m_app.start();
    m_app.unlockToMain(kPassword);
}

void TestE2eJsonViewer::cleanup() {
    m_app.stop();
}

QQuickItem* TestE2eJsonViewer::tile(const QString& title) const {
    for (QQuickItem* candidate : itemsUnder(m_app.find(QStringLiteral("mainScreen")))) {
        if (candidate->objectName().startsWith(QStringLiteral("itemTile_")) && candidate->isVisible() &&
            candidate->property("title").toString() == title) {
            return candidate;
        }
    }
    return nullptr;
}

// A failed check in here ends only this helper, not the calling test, so callers go on to check
// the route they expect.
void TestE2eJsonViewer::chooseDetails(const QString& title) {
    QVERIFY2(QTest::qWaitFor([&] { return tile(title) != nullptr; }, kTimeoutMs), qPrintable(title));
    auto* button = tile(title)->findChild<QQuickItem*>(QStringLiteral("tileMenuButton"));
    QVERIFY(button && m_app.waitStill(button));
    clickCentre(m_app.window(), button);
    QQuickItem* details = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Searched from the window's content item, since the open menu need not lie under the
            // main screen. The name is tested first, so modelData is read only from menu entries.
            for (QQuickItem* candidate : itemsUnder(m_app.window()->contentItem())) {
                if (isMenuEntry(candidate) && candidate->isVisible() &&
                    MenuEntry::from(candidate->property("modelData")).title == QStringLiteral("Details")) {
                    details = candidate;
                    return true;
                }
            }
            return false;
        },
        kTimeoutMs));
    // A menu still moving into place could leave the click beside the entry.
    QVERIFY(m_app.waitStill(details));
    clickCentre(m_app.window(), details);
}

QString TestE2eJsonViewer::valueOf(const QString& path) const {
    QQuickItem* shown = row(path);
    auto* value = shown ? shown->findChild<QQuickItem*>(QStringLiteral("jsonValue")) : nullptr;
    // The marker keeps a hidden row, or one without a value element, apart from a value that is
    // really empty.
    return value ? value->property("text").toString() : QStringLiteral("<not shown>");
}

QStringList TestE2eJsonViewer::topKeys() const {
    QStringList keys;
    auto* tree = m_app.find(QStringLiteral("jsonTree"));
    auto* model = tree ? tree->property("model").value<QAbstractItemModel*>() : nullptr;
    if (!model) {
        return keys;
    }
    // Role numbers belong to the model, so they are looked up by name.
    const int keyRole = model->roleNames().key("key");
    const int depthRole = model->roleNames().key("depth");
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i, 0).data(depthRole).toInt() == 0) {
            keys << model->index(i, 0).data(keyRole).toString();
        }
    }
    return keys;
}

// Opens a closed row or closes an open one. Parents must be opened first: "fields", then
// "fields.0", then "fields.0.data".
void TestE2eJsonViewer::toggle(const QString& path) {
    auto* tree = m_app.find(QStringLiteral("jsonTree"));
    QVERIFY(tree);
    auto* model = tree->property("model").value<QAbstractItemModel*>();
    int index = -1;
    QVERIFY(QMetaObject::invokeMethod(model, "rowOf", Q_RETURN_ARG(int, index), Q_ARG(QString, path)));
    QVERIFY2(index >= 0, qPrintable(path));
    // A Qt Quick view creates items only for rows in or near its visible part, so the row is
    // scrolled to before it is looked up by name and clicked.
    QMetaObject::invokeMethod(tree, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1));
    QVERIFY2(m_app.waitStill(QStringLiteral("jsonNode_") + path), qPrintable(path));
    clickCentre(m_app.window(), row(path));
}

void TestE2eJsonViewer::leaveViewer() {
    m_app.click(QStringLiteral("backButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitGone(QStringLiteral("jsonViewerScreen")));
}

void TestE2eJsonViewer::detailsShowTheItemAsATree() {
    chooseDetails(QStringLiteral("Plain"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/json_viewer")));
    QVERIFY(m_app.waitStill(QStringLiteral("jsonNode_title")));
    // Every key of the item's JSON form, in the form's own order, closed.
    QCOMPARE(topKeys(), (QStringList{"identifier", "category", "icon_url", "title", "fields", "favorite", "protected",
                                     "trashed", "tags", "metadata", "group"}));
    QCOMPARE(valueOf(QStringLiteral("title")), QStringLiteral("Plain"));
    QCOMPARE(valueOf(QStringLiteral("category")), QStringLiteral("note"));
    QCOMPARE(valueOf(QStringLiteral("protected")), QStringLiteral("false"));
    // The key list skips deeper rows and cannot tell whether a branch is open; the absent child
    // row shows that it is closed.
    QVERIFY(!row(QStringLiteral("fields.0")));
    m_app.shot(QStringLiteral("96-json-viewer"));

    // Opening down to a field's data shows its keys; closing the data hides them again, closing the list hides all.
    toggle(QStringLiteral("fields"));
    QVERIFY(m_app.waitFor(QStringLiteral("jsonNode_fields.0")));
    QVERIFY(!row(QStringLiteral("fields.0.data")));
    toggle(QStringLiteral("fields.0"));
    QVERIFY(m_app.waitFor(QStringLiteral("jsonNode_fields.0.data")));
    QCOMPARE(valueOf(QStringLiteral("fields.0.identifier")), QStringLiteral("note"));
    QVERIFY(!row(QStringLiteral("fields.0.data.label")));
    toggle(QStringLiteral("fields.0.data"));
    QVERIFY(m_app.waitFor(QStringLiteral("jsonNode_fields.0.data.label")));
    QCOMPARE(valueOf(QStringLiteral("fields.0.data.label")), QStringLiteral("Label of note"));
    QCOMPARE(valueOf(QStringLiteral("fields.0.data.value")), kLongNote);
    // The long note wraps inside the window instead of running off its edge.
    auto* value = row(QStringLiteral("fields.0.data.value"))->findChild<QQuickItem*>(QStringLiteral("jsonValue"));
    QVERIFY(value->property("lineCount").toInt() > 1);
    // The right edge is mapped to window coordinates so that the row's indentation counts as well
    // as the text's width.
    QVERIFY(value->mapToScene(QPointF(value->width(), 0)).x() <= m_app.window()->width());
    m_app.shot(QStringLiteral("97-json-viewer-open"));

    toggle(QStringLiteral("fields.0.data"));
    QVERIFY(m_app.waitGone(QStringLiteral("jsonNode_fields.0.data.label")));
    QVERIFY(row(QStringLiteral("fields.0.data")));
    toggle(QStringLiteral("fields"));
    // "fields.0" is still open at this point, so closing the list has to hide grandchildren too,
    // not just direct children.
    QVERIFY(m_app.waitGone(QStringLiteral("jsonNode_fields.0")));
    QVERIFY(!row(QStringLiteral("fields.0.data")));
    // Read only: nothing in the viewer takes text.
    for (QQuickItem* shown : itemsUnder(m_app.find(QStringLiteral("jsonViewerScreen")))) {
        // Matching by class name also catches the Controls text fields and areas, which derive
        // from these two.
        QVERIFY2(!shown->inherits("QQuickTextInput") && !shown->inherits("QQuickTextEdit"),
                 qPrintable(shown->objectName()));
    }
    leaveViewer();
}

void TestE2eJsonViewer::protectedItemShowsOnlyAfterThePassword() {
    chooseDetails(QStringLiteral("Mail"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    // The vault is already unlocked by init(), so this is a second request for the password, made
    // for the item alone.
    QCOMPARE(Router::instance().parameter(QStringLiteral("mode")), QStringLiteral("password_prompt"));
    m_app.click(QStringLiteral("backButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitStill(QStringLiteral("mainScreen")));
    // Going back from the prompt must not let the viewer open; the second attempt below gives the
    // password.
    QVERIFY(!m_app.find(QStringLiteral("jsonViewerScreen")));

    chooseDetails(QStringLiteral("Mail"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    m_app.type(QStringLiteral("unlockPasswordField"), kPassword);
    m_app.click(QStringLiteral("unlockButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/json_viewer")));
    QVERIFY(m_app.waitStill(QStringLiteral("jsonNode_title")));
    QCOMPARE(valueOf(QStringLiteral("title")), QStringLiteral("Mail"));
    QCOMPARE(valueOf(QStringLiteral("protected")), QStringLiteral("true"));
    leaveViewer();
}

// The .moc file included next carries the meta-object code for the Q_OBJECT class declared in this
// source file, through which Qt Test finds the private slots to run.
QTEST_MAIN(TestE2eJsonViewer)
#include "tst_e2e_json_viewer.moc"
