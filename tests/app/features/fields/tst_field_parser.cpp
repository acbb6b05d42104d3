/*
 * Builds stored fields in memory, turns them into form controls and checks what each control
 * starts with. Tests of the mapping from type name to control, and of refusals, go through
 * FieldParser::parse(); tests of one control's behaviour mostly construct it directly, which lets
 * them fix the current day or the country list. Controls can keep a pointer to their field, so the
 * field is declared first and outlives them. Only the last test fills the global service registry,
 * and cleanup() empties it after every test.
 */
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "features/item/fields/FieldParser.h"
#include "features/item/fields/FormFieldAddress.h"
#include "features/item/fields/FormFieldChoices.h"
#include "features/item/fields/FormFieldDate.h"
#include "features/item/fields/FormFieldRichText.h"
#include "features/item/fields/FormFieldText.h"

#include <QtTest>

#include <memory>

// Which control each field type gets, what it starts from, and the fields that cannot be shown.
class TestFieldParser : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void dateInitialText_data();
    void dateInitialText();
    void datePickerRange();
    void choicesPreselection_data();
    void choicesPreselection();
    void addressWithoutZip();
    void addressCountriesComeFromConfiguration();
};

namespace {

// Fills in enough for the parser to accept each type listed in parse_data(). "Stored" is neither a
// date nor a rich-text document, so those two controls do not start from it.
HiveOrviField fieldOf(const QString& type) {
    HiveOrviField field;
    field.identifier = QStringLiteral("some_field");
    field.type = type;
    field.data.label = QStringLiteral("Label");
    field.data.hint = QStringLiteral("Hint");
    field.data.value = QStringLiteral("Stored");
    return field;
}

struct Built {
    HiveOrviField field;
    std::unique_ptr<FormField> control;
};

} // namespace

// The registry is global to the process, so a service left in it would be visible to the tests
// that follow.
void TestFieldParser::cleanup() {
    ServiceRegistry::global().clear();
}

void TestFieldParser::parse_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("component");
    // The exact class of the control. Several types share FormFieldText and differ only in the QML
    // component that displays them.
    QTest::addColumn<QString>("className");
    // False for types that get a plain FormField with a type and a component but no link back to
    // the stored field.
    QTest::addColumn<bool>("hasField");

    QTest::addRow("section") << "section"
                             << "SectionFormField"
                             << "FormField" << true;
    QTest::addRow("choices") << "choices"
                             << "ChoicesFormField"
                             << "FormFieldChoices" << true;
    QTest::addRow("mnemonicSeed") << "mnemonicSeed"
                                  << "MnemonicFormField"
                                  << "FormFieldText" << true;
    QTest::addRow("textField") << "textField"
                               << "TextFieldForm"
                               << "FormFieldText" << true;
    QTest::addRow("textArea") << "textArea"
                              << "TextAreaFormField"
                              << "FormFieldText" << true;
    QTest::addRow("richText") << "richText"
                              << "RichTextFormField"
                              << "FormFieldRichText" << true;
    // No configuration service is registered for this row, so the address control has to be
    // created without one.
    QTest::addRow("address") << "address"
                             << "AddressFormField"
                             << "FormFieldAddress" << true;
    QTest::addRow("date") << "date"
                          << "DateFormField"
                          << "FormFieldDate" << true;
    QTest::addRow("time") << "time"
                          << "TimeFormField"
                          << "FormField" << false;
    QTest::addRow("datetime") << "datetime"
                              << "DateTimeFormField"
                              << "FormField" << false;
    QTest::addRow("phone") << "phone"
                           << "PhoneFormField"
                           << "FormFieldText" << true;
    QTest::addRow("email") << "email"
                           << "EmailFormField"
                           << "FormFieldText" << true;
    QTest::addRow("url") << "url"
                         << "URLFormField"
                         << "FormFieldText" << true;
    QTest::addRow("password") << "password"
                              << "PasswordFormField"
                              << "FormFieldText" << true;
    QTest::addRow("pin") << "pin"
                         << "PINFormField"
                         << "FormFieldText" << true;
    QTest::addRow("number") << "number"
                            << "NumberFormField"
                            << "FormFieldText" << true;
    QTest::addRow("passport") << "passport"
                              << "PassportFormField"
                              << "FormFieldText" << true;
    QTest::addRow("coordinates") << "coordinates"
                                 << "CoordinatesFormField"
                                 << "FormField" << false;
    QTest::addRow("divider") << "divider"
                             << "DividerFormField"
                             << "FormField" << false;
    QTest::addRow("spacer") << "spacer"
                            << "SpacerFormField"
                            << "FormField" << false;
}

