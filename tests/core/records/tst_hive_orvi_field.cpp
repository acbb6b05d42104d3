/*
 * Checks the JSON form of a field, its data and its choices, in both directions. Texts are read
 * and written again and must come out unchanged, a field built in code must survive the same trip,
 * and malformed records must give an error that names the record and mostly the key at fault. In
 * the tests driven by rows, a column called reader selects which of the three fromJson functions
 * gets the text.
 */
#include "records/HiveOrviField.h"

#include <QtTest>

using nlohmann::ordered_json;

class TestHiveOrviField : public QObject {
    Q_OBJECT

private slots:
    void jsonText_data();
    void jsonText();
    void templateRoundTrip();
    void fieldDataAbsentKeysAreNone();
    void readerTypeErrors_data();
    void readerTypeErrors();
};

void TestHiveOrviField::jsonText_data() {
    QTest::addColumn<QString>("json"); // the record's JSON text, exactly as written
    QTest::addColumn<QString>("reader");

    // The empty list and the empty object must come back as they are; the next row has a null for
    // extra, which must not turn into an empty object either.
    QTest::addRow("field with defaults") << R"({"identifier":"","type":"textField","reserved":true,"required":false,)"
                                            R"("data":{"label":"","hint":"","value":null,"choices":[],"extra":{}}})"
                                         << "field";
    QTest::addRow("choices field")
        << R"({"identifier":"kind","type":"choices","reserved":false,"required":true,"data":{"label":"Kind",)"
           R"("hint":"Pick one","value":"b","choices":[{"name":"Alpha","value":"a"},{"name":"Beta","value":"b"}],)"
           R"("extra":null}})"
        << "field";
    // These keys are not in alphabetical order. A plain nlohmann::json would sort them and put
    // city and country first; ordered_json keeps them as they were inserted.
    QTest::addRow("address parts keep their order")
        << R"({"label":null,"hint":null,"value":null,"choices":null,)"
           R"("extra":{"street1":"1 Main St","street2":"","city":"Springfield","state":"IL","zip":"62701","country":"US"}})"
        << "field data";
    QTest::addRow("choice") << R"({"name":"Beta 🅱","value":"b"})"
                            << "choice";
}

// A reader name other than "field" and "field data" ends in the last branch and is read as a
// choice, so a misspelt name in a row shows up as a failure of the choice reader.
void TestHiveOrviField::jsonText() {
    QFETCH(QString, json);
    QFETCH(QString, reader);
    const ordered_json parsed = ordered_json::parse(json.toStdString());
    std::string written;
    if (reader == QLatin1String("field")) {
        const auto field = HiveOrviField::fromJson(parsed);
        QVERIFY(field.ok());
        written = field.value().toJson().dump();
    } else if (reader == QLatin1String("field data")) {
        const auto data = HiveOrviFieldData::fromJson(parsed);
        QVERIFY(data.ok());
        written = data.value().toJson().dump();
    } else {
        const auto choice = HiveOrviFieldChoices::fromJson(parsed);
        QVERIFY(choice.ok());
        written = choice.value().toJson().dump();
    }
    // Comparing text instead of parsed values also catches a changed key order, which matters to
    // whoever stores or compares the written form.
    QCOMPARE(QString::fromStdString(written), json);
}

void TestHiveOrviField::templateRoundTrip() {
    // A default-constructed field writes the defaults its template would carry.
    QCOMPARE(QString::fromStdString(HiveOrviField{}.toJson().dump()),
             QStringLiteral(R"({"identifier":"","type":"","reserved":true,"required":false,)"
                            R"("data":{"label":"","hint":"","value":null,"choices":[],"extra":{}}})"));

    HiveOrviField field;
    field.identifier = QStringLiteral("address");
    field.type = QStringLiteral("address");
    // Covers a text, a whole number, a fraction and a list holding a null. The outer braces
    // contain only pairs that begin with a text, so the library builds an object; {"a", nullptr}
    // has no such pairs inside and becomes the list ["a",null].
    field.data.extra = ordered_json{{"zip", "12345"}, {"floor", 3}, {"ratio", 0.5}, {"tags", {"a", nullptr}}};
    const auto read = HiveOrviField::fromJson(field.toJson());
    QVERIFY(read.ok());
    // Compares the objects with their own operator, so a member left out of that comparison would
    // go unnoticed here.
    QVERIFY(read.value() == field);
}

