/*
 * Checks how edited form controls are written back into an item. Each test builds a HiveOrviItem
 * in memory; where controls are needed, controlsOf() parses them from the fields in order, some
 * are edited, and FormFieldUtils::obtainFields() gets the item together with the controls.
 * Controls and fields are matched by position, so the list must keep the order and length of
 * item.fields. The success tests compare the item with a copy taken before parsing, and the
 * failure tests expect an error result.
 */
#include "features/item/fields/FieldParser.h"
#include "features/item/fields/FormFieldAddress.h"
#include "features/item/fields/FormFieldText.h"
#include "features/item/fields/FormFieldUtils.h"

#include <QtTest>

// Reading the edited values back into the item's fields when the item is saved.
class TestFormFieldUtils : public QObject {
    Q_OBJECT

private slots:
    void obtainFieldsWritesValuesInPlace();
    void untouchedControlsKeepTheStoredValues();
    void mismatchedControlIsATypeError();
    void unknownFieldTypeIsRefused();

private:
    // Takes the item by non-const reference because the parser gets the address of each stored
    // field, not of a copy.
    static QList<FormField*> controlsOf(HiveOrviItem& item, QObject* parent);
};

namespace {

// Leaves value as nullopt unless one is given, which is not the same as an empty text when fields
// are compared.
HiveOrviField fieldOf(const QString& identifier, const QString& type, std::optional<QString> value = std::nullopt) {
    HiveOrviField field;
    field.identifier = identifier;
    field.type = type;
    field.data.label = identifier;
    field.data.value = std::move(value);
    return field;
}

HiveOrviItem fiveFieldItem() {
    HiveOrviItem item;
    item.category = QStringLiteral("identity");
    item.fields.push_back(fieldOf(QStringLiteral("personal"), QStringLiteral("section"), QStringLiteral("Personal")));
    item.fields.push_back(fieldOf(QStringLiteral("first_name"), QStringLiteral("textField"), QStringLiteral("Ann")));
    item.fields.push_back(fieldOf(QStringLiteral("password"), QStringLiteral("password")));
    item.fields.push_back(fieldOf(QStringLiteral("divider"), QStringLiteral("divider")));
    HiveOrviField address = fieldOf(QStringLiteral("address"), QStringLiteral("address"));
    // The address starts with one key the form edits (city) and one it has no setter call for here
    // (note), to show that unknown keys survive a save.
    address.data.extra = nlohmann::ordered_json{{"city", "Old Town"}, {"note", "keep me"}};
    item.fields.push_back(address);
    return item;
}

} // namespace

QList<FormField*> TestFormFieldUtils::controlsOf(HiveOrviItem& item, QObject* parent) {
    QList<FormField*> controls;
    for (HiveOrviField& field : item.fields) {
        auto control = FieldParser::parse(&field, parent);
        // One failed parse empties the whole result, so a caller's size check fails instead of
        // running on a shorter list whose positions no longer fit the fields.
        if (!control) {
            return {};
        }
        controls.append(control.value());
    }
    return controls;
}

void TestFormFieldUtils::obtainFieldsWritesValuesInPlace() {
    HiveOrviItem item = fiveFieldItem();
    // The copy must be taken before parsing and editing, as obtainFields() changes item itself.
    const HiveOrviItem before = item;
    // Declared after item, so it is destroyed first, and the controls it owns go before the fields
    // they were parsed from.
    QObject parent;
    const QList<FormField*> controls = controlsOf(item, &parent);
    QCOMPARE(controls.size(), 5);

    // Positions follow fiveFieldItem(): 0 section, 1 first_name, 2 password, 3 divider, 4 address.
    qobject_cast<FormFieldText*>(controls[1])->edit(QStringLiteral("Bea"));
    qobject_cast<FormFieldText*>(controls[2])->edit(QStringLiteral("s3cret pass"));
    auto* address = qobject_cast<FormFieldAddress*>(controls[4]);
    address->setStreet1(QStringLiteral("1 Main St"));
    address->setZip(QStringLiteral("12345"));

    auto fields = FormFieldUtils::obtainFields(item, controls);
    QVERIFY(fields.ok());
    QCOMPARE(fields.value().size(), size_t(5));
    for (size_t i = 0; i < 5; ++i) {
        QCOMPARE(fields.value()[i].identifier, before.fields[i].identifier);
        QCOMPARE(fields.value()[i], item.fields[i]); // the item's own fields changed in place
    }
    // Section and divider hold nothing to edit, so saving must leave them exactly as stored.
    QCOMPARE(item.fields[0], before.fields[0]);
    QCOMPARE(item.fields[3], before.fields[3]);
    QCOMPARE(item.fields[1].data.value, std::optional<QString>(QStringLiteral("Bea")));
    QCOMPARE(item.fields[2].data.value, std::optional<QString>(QStringLiteral("s3cret pass")));
    // An address is saved in data.extra, so its plain value stays unset.
    QCOMPARE(item.fields[4].data.value, before.fields[4].data.value);

    // The form's keys come first in a fixed order, then the unknown note. Untouched texts are
    // saved as "", an unchosen country as null, and city keeps its stored "Old Town".
    const nlohmann::ordered_json expected = {
        {"street1", "1 Main St"}, {"street2", ""},      {"city", "Old Town"}, {"state", ""},
        {"zip", "12345"},         {"country", nullptr}, {"note", "keep me"}};
    // ordered_json keeps insertion order, so comparing the dumps also checks the order of the
    // keys.
    QCOMPARE(QString::fromStdString(item.fields[4].data.extra->dump()), QString::fromStdString(expected.dump()));
}

