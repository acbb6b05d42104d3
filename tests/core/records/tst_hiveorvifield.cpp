/*
 * Checks how fields, their data and their choices are read from JSON and written back. Each table
 * row names one of three readers, and the test slot passes the row's text to that reader. Accepted
 * text goes through fromJson and toJson and must come back unchanged; rejected text must give an
 * error that starts as the row says. The records use ordered_json, which keeps keys in insertion
 * order, so comparing dumped text also checks key order.
 */
#include "records/HiveOrviField.h"

#include <QtTest>

using nlohmann::ordered_json;

// Needs no setup slot: the readers work on their argument alone, and no state passes between
// slots.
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

// Rows must be compact, with the keys in the order the writer uses, because dump() adds no spaces
// and the comparison is on text. They must also hold every key: a data key left out would come
// back as null.
void TestHiveOrviField::jsonText_data() {
    QTest::addColumn<QString>("json"); // the record's JSON text, exactly as written
    QTest::addColumn<QString>("reader");

    // Covers the difference between empty and none: label and hint are empty texts, value is null,
    // and each must return as it was.
    QTest::addRow("field with defaults") << R"({"identifier":"","type":"textField","reserved":true,"required":false,)"
                                            R"("data":{"label":"","hint":"","value":null,"choices":[],"extra":{}}})"
                                         << "field";
    // Both flags are the reverse of the defaults, so a reader that ignored them would be caught.
    // The extra map is null here and must not turn into {}.
    QTest::addRow("choices field")
        << R"({"identifier":"kind","type":"choices","reserved":false,"required":true,"data":{"label":"Kind",)"
           R"("hint":"Pick one","value":"b","choices":[{"name":"Alpha","value":"a"},{"name":"Beta","value":"b"}],)"
           R"("extra":null}})"
        << "field";
    // The keys of extra are free, so they must return in the order read. A plain nlohmann::json
    // object sorts its keys and would put city first.
    QTest::addRow("address parts keep their order")
        << R"({"label":null,"hint":null,"value":null,"choices":null,)"
           R"("extra":{"street1":"1 Main St","street2":"","city":"Springfield","state":"IL","zip":"62701","country":"US"}})"
        << "field data";
    // The emoji lies outside the basic plane: four bytes in UTF-8, a surrogate pair in QString. It
    // must be written back as UTF-8, not as an escape.
    QTest::addRow("choice") << R"({"name":"Beta 🅱","value":"b"})"
                            << "choice";
}

// Any reader name other than the first two falls through to the choice reader, so a misspelt name
// in a row is tested against the wrong type.
void TestHiveOrviField::jsonText() {
    QFETCH(QString, json);
    QFETCH(QString, reader);
    // parse throws on malformed text, so rows have to be valid JSON even where the record is meant
    // to be unusual.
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
    QCOMPARE(QString::fromStdString(written), json);
}

// Checks the defaults as text first, then a filled field by value. The second part hands the tree
// straight to the reader without dumping it, so equality rests on the field's own comparison.
void TestHiveOrviField::templateRoundTrip() {
    // A default-constructed field writes the defaults its template would carry.
    QCOMPARE(QString::fromStdString(HiveOrviField{}.toJson().dump()),
             QStringLiteral(R"({"identifier":"","type":"","reserved":true,"required":false,)"
                            R"("data":{"label":"","hint":"","value":null,"choices":[],"extra":{}}})"));

    HiveOrviField field;
    field.identifier = QStringLiteral("address");
    field.type = QStringLiteral("address");
    // The outer braces make an object because every element is a pair starting with a text; {"a",
    // nullptr} has no such pairs and becomes an array. The result mixes text, integer, fraction
    // and a nested null, which extra must keep without converting.
    field.data.extra = ordered_json{{"zip", "12345"}, {"floor", 3}, {"ratio", 0.5}, {"tags", {"a", nullptr}}};
    const auto read = HiveOrviField::fromJson(field.toJson());
    QVERIFY(read.ok());
    QVERIFY(read.value() == field);
}

