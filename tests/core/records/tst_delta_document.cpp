/*
 * Feeds JSON texts to DeltaDocument::plainText and checks the two outcomes: the joined text for a
 * list of inserts, or an error for input of another shape. A row holds the input, whether it is
 * accepted and the text expected, and the test slot runs once per row.
 */
#include "records/DeltaDocument.h"

#include <QtTest>

class TestDeltaDocument : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the rows by name, the slot's own name plus _data, so the two are renamed
    // together.
    void plainText_data();
    void plainText();
};

void TestDeltaDocument::plainText_data() {
    QTest::addColumn<QString>("delta");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");

    QTest::addRow("formatted runs join")
        << R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n"}])" << true
        << "Hello world";
    // Of the two breaks at the end only the last is dropped: "a\nb\n\n" becomes "a\nb\n".
    QTest::addRow("only one closing line break goes") << R"([{"insert":"a\nb\n\n"}])" << true << "a\nb\n";
    QTest::addRow("no closing line break") << R"([{"insert":"plain"}])" << true << "plain";
    // The image leaves no placeholder, so the spaces on both sides of it meet and the result has
    // two in a row.
    QTest::addRow("embeds add nothing")
        << R"([{"insert":"see "},{"insert":{"image":"https://example.com/x.png"}},{"insert":" here\n"}])" << true
        << "see  here";
    QTest::addRow("unicode") << R"([{"insert":"日本 🔐\n"}])" << true << "日本 🔐";
    QTest::addRow("null attributes") << R"([{"insert":"x\n","attributes":null}])" << true << "x";

    QTest::addRow("not JSON") << "Hello world" << false << QString();
    QTest::addRow("an object, not a list") << R"({"ops":[{"insert":"x\n"}]})" << false << QString();
    QTest::addRow("empty document") << "[]" << false << QString();
    QTest::addRow("a retain among the inserts") << R"([{"insert":"x"},{"retain":1}])" << false << QString();
    QTest::addRow("an insert of a number") << R"([{"insert":5}])" << false << QString();
    QTest::addRow("an operation that is a text") << R"(["x"])" << false << QString();
    QTest::addRow("attributes that are a list") << R"([{"insert":"x\n","attributes":[1]}])" << false << QString();
}

void TestDeltaDocument::plainText() {
    QFETCH(QString, delta);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    const auto plain = DeltaDocument::plainText(delta);
    QCOMPARE(plain.ok(), valid);
    // A rejected row has no text to compare; there it is enough that the error is not empty.
    if (valid) {
        QCOMPARE(plain.value(), text);
    } else {
        QVERIFY(!plain.error().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestDeltaDocument)
#include "tst_delta_document.moc"
