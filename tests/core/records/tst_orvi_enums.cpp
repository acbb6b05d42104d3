/*
 * Pins the text names of categories, field types and sort orders to literal numbers and checks the
 * conversions in both directions. The table in storedNames_data feeds storedNames, where a row's
 * kind picks the pair of functions to test. everyValueRoundTrips then runs through each enum up to
 * its count constant, which also covers the values without a row.
 */
#include "records/OrviEnums.h"

#include <QtTest>

// Categories and field types are stored by name, so their spelling and order are part of every vault file.
class TestOrviEnums : public QObject {
    Q_OBJECT

private slots:
    void storedNames_data();
    void storedNames();
    void everyValueRoundTrips();
};

// A row ties a number to a spelling, so a new value inserted ahead of a listed one fails here:
// another category placed before "note" would move it from 4 to 5.
void TestOrviEnums::storedNames_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addRow("first category") << "category" << 0 << "cryptoWallet";
    QTest::addRow("note") << "category" << 4 << "note";
    QTest::addRow("apiCredential") << "category" << 11 << "apiCredential";
    QTest::addRow("last stored category") << "category" << 20 << "encryption";
    QTest::addRow("none is last") << "category" << 21 << "none";
    QTest::addRow("first field type") << "field type" << 0 << "section";
    QTest::addRow("richText") << "field type" << 4 << "richText";
    QTest::addRow("last field type") << "field type" << 20 << "passport";
    QTest::addRow("default sort order") << "sort order" << 5 << "dateModifiedDescending";
    QTest::addRow("last sort order") << "sort order" << 11 << "protectedDescending";
}

void TestOrviEnums::storedNames() {
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(QString, name);
    if (kind == QLatin1String("category")) {
        QCOMPARE(categoryName(static_cast<OrviItemCategory>(index)), name);
        QCOMPARE(categoryFromName(name), static_cast<OrviItemCategory>(index));
    } else if (kind == QLatin1String("field type")) {
        QCOMPARE(fieldTypeName(static_cast<OrviFieldType>(index)), name);
        QCOMPARE(fieldTypeFromName(name), static_cast<OrviFieldType>(index));
    } else {
        // Any kind other than the two above is tested as a sort order.
        QCOMPARE(sortOrderName(static_cast<OrviItemSortOrder>(index)), name);
        QCOMPARE(sortOrderFromName(name), static_cast<OrviItemSortOrder>(index));
    }
}

void TestOrviEnums::everyValueRoundTrips() {
    // Equal names collapse in the set, so its size reaches kCategoryCount only if no two
    // categories share a name.
    QSet<QString> names;
    for (int i = 0; i < kCategoryCount; ++i) {
        names.insert(categoryName(static_cast<OrviItemCategory>(i)));
        QCOMPARE(categoryFromName(categoryName(static_cast<OrviItemCategory>(i))), static_cast<OrviItemCategory>(i));
    }
    for (int i = 0; i < kFieldTypeCount; ++i) {
        QCOMPARE(fieldTypeFromName(fieldTypeName(static_cast<OrviFieldType>(i))), static_cast<OrviFieldType>(i));
    }
    for (int i = 0; i < kSortOrderCount; ++i) {
        QCOMPARE(sortOrderFromName(sortOrderName(static_cast<OrviItemSortOrder>(i))),
                 static_cast<OrviItemSortOrder>(i));
    }
    QCOMPARE(names.size(), kCategoryCount);
    QVERIFY(!categoryFromName(QStringLiteral("Login")).has_value()); // names are case-sensitive
    // A null name yields an empty optional, not some default field type.
    QVERIFY(!fieldTypeFromName(QString()).has_value());
}

QTEST_GUILESS_MAIN(TestOrviEnums)
#include "tst_orvi_enums.moc"
