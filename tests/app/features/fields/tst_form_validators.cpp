/*
 * Pins down three layers of text checking with tables of cases. check() calls the validators
 * directly, filters() compares what the input formatters keep of a typed text, and whenChecked()
 * edits a parsed control and reads its error before and after validate(). An empty message means
 * that the text is accepted. The filters work on what is typed and the validators judge the
 * result, so a text can pass one layer and fail the other. The last test covers stored values,
 * which reach a control without passing the filters.
 */
#include "features/item/fields/FieldParser.h"
#include "features/item/fields/FormFieldText.h"
#include "features/item/fields/FormValidators.h"
#include "features/item/fields/InputFormatters.h"

#include <QtTest>

#include <memory>

using Validator = FormValidators::Validator;
// Lets the type travel through the QVariant-based test tables. The macro has to stand at global
// scope.
Q_DECLARE_METATYPE(Validator)

// The validators' accept/refuse tables with their exact messages, and which controls check as typed and which only
// when the item is saved.
class TestFormValidators : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once per
    // row.
    void check_data();
    void check();
    void filters_data();
    void filters();
    void whenChecked_data();
    void whenChecked();
    void storedTextIsCheckedOnSave();
};

namespace {

// Eleven times "abandon" and then "about". The last word carries the checksum, so changing it
// alone makes the phrase invalid.
const QString kValidSeed =
    QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");

// The identifier is the same for every field, as no test here holds two fields side by side in one
// item.
HiveOrviField fieldOf(const QString& type, const std::optional<QString>& value = std::nullopt) {
    HiveOrviField field;
    field.identifier = QStringLiteral("f");
    field.type = type;
    field.data.value = value;
    return field;
}

} // namespace