// A missing key and an explicit null both read as no value, not as the empty text, list or object
// that a default-constructed field carries. Writing then puts all five keys out, so a key that was
// missing returns as null.
void TestHiveOrviField::fieldDataAbsentKeysAreNone() {
    const auto data = HiveOrviFieldData::fromJson(ordered_json::parse(R"({"value":"abc","hint":null})"));
    QVERIFY(data.ok());
    QCOMPARE(data.value().value, QStringLiteral("abc"));
    QVERIFY(!data.value().label.has_value());
    QVERIFY(!data.value().hint.has_value());
    QVERIFY(!data.value().choices.has_value());
    QVERIFY(!data.value().extra.has_value());
    QCOMPARE(QString::fromStdString(data.value().toJson().dump()),
             QStringLiteral(R"({"label":null,"hint":null,"value":"abc","choices":null,"extra":null})"));
}

void TestHiveOrviField::readerTypeErrors_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("error");

    // Shared by the rows whose error lies in another key. As a QString it also lets + join the raw
    // literals around it, and + binds tighter than <<, so the joined text fills one column.
    const QString data = QStringLiteral(R"("data":{})");
    QTest::addRow("field: not an object") << "field"
                                          << "[]"
                                          << "field must be an object, not a list";
    // The flags of a field do not accept null, unlike the keys of its data, whose messages say "or
    // null".
    QTest::addRow("field: reserved null")
        << "field"
        << R"({"identifier":"x","type":"url","reserved":null,"required":false,)" + data + "}"
        << R"(field "reserved" must be true or false, not null)";
    // A missing key is worded differently from one of the wrong type, so a reader must tell the
    // two apart.
    QTest::addRow("field: identifier missing") << "field"
                                               << R"({"type":"url","reserved":true,"required":false,)" + data + "}"
                                               << R"(field "identifier" must be a text; it is missing)";
    QTest::addRow("field: type a number")
        << "field"
        << R"({"identifier":"x","type":3,"reserved":true,"required":false,)" + data + "}"
        << R"(field "type" must be a text, not a number)";
    QTest::addRow("field: reserved a text")
        << "field"
        << R"({"identifier":"x","type":"url","reserved":"yes","required":false,)" + data + "}"
        << R"(field "reserved" must be true or false, not a text)";
    QTest::addRow("field: required missing") << "field"
                                             << R"({"identifier":"x","type":"url","reserved":true,)" + data + "}"
                                             << R"(field "required" must be true or false; it is missing)";
    QTest::addRow("field: data a list")
        << "field"
        << R"({"identifier":"x","type":"url","reserved":true,"required":false,"data":[]})"
        << R"(field "data" must be an object, not a list)";
    // The inner reader's message comes through with its own prefix, "field data" and not "field".
    QTest::addRow("field: error inside data")
        << "field"
        << R"({"identifier":"x","type":"url","reserved":true,"required":false,"data":{"value":1}})"
        << R"(field data "value" must be a text or null, not a number)";
    QTest::addRow("field data: label a bool") << "field data"
                                              << R"({"label":true})"
                                              << R"(field data "label" must be a text or null, not true or false)";
    QTest::addRow("field data: choices an object") << "field data"
                                                   << R"({"choices":{}})"
                                                   << R"(field data "choices" must be a list or null, not an object)";
    // One bad entry fails the whole list, and the message is the one the choice reader gives.
    QTest::addRow("field data: a choice without name") << "field data"
                                                       << R"({"choices":[{"value":"a"}]})"
                                                       << R"(choice "name" must be a text; it is missing)";
    QTest::addRow("field data: a choice that is a text") << "field data"
                                                         << R"({"choices":["a"]})"
                                                         << R"(choice must be an object, not a text)";
    QTest::addRow("field data: extra a list") << "field data"
                                              << R"({"extra":["street"]})"
                                              << R"(field data "extra" must be an object or null, not a list)";
    QTest::addRow("choice: value a number") << "choice"
                                            << R"({"name":"a","value":1})"
                                            << R"(choice "value" must be a text, not a number)";
}

// Picks the reader as jsonText does, but expects failure, and takes the message only once the
// result is known to have failed.
void TestHiveOrviField::readerTypeErrors() {
    QFETCH(QString, reader);
    QFETCH(QString, json);
    QFETCH(QString, error);
    // The parser runs outside the readers and throws on bad syntax, so the rows must hold
    // well-formed JSON that is wrong only in its shape.
    const ordered_json parsed = ordered_json::parse(json.toStdString());
    QString message;
    if (reader == QLatin1String("field")) {
        const auto read = HiveOrviField::fromJson(parsed);
        QVERIFY(!read.ok());
        message = read.error();
    } else if (reader == QLatin1String("field data")) {
        const auto read = HiveOrviFieldData::fromJson(parsed);
        QVERIFY(!read.ok());
        message = read.error();
    } else {
        const auto read = HiveOrviFieldChoices::fromJson(parsed);
        QVERIFY(!read.ok());
        message = read.error();
    }
    // Matches the beginning only, and prints the full message when it differs.
    QVERIFY2(message.startsWith(error), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestHiveOrviField)
#include "tst_hive_orvi_field.moc"