void TestFieldParser::parse() {
    QFETCH(QString, type);
    QFETCH(QString, component);
    QFETCH(QString, className);
    QFETCH(bool, hasField);

    HiveOrviField field = fieldOf(type);
    // Owns the control through the QObject tree. Being declared after the field, it is destroyed
    // first and takes the control with it while the field still exists.
    QObject parent;
    auto control = FieldParser::parse(&field, &parent);
    // The message may be evaluated on success as well, so error() is read only when there is one.
    QVERIFY2(control.ok(), qPrintable(control.ok() ? QString() : control.error()));
    QCOMPARE(control.value()->parent(), &parent);
    QCOMPARE(control.value()->type(), type);
    // Compares the exact class name, since a cast would also accept a subclass.
    QCOMPARE(QString::fromLatin1(control.value()->metaObject()->className()), className);
    QCOMPARE(control.value()->component(),
             QUrl(QStringLiteral("qrc:/Orvi/features/item/fields/") + component + QStringLiteral(".qml")));
    QCOMPARE(control.value()->field(), hasField ? &field : nullptr);
    // The name is "field_" followed by the identifier, so "some_field" gives "field_some_field";
    // without a field there is no name.
    QCOMPARE(control.value()->inputName(), hasField ? QStringLiteral("field_some_field") : QString());
    // The date control is left out because "Stored" cannot be read as a date and its text starts
    // empty.
    if (auto* text = qobject_cast<FormFieldText*>(control.value()); text && type != QLatin1String("date")) {
        QCOMPARE(text->text(), QStringLiteral("Stored"));
    }
}

void TestFieldParser::refused_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("withValue");
    QTest::addColumn<bool>("withExtra");
    QTest::addColumn<QString>("message");

    // Value and extra are both left in place here, so the type name alone is the reason for the
    // refusal.
    QTest::addRow("tags") << "tags" << true << true << "Unknown field type";
    QTest::addRow("unknown name") << "signature" << true << true << "Unknown field type";
    // Type names are matched with their case: "textField" is accepted, "TextField" is not.
    QTest::addRow("wrong case") << "TextField" << true << true << "Unknown field type";
    QTest::addRow("section without value") << "section" << false << true << "A section field needs a value";
    QTest::addRow("address without extra") << "address" << true << false << "An address field needs an extra object";
}

void TestFieldParser::refused() {
    QFETCH(QString, type);
    QFETCH(bool, withValue);
    QFETCH(bool, withExtra);
    QFETCH(QString, message);

    HiveOrviField field = fieldOf(type);
    if (!withValue) {
        field.data.value.reset();
    }
    if (!withExtra) {
        // fieldOf() does not touch extra, and parse() accepts an address in that state; only this
        // reset makes it absent.
        field.data.extra.reset();
    }
    QObject parent;
    auto control = FieldParser::parse(&field, &parent);
    QVERIFY(!control.ok());
    QCOMPARE(control.error(), message);
    // A refusal must not leave a half-built control behind under the caller's parent.
    QVERIFY(parent.children().isEmpty());
}

