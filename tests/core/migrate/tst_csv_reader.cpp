// The strict CSV reader under every CSV source: what it accepts, and the line it names for what it refuses.
#include "migrate/CsvReader.h"

#include <QtTest>

// Runs CsvReader::read over small inputs held as byte arrays and compares what comes back. Qt Test
// calls a slot ending in _data first and then the slot of the same name once per row added there,
// which fetches its columns by name. Accepted input must give the header, the fields and the line
// a row starts on; refused input must give the exact message. The bounds are tested apart, on
// inputs whose size is derived from the reader's own constants.
class TestCsvReader : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void boundsAreCheckedBeforeTheWork();
};

void TestCsvReader::reads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QList<int>>("lines");
    QTest::addRow("plain, no final line break") << QByteArray("a,b\n1,2\n3,4") << QStringList{"a", "b"}
                                                << QList<QStringList>{{"1", "2"}, {"3", "4"}} << QList<int>{2, 3};
    QTest::addRow("quotes, doubled quotes, commas and empty fields")
        << QByteArray("a,b,c\n\"x,y\",\"say \"\"hi\"\"\",\n") << QStringList{"a", "b", "c"}
        << QList<QStringList>{{"x,y", "say \"hi\"", ""}} << QList<int>{2};
    // A row starting on line 2 spans lines 2 and 3; the next one starts on line 4.
    QTest::addRow("line breaks inside quotes, CRLF, BOM")
        << QByteArray("\xEF\xBB\xBFname,note\r\none,\"two\r\nlines\"\r\nthree,x\r\n") << QStringList{"name", "note"}
        << QList<QStringList>{{"one", "two\r\nlines"}, {"three", "x"}} << QList<int>{2, 4};
    QTest::addRow("UTF-8 text and a blank line")
        << QByteArray("t\nGr\xC3\xBC\xC3\x9F"
                      "e \xE2\x9C\x93\n\n\xF0\x9F\x94\x91\n")
        << QStringList{"t"} << QList<QStringList>{{QString::fromUtf8("Grüße ✓")}, {QString::fromUtf8("🔑")}}
        << QList<int>{2, 4};
}

void TestCsvReader::reads() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<int>, lines);
    auto table = CsvReader::read(bytes);
    // QVERIFY2 may build its message even when the check holds, so the error is asked for only
    // when there is one.
    QVERIFY2(table.ok(), qPrintable(table.ok() ? QString() : table.error()));
    QCOMPARE(table.value().header, header);
    // A failed QCOMPARE leaves the slot, so the loop never indexes past the rows read.
    QCOMPARE(qsizetype(table.value().rows.size()), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(table.value().rows[size_t(i)].fields, rows[i]);
        QCOMPARE(table.value().rows[size_t(i)].line, lines[i]);
    }
}

void TestCsvReader::refuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addRow("not UTF-8, on the line it is on")
        << QByteArray("a,b\n1,2\n3,\xFF\xFE\n") << "line 3: the bytes are not UTF-8 text";
    // C0 AF spells "/" (2F) in two bytes where one is enough, which UTF-8 forbids.
    QTest::addRow("overlong UTF-8") << QByteArray("a\n\xC0\xAF\n") << "line 2: the bytes are not UTF-8 text";
    QTest::addRow("unterminated quote names where it opened")
        << QByteArray("a,b\n1,\"open\n\n\n") << "line 2: a quoted field is never closed";
    QTest::addRow("text after a closing quote")
        << QByteArray("a,b\n\"x\"y,2\n") << "line 2: text after a quoted field's closing quote";
    QTest::addRow("stray quote in a bare field")
        << QByteArray("a,b\nx\"y,2\n") << "line 2: a quote inside an unquoted field";
    QTest::addRow("row wider than the header")
        << QByteArray("a,b\n1,2\n1,2,3\n") << "line 3: 3 fields where the header has 2";
    QTest::addRow("row narrower than the header, after a multi-line row")
        << QByteArray("a,b\n\"1\n2\",3\n4\n") << "line 4: 1 fields where the header has 2";
    QTest::addRow("empty file") << QByteArray() << "line 1: there is no header";
}

void TestCsvReader::refuses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    auto table = CsvReader::read(bytes);
    QVERIFY(!table.ok());
    QCOMPARE(table.error(), message);
}

void TestCsvReader::boundsAreCheckedBeforeTheWork() {
    QByteArray wide("a");
    // One "a" and kMaxColumns times ",a" make kMaxColumns + 1 fields, one too many.
    for (int i = 0; i < CsvReader::kMaxColumns; ++i) {
        wide += ",a";
    }
    auto columns = CsvReader::read(wide);
    QVERIFY(!columns.ok());
    QVERIFY2(columns.error().contains(QStringLiteral("more than %1 fields").arg(CsvReader::kMaxColumns)),
             qPrintable(columns.error()));
    // The quotes are closed, so the length, one byte over, is the only fault.
    const QByteArray longField = "a\n\"" + QByteArray(CsvReader::kMaxFieldBytes + 1, 'x') + "\"\n";
    auto field = CsvReader::read(longField);
    QVERIFY(!field.ok());
    QVERIFY2(field.error().startsWith(QStringLiteral("line 2: a field is longer than")), qPrintable(field.error()));
}

QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csv_reader.moc"