// An absent key and an explicit null both read as none, and the writer puts all five keys out as
// null or value. A shorter input therefore does not come back as the same text.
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

// The error column holds only the start of the message. Type names follow Dart: an array is
// List<dynamic>, an object Map<String, dynamic>, a missing key Null, and a question mark means
// that null is accepted.
void TestHiveOrviField::readerTypeErrors_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("error");

    // The smallest data object that reads without error, since absent keys count as none; the
    // field rows can then fail only on the key they are about.
    const QString data = QStringLiteral(R"("data":{})");
    QTest::addRow("field: not an object") << "field"
                                          << "[]"
                                          << "type 'List<dynamic>' is not a subtype of type 'Map<String, dynamic>'";
    // A field's own keys are required, unlike those of its data: a missing identifier is reported
    // as type Null.
    QTest::addRow("field: identifier missing")
        << "field"
        << R"({"type":"url","reserved":true,"required":false,)" + data + "}"
        << R"(type 'Null' is not a subtype of type 'String' in type cast (field "identifier"))";
    QTest::addRow("field: type a number")
        << "field"
        << R"({"identifier":"x","type":3,"reserved":true,"required":false,)" + data + "}"
        << R"(type 'int' is not a subtype of type 'String' in type cast (field "type"))";
    QTest::addRow("field: reserved a text")
        << "field"
        << R"({"identifier":"x","type":"url","reserved":"yes","required":false,)" + data + "}"
        << R"(type 'String' is not a subtype of type 'bool' in type cast (field "reserved"))";
    QTest::addRow("field: required missing")
        << "field"
        << R"({"identifier":"x","type":"url","reserved":true,)" + data + "}"
        << R"(type 'Null' is not a subtype of type 'bool' in type cast (field "required"))";
    QTest::addRow("field: data a list")
        << "field"
        << R"({"identifier":"x","type":"url","reserved":true,"required":false,"data":[]})"
        << R"(type 'List<dynamic>' is not a subtype of type 'Map<String, dynamic>')";
    // The nested reader's error passes through the field reader and still names its own level,
    // field data and not field.
    QTest::addRow("field: error inside data")
        << "field"
        << R"({"identifier":"x","type":"url","reserved":true,"required":false,"data":{"value":1}})"
        << R"(type 'int' is not a subtype of type 'String?' in type cast (field data "value"))";
    QTest::addRow("field data: label a bool") << "field data"
                                              << R"({"label":true})"
                                              << R"(type 'bool' is not a subtype of type 'String?')";
    // The text stops right after List, so the row does not pin the element type named in the rest
    // of the message.
    QTest::addRow("field data: choices an object") << "field data"
                                                   << R"({"choices":{}})"
                                                   << R"(type 'Map<String, dynamic>' is not a subtype of type 'List)";
    // One bad choice makes the whole data object fail, and the message names the choice key.
    QTest::addRow("field data: a choice without name")
        << "field data"
        << R"({"choices":[{"value":"a"}]})"
        << R"(type 'Null' is not a subtype of type 'String' in type cast (choice "name"))";
    QTest::addRow("field data: a choice that is a text") << "field data"
                                                         << R"({"choices":["a"]})"
                                                         << R"(type 'String' is not a subtype of type 'Map)";
    QTest::addRow("field data: extra a list")
        << "field data"
        << R"({"extra":["street"]})"
        << R"(type 'List<dynamic>' is not a subtype of type 'Map<String, dynamic>?')";
    QTest::addRow("choice: value a number")
        << "choice"
        << R"({"name":"a","value":1})"
        << R"(type 'int' is not a subtype of type 'String' in type cast (choice "value"))";
}

// The same fall-through applies as in jsonText. Each branch checks for failure before asking for
// the error.
void TestHiveOrviField::readerTypeErrors() {
    QFETCH(QString, reader);
    QFETCH(QString, json);
    QFETCH(QString, error);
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
    // Compares the start only, and prints the full message on failure so that the actual wording
    // can be read from the log.
    QVERIFY2(message.startsWith(error), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestHiveOrviField)
#include "tst_hiveorvifield.moc"
