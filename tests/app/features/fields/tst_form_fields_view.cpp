/*
 * Loads a set of form controls into one real window and drives them with simulated keys and
 * clicks. initTestCase() parses the fields of m_item into controls, hands them to the QML window
 * as its model and waits until it is exposed. The tests then look items up by objectName and read
 * their QML properties. Window and controls are shared and not reset, and Qt Test runs the slots
 * in declaration order, so later tests see what earlier ones typed or picked. The load check must
 * come before the typing tests, and the Escape test needs the date picked just before it.
 */
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "features/item/fields/FieldParser.h"
#include "features/item/fields/FormFieldText.h"
#include "records/HiveOrviItem.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

// Links in the statically built plugin of the Orvi QML module; without it the "import Orvi" in
// kWindow may not find its types.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

// One of each form control laid out as the item screen lays them out, driven through the keyboard and mouse.
class TestFormFieldsView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test and cleanupTestCase() once after the last, so
    // the expensive window is built a single time.
    void initTestCase();
    void cleanupTestCase();
    void everyControlLoadsWithItsInput();
    void typedTextGoesThroughTheFilters_data();
    void typedTextGoesThroughTheFilters();
    void passwordFieldsToggleIndependently();
    void datePickerPicksADay();
    void datePickerClosesOnEscape();
    void screenshot();

private:
    QQuickItem* find(const QString& name) const;
    void click(QQuickItem* item);
    void typeInto(const QString& name, const QString& text);

    // Members are destroyed in reverse order: window, engine, controls, and last the item whose
    // fields the controls were parsed from. Keep this order when adding members.
    HiveOrviItem m_item;
    QObject m_controlsOwner;
    QList<FormField*> m_controls;
    QQmlEngine m_engine;
    // The component hands the created root object to its caller, so the test owns the window.
    std::unique_ptr<QQuickWindow> m_window;
};

namespace {

// The hint is derived from the label, for example "Kind" gives "Kind hint", which the load test
// expects as the text of an unchosen choice.
HiveOrviField fieldOf(const QString& identifier, const QString& type, const QString& label,
                      std::optional<QString> value = std::nullopt) {
    HiveOrviField field;
    field.identifier = identifier;
    field.type = type;
    field.data.label = label;
    field.data.hint = label + QStringLiteral(" hint");
    field.data.value = std::move(value);
    return field;
}

// The window is 2300 high so that the column fits without scrolling, since click() can only reach
// items that lie inside the window. The property name "fields" must match the initial property set
// in initTestCase().
const char* kWindow = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

ApplicationWindow {
    id: window
    property var fields: []
    width: 600
    height: 2300
    visible: true
    FontLoader { source: "qrc:/fonts/la-solid-900.ttf" }
    FontLoader { source: "qrc:/fonts/la-regular-400.ttf" }
    Column {
        id: column
        x: 16
        y: 16
        width: window.width - 32
        spacing: 10
        Repeater {
            model: window.fields
            delegate: FormFieldView {
                required property var modelData
                formField: modelData
                width: column.width
            }
        }
    }
}
)";

} // namespace

void TestFormFieldsView::initTestCase() {
    // The style has to be chosen before QML that imports Qt Quick Controls is loaded; later calls
    // have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    ServiceRegistry::global().put(std::make_shared<ConfigService>());

    // The rich text is a list of inserts in which the attributes on a line break format the line
    // it ends: "Heading" becomes a level 1 header and "item" a bullet. The two raw literals join
    // into one JSON array.
    const QString note = QString::fromUtf8(
        R"([{"insert":"Heading"},{"insert":"\n","attributes":{"header":1}},{"insert":"Some "},)"
        R"({"insert":"bold","attributes":{"bold":true}},{"insert":" text\nitem"},{"insert":"\n","attributes":{"list":"bullet"}}])");
    HiveOrviField address = fieldOf("home", "address", "Home address");
    // The country is stored as the code "US" and shown as "United States".
    address.data.extra = nlohmann::ordered_json{{"street1", "1 Main St"}, {"city", "Springfield"}, {"country", "US"}};
    HiveOrviField choices = fieldOf("kind", "choices", "Kind");
    choices.data.choices = std::vector<HiveOrviFieldChoices>{{"Personal", "p"}, {"Work", "w"}};
    // The order matters: datePickerPicksADay() reads m_controls[7], which is "born" here. Insert
    // new fields after it or adjust that index. The two password fields exist to show that their
    // eye buttons do not affect each other.
    m_item.fields = {
        fieldOf("details", "section", "", QStringLiteral("Details")),
        choices,
        fieldOf("seed", "mnemonicSeed", "Seed"),
        fieldOf("name", "textField", "Name", QStringLiteral("Ann")),
        fieldOf("notes", "textArea", "Notes"),
        fieldOf("note", "richText", "Note", note),
        address,
        fieldOf("born", "date", "Born", QStringLiteral("1/2/2020")),
        fieldOf("at", "time", "At"),
        fieldOf("when", "datetime", "When"),
        fieldOf("phone", "phone", "Phone"),
        fieldOf("email", "email", "Email", QStringLiteral("ann@exam")),
        fieldOf("website", "url", "Website"),
        fieldOf("password", "password", "Password", QStringLiteral("first secret")),
        fieldOf("password_b", "password", "Second password", QStringLiteral("second secret")),
        fieldOf("pin", "pin", "PIN"),
        fieldOf("count", "number", "Number"),
        fieldOf("passport", "passport", "Passport"),
        fieldOf("where", "coordinates", "Where"),
        fieldOf("line", "divider", ""),
        fieldOf("gap", "spacer", ""),
    };
    QVariantList fields;
    for (HiveOrviField& field : m_item.fields) {
        // The control gets the address of the element inside m_item.fields, so that list must not
        // be changed once the loop has started.
        auto control = FieldParser::parse(&field, &m_controlsOwner);
        QVERIFY(control.ok());
        m_controls.append(control.value());
        // Wrapped as QObject* so that QML receives objects whose properties it can read through
        // modelData.
        fields.append(QVariant::fromValue<QObject*>(control.value()));
    }

    // Lets the engine look for QML modules in the application's resources.
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&m_engine);
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/tst_form_fields_view/Window.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // Initial properties are set before creation completes, so the Repeater has its model from the
    // start.
    QObject* root = component.createWithInitialProperties({{QStringLiteral("fields"), fields}});
    QVERIFY2(root, qPrintable(component.errorString()));
    m_window.reset(qobject_cast<QQuickWindow*>(root));
    QVERIFY(m_window);
    // Input events and the grabbed image need a window that is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestFormFieldsView::cleanupTestCase() {
    // The window goes first, while the engine, controls and registered services still exist; only
    // then is the registry cleared.
    m_window.reset();
    ServiceRegistry::global().clear();
}