void TestFieldParser::dateInitialText_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("text");

    // Read as day, month, year and padded to two digits: 1/2/2020 is 1 February and becomes
    // 01/02/2020.
    QTest::addRow("without leading zeros") << QVariant(QStringLiteral("1/2/2020")) << "01/02/2020";
    QTest::addRow("already day first") << QVariant(QStringLiteral("31/12/1999")) << "31/12/1999";
    // Stored text has to be day first, so the ISO form is not recognised here, although the picker
    // accepts it as current text.
    QTest::addRow("year first") << QVariant(QStringLiteral("2020-02-01")) << "";
    // The shape is right, but February has no 31st, so the calendar is checked as well as the
    // pattern.
    QTest::addRow("not a day") << QVariant(QStringLiteral("31/02/2020")) << "";
    QTest::addRow("garbage") << QVariant(QStringLiteral("soon")) << "";
    QTest::addRow("empty") << QVariant(QString()) << "";
    QTest::addRow("absent") << QVariant() << "";
}

void TestFieldParser::dateInitialText() {
    QFETCH(QVariant, stored);
    QFETCH(QString, text);

    HiveOrviField field = fieldOf(QStringLiteral("date"));
    field.data.value = stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt;
    // The last argument stands for the current day; fixing it keeps the hint the same whenever the
    // test runs.
    FormFieldDate control(&field, nullptr, QDate(2025, 3, 4));
    QCOMPARE(control.text(), text);
    // The value follows the text, so a stored date that cannot be read gives an empty value as
    // well.
    QCOMPARE(control.value().toString(), text);
    QCOMPARE(control.initialDate().isValid(), !text.isEmpty());
    QCOMPARE(control.hint(), QStringLiteral("04/03/2025")); // today, not the field's hint
    QCOMPARE(control.error(), QString());
}

void TestFieldParser::datePickerRange() {
    HiveOrviField field = fieldOf(QStringLiteral("date"));
    field.data.value = QStringLiteral("05/06/2007");
    // The stored 05/06/2007 is day first, so it means 5 June, not 6 May.
    FormFieldDate control(&field, nullptr, QDate(2025, 3, 4));
    QCOMPARE(control.minimumDate(), QDate(1900, 1, 1));
    QCOMPARE(control.maximumDate(), QDate(2125, 1, 1));

    QCOMPARE(control.pickerStartDate(), QDate(2007, 6, 5)); // the initial date: the text is not ISO-8601
    control.edit(QStringLiteral("2010-01-02"));
    QCOMPARE(control.text(), QStringLiteral("20100102")); // the filter drops dashes as typed
    // Unlike edit(), setText() does not filter, so the dashes stay. The text is now an ISO date
    // and takes precedence over the initial date as the picker's start.
    control.setText(QStringLiteral("2010-01-02"));
    QCOMPARE(control.pickerStartDate(), QDate(2010, 1, 2));

    // One day before the minimum: the pick is ignored and the text stays as it was.
    control.pick(1899, 12, 31);
    QCOMPARE(control.text(), QStringLiteral("2010-01-02"));
    // Both ends of the range can be picked, and a picked day is written day first whatever form
    // the text had before.
    control.pick(2125, 1, 1);
    QCOMPARE(control.text(), QStringLiteral("01/01/2125"));
    control.pick(1900, 1, 1);
    QCOMPARE(control.text(), QStringLiteral("01/01/1900"));
    QCOMPARE(control.error(), QString());

    HiveOrviField empty = fieldOf(QStringLiteral("date"));
    empty.data.value.reset();
    FormFieldDate fresh(&empty, nullptr, QDate(2025, 3, 4));
    // With neither readable text nor an initial date, the picker opens on the current day.
    QCOMPARE(fresh.pickerStartDate(), QDate(2025, 3, 4));
}

void TestFieldParser::choicesPreselection_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");

    QTest::addRow("stored value") << QVariant(QStringLiteral("b")) << 1 << "b";
    QTest::addRow("no stored value") << QVariant() << -1 << "";
    // Nothing is selected, yet value() still returns "z", so a stored value that is no longer
    // offered is not lost by opening the form.
    QTest::addRow("value outside the choices is kept") << QVariant(QStringLiteral("z")) << -1 << "z";
}