void TestFormValidators::check_data() {
    QTest::addColumn<Validator>("validator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    const QString phone = QStringLiteral("Invalid phone number");
    // An empty phone number is accepted, so the check does not make the field mandatory.
    QTest::addRow("phone empty") << Validator::phone << ""
                                 << "";
    QTest::addRow("phone 8 digits") << Validator::phone << "12345678" << phone;
    QTest::addRow("phone 9 digits") << Validator::phone << "123456789"
                                    << "";
    // Thirteen digits and three signs make 16 characters, which passes; the next row adds one
    // digit and is refused.
    QTest::addRow("phone 16 characters") << Validator::phone << "+(123)4567890123"
                                         << "";
    QTest::addRow("phone 17 characters") << Validator::phone << "+(123)45678901234" << phone;
    QTest::addRow("phone separators") << Validator::phone << "+44 20-7946.0958"
                                      << "";
    // Nine characters long like the accepted "123456789", so it is the letter that fails it.
    QTest::addRow("phone letters") << Validator::phone << "12345678a" << phone;
    QTest::addRow("phone trailing blank counts as separator") << Validator::phone << "123456789\t"
                                                              << "";

    const QString email = QStringLiteral("Invalid Email");
    QTest::addRow("email plain") << Validator::email << "ann@example.com"
                                 << "";
    // A bracketed IP address may stand in place of a domain name.
    QTest::addRow("email ip") << Validator::email << "ann@[192.168.0.1]"
                              << "";
    // A blank is allowed in the part before the @ when that part is quoted.
    QTest::addRow("email quoted") << Validator::email << "\"ann b\"@example.org"
                                  << "";
    QTest::addRow("email incomplete") << Validator::email << "ann@exam" << email;
    QTest::addRow("email no at") << Validator::email << "ann.example.com" << email;
    // "example.c" has its dot, but one letter is too short for the last part of the domain.
    QTest::addRow("email one-letter tld") << Validator::email << "ann@example.c" << email;

    const QString url = QStringLiteral("Invalid URL");
    // The scheme is optional, whereas a dot in the host is required, as "localhost" below is
    // refused.
    QTest::addRow("url bare") << Validator::url << "example.com"
                              << "";
    QTest::addRow("url https path") << Validator::url << "https://www.example.com/a/b?c"
                                    << "";
    QTest::addRow("url mixed case scheme port") << Validator::url << "HtTp://example.co.uk:8080/"
                                                << "";
    QTest::addRow("url ftp") << Validator::url << "ftp://files.example.org"
                             << "";
    QTest::addRow("url no dot") << Validator::url << "localhost" << url;
    QTest::addRow("url space") << Validator::url << "exa mple.com" << url;

    const QString numeric = QStringLiteral("Not a numeric PIN");
    // Leading zeros are fine because the text is checked as digits and not as a number in a range.
    QTest::addRow("numeric digits") << Validator::numeric << "0042"
                                    << "";
    QTest::addRow("numeric letters") << Validator::numeric << "12a4" << numeric;
    QTest::addRow("numeric sign") << Validator::numeric << "-12" << numeric;
    // In a regular expression "$" also matches before a final line break, so the whole text must
    // be matched for this row to hold.
    QTest::addRow("numeric trailing line break") << Validator::numeric << "12\n" << numeric;

    const QString passport = QStringLiteral("Invalid Passport");
    QTest::addRow("passport letter and seven digits") << Validator::passport << "A1234567"
                                                      << "";
    QTest::addRow("passport nine") << Validator::passport << "AB1234567"
                                   << "";
    // Zeros alone are refused by a rule of their own, apart from the length limits in the rows
    // below.
    QTest::addRow("passport six zeros") << Validator::passport << "000000" << passport;
    QTest::addRow("passport five") << Validator::passport << "A1234" << passport;
    QTest::addRow("passport ten") << Validator::passport << "A123456789" << passport;
    // Eight characters, as many as the accepted "A1234567", so only the dash can make it fail.
    QTest::addRow("passport dash") << Validator::passport << "A123-567" << passport;

    const QString date = QStringLiteral("Invalid Date");
    // 2024 is a leap year as it divides by 4, and 2000 as it divides by 400. 1900 divides by 100
    // but not by 400, so 29 February is refused there.
    QTest::addRow("date leap day 2024") << Validator::date << "29/02/2024"
                                        << "";
    QTest::addRow("date leap day 2000") << Validator::date << "29/02/2000"
                                        << "";
    QTest::addRow("date leap day 2023") << Validator::date << "29/02/2023" << date;
    QTest::addRow("date leap day 1900") << Validator::date << "29/02/1900" << date;
    QTest::addRow("date 31 April") << Validator::date << "31/04/2023" << date;
    QTest::addRow("date 31 December") << Validator::date << "31/12/2023"
                                      << "";
    // Days and months may lack the leading zero and the year may have two digits.
    QTest::addRow("date no leading zeros, short year") << Validator::date << "1/2/20"
                                                       << "";
    QTest::addRow("date dots") << Validator::date << "01.02.2020"
                               << "";
    // Slashes and dots are each accepted, but both separators in one date must be the same.
    QTest::addRow("date mixed separators") << Validator::date << "01/02.2020" << date;
    QTest::addRow("date month 13") << Validator::date << "01/13/2020" << date;
    // Well formed apart from its year, so this row sets a lower limit on the years accepted.
    QTest::addRow("date year 1599") << Validator::date << "01/02/1599" << date;
    // The day must come first; a date starting with the year is refused even with slashes.
    QTest::addRow("date year first") << Validator::date << "2020/02/01" << date;

    const QString seed = QStringLiteral("Invalid seed phrase");
    QTest::addRow("seed valid 12 words") << Validator::seedPhrase << kValidSeed << "";
    // Still twelve known words, but the checksum no longer fits. replace() works in place, so it
    // is applied to a copy of the constant.
    QTest::addRow("seed bad checksum") << Validator::seedPhrase << QString(kValidSeed).replace("about", "abandon")
                                       << seed;
    // The words and checksum are right, so the extra blank alone must fail: the check does not
    // tidy up the spacing.
    QTest::addRow("seed double blank") << Validator::seedPhrase << QString(kValidSeed).replace(" about", "  about")
                                       << seed;
}

void TestFormValidators::check() {
    QFETCH(Validator, validator);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(FormValidators::check(validator, text), message);
}

// In the first column "" and "#" are not field types. They tell filters() to call one formatter
// directly, while other values are parsed into a control.
void TestFormValidators::filters_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::addRow("restrict spaces: pasted spaces, tabs, breaks") << ""
                                                                  << "a b\tc\nd\u00a0e"
                                                                  << "abcde";
    QTest::addRow("numeric only: digits, letters, dashes") << "#"
                                                           << "12-ab-34 5"
                                                           << "12345";
    // The dash is dropped and not turned into a slash, which joins month and year: "01/022020".
    QTest::addRow("date: digits and slashes") << "date"
                                              << "01 / 02-2020x"
                                              << "01/022020";
    // The phone validator does accept blanks inside a number, but typed ones never reach it.
    QTest::addRow("phone: a space cannot be typed") << "phone"
                                                    << "0612 345 678"
                                                    << "0612345678";
    QTest::addRow("email: no spaces") << "email"
                                      << "ann @example.com "
                                      << "ann@example.com";
    QTest::addRow("pin: letters dropped") << "pin"
                                          << "12a 3b4"
                                          << "1234";
    QTest::addRow("number: letters dropped") << "number"
                                             << "x9 8-7"
                                             << "987";
    // The line break is removed without a blank in its place, so words on two lines run together
    // as "abandonabout".
    QTest::addRow("mnemonic: line breaks removed, blanks kept") << "mnemonicSeed"
                                                                << "abandon\nabout one"
                                                                << "abandonabout one";
    // The blank stays in the input and is left to the URL validator, which refuses it.
    QTest::addRow("url keeps what is typed") << "url"
                                             << "a b"
                                             << "a b";
    QTest::addRow("text keeps what is typed") << "textField"
                                              << " a\tb "
                                              << " a\tb ";
}