void TestFormFieldUtils::untouchedControlsKeepTheStoredValues() {
    HiveOrviItem item;
    item.fields.push_back(fieldOf(QStringLiteral("when"), QStringLiteral("time"), QStringLiteral("10:00")));
    // "x" is no valid date and time, yet it must come back unchanged, unlike the unreadable date
    // below.
    item.fields.push_back(fieldOf(QStringLiteral("at"), QStringLiteral("datetime"), QStringLiteral("x")));
    item.fields.push_back(fieldOf(QStringLiteral("where"), QStringLiteral("coordinates"), QStringLiteral("1,2")));
    item.fields.push_back(fieldOf(QStringLiteral("kind"), QStringLiteral("choices")));
    item.fields.push_back(fieldOf(QStringLiteral("born"), QStringLiteral("date"), QStringLiteral("2020-02-01")));
    item.fields.push_back(fieldOf(QStringLiteral("site"), QStringLiteral("url"), QStringLiteral("example.com")));
    const HiveOrviItem before = item;
    QObject parent;
    const QList<FormField*> controls = controlsOf(item, &parent);
    QCOMPARE(controls.size(), 6);

    auto fields = FormFieldUtils::obtainFields(item, controls);
    QVERIFY(fields.ok());
    QCOMPARE(item.fields[0], before.fields[0]);
    QCOMPARE(item.fields[1], before.fields[1]);
    QCOMPARE(item.fields[2], before.fields[2]);
    // The field began as nullopt, so this save does change it: the expected optional holds an
    // empty text.
    QCOMPARE(item.fields[3].data.value, std::optional<QString>(QString())); // nothing chosen saves the empty text
    QCOMPARE(item.fields[4].data.value, std::optional<QString>(QString())); // an unreadable date starts empty
    QCOMPARE(item.fields[5], before.fields[5]);
}

void TestFormFieldUtils::mismatchedControlIsATypeError() {
    HiveOrviItem item;
    item.fields.push_back(fieldOf(QStringLiteral("first"), QStringLiteral("textField")));
    item.fields.push_back(fieldOf(QStringLiteral("pin"), QStringLiteral("pin")));
    HiveOrviItem other = item;
    // Swapping gives controls in the order pin, textField for fields in the order textField, pin,
    // so the first pair already disagrees.
    std::swap(other.fields[0], other.fields[1]);
    QObject parent;
    const QList<FormField*> controls = controlsOf(other, &parent);

    // Both kinds of control can be cast to FormFieldText, so the mismatch has to be found by
    // something finer than that cast.
    auto fields = FormFieldUtils::obtainFields(item, controls);
    QVERIFY(!fields.ok());
    QVERIFY2(fields.error().startsWith(QStringLiteral("type error")), qPrintable(fields.error()));

    // One control for two fields must give an error as well; its wording is left open.
    auto tooFew = FormFieldUtils::obtainFields(item, controls.mid(0, 1));
    QVERIFY(!tooFew.ok());
}

void TestFormFieldUtils::unknownFieldTypeIsRefused() {
    HiveOrviItem item;
    item.fields.push_back(fieldOf(QStringLiteral("x"), QStringLiteral("hologram")));
    // The single null entry keeps the list as long as the fields. The call must report an error
    // for the type "hologram" without using the control.
    auto fields = FormFieldUtils::obtainFields(item, {nullptr});
    QVERIFY(!fields.ok());
}

// Defines main(). The .moc include after it is needed because a class with Q_OBJECT is declared in
// a .cpp file.
QTEST_MAIN(TestFormFieldUtils)
#include "tst_form_field_utils.moc"