void TestFieldParser::choicesPreselection() {
    QFETCH(QVariant, stored);
    QFETCH(int, index);
    QFETCH(QString, value);

    HiveOrviField field = fieldOf(QStringLiteral("choices"));
    field.data.value = stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt;
    // The shown name comes first and the stored value second: "b" matches the second entry, which
    // gives index 1.
    field.data.choices = std::vector<HiveOrviFieldChoices>{{QStringLiteral("Alpha"), QStringLiteral("a")},
                                                           {QStringLiteral("Beta"), QStringLiteral("b")}};
    FormFieldChoices control(&field, nullptr);
    QCOMPARE(control.names(), QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    QCOMPARE(control.currentIndex(), index);
    QCOMPARE(control.value().toString(), value);

    QSignalSpy changed(&control, &FormFieldChoices::selectionChanged);
    // No row starts at index 0, so this is a real change in all of them and has to give exactly
    // one signal.
    control.select(0);
    QCOMPARE(control.value().toString(), QStringLiteral("a"));
    QCOMPARE(control.currentIndex(), 0);
    QCOMPARE(changed.count(), 1);
}

void TestFieldParser::addressWithoutZip() {
    HiveOrviField field = fieldOf(QStringLiteral("address"));
    // Leaves out street2, state and zip to check that missing parts read as empty strings.
    field.data.extra = nlohmann::ordered_json{{"street1", "1 Main St"}, {"city", "Springfield"}, {"country", "US"}};
    FormFieldAddress control(&field, {{QStringLiteral("United States"), QStringLiteral("US")}}, nullptr);
    QCOMPARE(control.street1(), QStringLiteral("1 Main St"));
    QCOMPARE(control.street2(), QString());
    QCOMPARE(control.zip(), QString());
    // The stored country is the code "US", not the name, and it matches the second part of the
    // only entry.
    QCOMPARE(control.country()->currentIndex(), 0);
    QCOMPARE(control.country()->label(), QStringLiteral("Country"));

    const QVariantMap value = control.value().toMap();
    // All six keys are there although only three were stored. A QVariantMap sorts its keys, hence
    // the alphabetical order.
    QCOMPARE(value.keys(), QStringList({"city", "country", "state", "street1", "street2", "zip"}));
    QCOMPARE(value.value("zip").toString(), QString());
    // The type matters because toString() on an invalid QVariant is empty too; this shows that zip
    // is a real string.
    QCOMPARE(value.value("zip").typeId(), QMetaType::QString);
    QCOMPARE(value.value("country").toString(), QStringLiteral("US"));

    // Index -1 clears the selection, and the country then becomes null, not an empty string like
    // the missing zip.
    control.country()->select(-1);
    QVERIFY(control.value().toMap().value("country").isNull());
}

void TestFieldParser::addressCountriesComeFromConfiguration() {
    // Registered before parse() is called, because the parser takes the country list from it while
    // building the address control.
    auto& config = ServiceRegistry::global().put(std::make_shared<ConfigService>());
    // An empty list would make the size comparison meaningless and the first() and front() calls
    // below invalid.
    QVERIFY(!config.countries().empty());
    HiveOrviField field = fieldOf(QStringLiteral("address"));
    auto control = FieldParser::parse(&field, nullptr);
    QVERIFY(control.ok());
    // There is no parent to delete the control, so the test owns it and frees it before cleanup()
    // clears the registry.
    std::unique_ptr<FormField> owner(control.value());
    const auto* address = qobject_cast<FormFieldAddress*>(owner.get());
    QVERIFY(address);
    QCOMPARE(address->country()->names().size(), qsizetype(config.countries().size()));
    // The first name matches as well as the count, so the control starts with the same country as
    // the configuration.
    QCOMPARE(address->country()->names().first(), config.countries().front().name);
}

QTEST_MAIN(TestFieldParser)
#include "tst_field_parser.moc"