void TestFormValidators::filters() {
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    if (type.isEmpty()) {
        QCOMPARE(InputFormatters::inputFormatterRestrictSpaces(typed), kept);
        return;
    }
    if (type == QLatin1String("#")) {
        QCOMPARE(InputFormatters::inputFormatterNumericOnly(typed), kept);
        return;
    }
    HiveOrviField field = fieldOf(type);
    auto control = FieldParser::parse(&field, nullptr);
    QVERIFY(control.ok());
    // Parsed with no parent, so the test must own the control. It is declared after field and is
    // therefore destroyed before it.
    std::unique_ptr<FormField> owner(control.value());
    auto* text = qobject_cast<FormFieldText*>(owner.get());
    QVERIFY(text);
    // edit() returns the filtered text, and the control's value must agree with it.
    QCOMPARE(text->edit(typed), kept);
    QCOMPARE(text->value().toString(), kept);
}

// whileTyping is the message after the last edit, onSave the one after validate(). They differ in
// the rows where a check waits for the save.
void TestFormValidators::whenChecked_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("whileTyping");
    QTest::addColumn<QString>("onSave");

    QTest::addRow("email incomplete") << "email"
                                      << "ann@exam"
                                      << "Invalid Email"
                                      << "Invalid Email";
    // Emptying the field must also take away the message, because an empty email counts as valid.
    QTest::addRow("email emptied") << "email"
                                   << ""
                                   << ""
                                   << "";
    QTest::addRow("url") << "url"
                         << "nourl"
                         << "Invalid URL"
                         << "Invalid URL";
    QTest::addRow("passport") << "passport"
                              << "000000"
                              << "Invalid Passport"
                              << "Invalid Passport";
    QTest::addRow("date") << "date"
                          << "31/04/2023"
                          << "Invalid Date"
                          << "Invalid Date";
    QTest::addRow("mnemonic") << "mnemonicSeed"
                              << "abandon about"
                              << "Invalid seed phrase"
                              << "Invalid seed phrase";
    // Eight digits are one too few, yet nothing is shown while typing; the message comes from
    // validate() alone. With nine digits, in the next row, it stays away.
    QTest::addRow("phone 8 digits only on save") << "phone"
                                                 << "12345678"
                                                 << ""
                                                 << "Invalid phone number";
    QTest::addRow("phone 9 digits") << "phone"
                                    << "123456789"
                                    << ""
                                    << "";
    QTest::addRow("text never") << "textField"
                                << "anything at all"
                                << ""
                                << "";
    // A single blank is kept and accepted, since a password has no format to check.
    QTest::addRow("password never") << "password"
                                    << " "
                                    << ""
                                    << "";
}

void TestFormValidators::whenChecked() {
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(QString, whileTyping);
    QFETCH(QString, onSave);

    HiveOrviField field = fieldOf(type);
    auto control = FieldParser::parse(&field, nullptr);
    QVERIFY(control.ok());
    std::unique_ptr<FormField> owner(control.value());
    auto* text = qobject_cast<FormFieldText*>(owner.get());
    QVERIFY(text);
    // An edit before the real one, so that "email emptied" really goes from "x" to an empty text
    // and an earlier message has to disappear.
    text->edit(QStringLiteral("x"));
    text->edit(typed);
    // Must be read before validate(), which sets the error anew.
    QCOMPARE(text->error(), whileTyping);
    // validate() returns true exactly when the row expects no message.
    QCOMPARE(text->validate(), onSave.isEmpty());
    QCOMPARE(text->error(), onSave);
}

// A stored value that the filters would never have let through is still refused when the item is saved.
void TestFormValidators::storedTextIsCheckedOnSave() {
    for (const char* type : {"pin", "number"}) {
        // The value goes straight into the field, so the letters that edit() would drop are still
        // in it.
        HiveOrviField field = fieldOf(QString::fromLatin1(type), QStringLiteral("12ab"));
        auto control = FieldParser::parse(&field, nullptr);
        QVERIFY(control.ok());
        std::unique_ptr<FormField> owner(control.value());
        // Parsing alone must not produce a message.
        QCOMPARE(owner->error(), QString());
        QVERIFY(!owner->validate());
        QCOMPARE(owner->error(), QStringLiteral("Not a numeric PIN"));
        // Refusing the value leaves it as it was, letters included, so the user can still see and
        // correct it.
        QCOMPARE(owner->value().toString(), QStringLiteral("12ab"));
        // Editing clears the message of the last save; only the next save checks again.
        qobject_cast<FormFieldText*>(owner.get())->edit(QStringLiteral("12"));
        QCOMPARE(owner->error(), QString());
    }
}

QTEST_MAIN(TestFormValidators)
#include "tst_form_validators.moc"