namespace {

// Loaded controls and open popups are visual children only, so the search walks the item tree.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    // Compares the full name, so "field_password" does not match "field_password_b".
    if (root->objectName() == name) {
        return root;
    }
    // Depth first, returning the first match, so names must be unique within the window. Null
    // means the name was not found.
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// A non-visual object (a dialog) declared inside some item of the tree.
QObject* findObject(QQuickItem* root, const QString& name) {
    // Looks at the direct QObject children of one item only; the recursion below follows the
    // visual tree, which a recursive findChild() would not do.
    if (QObject* found = root->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        return found;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QObject* found = findObject(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

QQuickItem* TestFormFieldsView::find(const QString& name) const {
    return findItem(m_window->contentItem(), name);
}

void TestFormFieldsView::click(QQuickItem* item) {
    // A failed QVERIFY here marks the test as failed but returns from this helper only, so the
    // caller carries on.
    QVERIFY(item);
    // mapToScene() turns the item's own coordinates into window coordinates. An item 40 by 20 is
    // hit at its own point (20, 10).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
}

void TestFormFieldsView::typeInto(const QString& name, const QString& text) {
    QQuickItem* input = find(name);
    QVERIFY(input);
    // Key events are sent to the window, which passes them to the item with active focus, so focus
    // must be set first.
    input->forceActiveFocus();
    QVERIFY(input->hasActiveFocus());
    // One key click per character makes the filters run after every keystroke, as with a real
    // user. toLatin1() limits the text to Latin-1 characters.
    for (const QChar c : text) {
        QTest::keyClick(m_window.get(), c.toLatin1());
    }
}

void TestFormFieldsView::everyControlLoadsWithItsInput() {
    for (const char* name : {"sectionCaption",        "field_kind",     "field_seed",         "field_name",
                             "field_notes",           "field_note",     "field_noteBold",     "field_noteHeading1",
                             "field_noteOrderedList", "field_noteLink", "field_home_street1", "field_home_zip",
                             "field_home_country",    "field_born",     "field_bornCalendar", "field_phone",
                             "field_email",           "field_website",  "field_password",     "field_passwordEye",
                             "field_password_b",      "field_pin",      "field_pinEye",       "field_count",
                             "field_passport"}) {
        // The name doubles as the failure message, so a missing control can be told from the log.
        QVERIFY2(find(QString::fromLatin1(name)), name);
    }
    QCOMPARE(find("field_name")->property("text").toString(), QStringLiteral("Ann"));
    // Stored as "1/2/2020" and shown with leading zeros, day first.
    QCOMPARE(find("field_born")->property("text").toString(), QStringLiteral("01/02/2020"));
    // An empty date input would show today's date as an example of the format.
    QCOMPARE(find("field_born")->property("placeholderText").toString(), QDate::currentDate().toString("dd/MM/yyyy"));
    QCOMPARE(find("field_home_country")->property("currentText").toString(), QStringLiteral("United States"));
    QCOMPARE(find("field_kind")->property("displayText").toString(), QStringLiteral("Kind hint"));
    // A stored text is not checked until the user types or saves.
    QCOMPARE(find("field_emailError")->property("text").toString(), QString());
}

void TestFormFieldsView::typedTextGoesThroughTheFilters_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("error");

    QTest::addRow("phone drops spaces") << "field_phone"
                                        << "0612 345 678"
                                        << "0612345678"
                                        << "";
    QTest::addRow("pin drops letters") << "field_pin"
                                       << "1a2 b3"
                                       << "123"
                                       << "";
    // The minus sign is dropped along with the letter, so "4x-2" leaves "42".
    QTest::addRow("number drops letters") << "field_count"
                                          << "4x-2"
                                          << "42"
                                          << "";
    QTest::addRow("url checked as typed") << "field_website"
                                          << "exa"
                                          << "exa"
                                          << "Invalid URL";
    // The field already holds "ann@exam", so the typed "x" lands behind it and the expected text
    // is the two joined.
    QTest::addRow("email checked as typed") << "field_email"
                                            << "x"
                                            << "ann@examx"
                                            << "Invalid Email";
}

void TestFormFieldsView::typedTextGoesThroughTheFilters() {
    QFETCH(QString, input);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, error);

    QQuickItem* item = find(input);
    QVERIFY(item);
    // Puts the cursor behind the stored text, so that typing appends. For an empty field this is
    // position 0.
    item->setProperty("cursorPosition", item->property("text").toString().size());
    typeInto(input, typed);
    QCOMPARE(item->property("text").toString(), shown);
    // The message is shown by an item named after the input with "Error" added, such as
    // "field_phoneError".
    QCOMPARE(find(input + QStringLiteral("Error"))->property("text").toString(), error);
}

void TestFormFieldsView::passwordFieldsToggleIndependently() {
    QQuickItem* first = find("field_password");
    QQuickItem* second = find("field_password_b");
    QCOMPARE(first->property("echoMode").toInt(), 2); // TextInput.Password
    QCOMPARE(second->property("echoMode").toInt(), 2);

    click(find("field_passwordEye"));
    QCOMPARE(first->property("echoMode").toInt(), 0); // TextInput.Normal
    QCOMPARE(second->property("echoMode").toInt(), 2);
    // The icon is read through the button's contentItem, which is reached as a plain property
    // because its type exists only in QML.
    QCOMPARE(find("field_passwordEye")->property("contentItem").value<QQuickItem*>()->property("glyph").toString(),
             QStringLiteral("\uf070"));

    // After showing the second password and hiding the first again, the two modes must be
    // opposite, so no state is shared between the fields.
    click(find("field_password_bEye"));
    click(find("field_passwordEye"));
    QCOMPARE(first->property("echoMode").toInt(), 2);
    QCOMPARE(second->property("echoMode").toInt(), 0);
}

void TestFormFieldsView::datePickerPicksADay() {
    click(find("field_bornCalendar"));
    // The picker is a popup, not an item, so find() cannot return it. Its title and day buttons
    // are items and are found by find() once it is open.
    QObject* picker = findObject(m_window->contentItem(), "field_bornPicker");
    QVERIFY(picker);
    // opened turns true only after the opening transition, so this waits before clicking inside.
    QTRY_VERIFY(picker->property("opened").toBool());
    // The stored "1/2/2020" is 1 February, so the picker must open on that month and not on
    // January.
    QCOMPARE(find("field_bornPickerTitle")->property("text").toString(), QStringLiteral("February 2020"));
    click(find("field_bornPickerNextMonth"));
    QCOMPARE(find("field_bornPickerTitle")->property("text").toString(), QStringLiteral("March 2020"));
    click(find("field_bornPickerDay15"));
    QTRY_VERIFY(!picker->property("visible").toBool());
    QCOMPARE(find("field_born")->property("text").toString(), QStringLiteral("15/03/2020"));
    // Reads the C++ control as well, to show that the picked day reached the model and not just
    // the visible text.
    QCOMPARE(m_controls[7]->value().toString(), QStringLiteral("15/03/2020"));
}

void TestFormFieldsView::datePickerClosesOnEscape() {
    click(find("field_bornCalendar"));
    QObject* picker = findObject(m_window->contentItem(), "field_bornPicker");
    QTRY_VERIFY(picker->property("opened").toBool());
    // Sent to the window with no item named; the open popup has to take the key itself.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!picker->property("visible").toBool());
    // Still the day picked by the previous test, so Escape must have changed nothing. Run alone,
    // this test would find "01/02/2020".
    QCOMPARE(find("field_born")->property("text").toString(), QStringLiteral("15/03/2020"));
}

void TestFormFieldsView::screenshot() {
    // Saves an image only on request. The folder must already exist, as saving does not create it,
    // and the picture shows the values left by the tests before it.
    const QString dir = qEnvironmentVariable("ORVI_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        QSKIP("ORVI_SCREENSHOT_DIR is not set");
    }
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/form_fields.png")));
}

QTEST_MAIN(TestFormFieldsView)
#include "tst_form_fields_view.moc"
