/*
 * Pins down the text table and the static functions that read it: the English table's size, order
 * and uniqueness, the text found for a key, and the reduction of a locale name to a language code.
 * The current language is state shared by the whole process, so a test that changes it relies on
 * cleanup to restore English. Lookup uses that language, while the table queries are given their
 * code explicitly.
 */
#include "i18n/Translations.h"

#include <QSet>
#include <QtTest>

class tst_Translations : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and data row, also after a failure, so the "de"
    // set below cannot leak into another test.
    void cleanup() { Translations::setLanguageCode(QStringLiteral("en")); }

    void englishTable();
    void lookup_data();
    void lookup();
    void languageWithoutTableFallsBackToEnglish();
    void languageCodeOf_data();
    void languageCodeOf();
};

void tst_Translations::englishTable() {
    QCOMPARE(Translations::languageCodes(), QStringList{QStringLiteral("en")});
    QVERIFY(Translations::hasTable(QStringLiteral("en")));
    QVERIFY(!Translations::hasTable(QStringLiteral("de")));
    const Translations::Table* table = Translations::table(QStringLiteral("en"));
    QVERIFY(table);
    QCOMPARE(table->size(), 118);
    // Keys are checked at the start, middle and end because the table is an ordered list, and an
    // entry inserted or moved between them would shift these positions.
    QCOMPARE(table->first().first, QStringLiteral("locale_string"));
    QCOMPARE(table->at(63).first, QStringLiteral("import_orvi_file"));
    QCOMPARE(table->last().first, QStringLiteral("syncing"));
    QSet<QString> keys;
    for (const auto& [key, text] : *table) {
        keys.insert(key);
        QVERIFY2(!text.isEmpty(), qPrintable(key));
    }
    // A repeated key would still count towards the list's size but only once in the set, so both
    // totals must be 118.
    QCOMPARE(keys.size(), 118);
}

void tst_Translations::lookup_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::addRow("exception, not the generated text") << "email" << "Email Account";
    QTest::addRow("words at underscores") << "delete_permanently" << "Delete Permanently";
    QTest::addRow("words before capitals") << "cryptoWallet" << "Crypto Wallet";
    // The underscore and the capital mark the same word boundary and must give one space, not two.
    QTest::addRow("both separators at once") << "all_Items" << "All Items";
    QTest::addRow("three words") << "import_orvi_file" << "Import Orvi File";
    QTest::addRow("one word") << "vault" << "Vault";
    QTest::addRow("apostrophe exception") << "driversLicense" << "Driver's License";
    QTest::addRow("acronym exception") << "apiCredential" << "API Credential";
    QTest::addRow("lower-case exception") << "attempts_left" << "attempts left";
    QTest::addRow("locale_string") << "locale_string" << "en";
    QTest::addRow("last key") << "syncing" << "Syncing";
    QTest::addRow("key no table holds") << "vaults" << "vaults";
    // A missing key comes back exactly as given. It is not split at its underscores, so "Time
    // Machine Explorer" would be wrong.
    QTest::addRow("another key no table holds") << "time_machine_explorer" << "time_machine_explorer";
    QTest::addRow("case matters") << "Email" << "Email";
    // clang-format on
}

void tst_Translations::lookup() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(Translations::lookup(key), text);
}

void tst_Translations::languageWithoutTableFallsBackToEnglish() {
    Translations::setLanguageCode(QStringLiteral("de"));
    QCOMPARE(Translations::lookup(QStringLiteral("cashCard")), QStringLiteral("Debit/Credit Card"));
    // The fallback goes no further than English: a key absent there too is returned as it is.
    QCOMPARE(Translations::lookup(QStringLiteral("vaults")), QStringLiteral("vaults"));
}

void tst_Translations::languageCodeOf_data() {
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("code");

    // clang-format off
    QTest::addRow("German") << "de_DE" << "de";
    QTest::addRow("BCP 47 form") << "pt-BR" << "pt";
    QTest::addRow("script part") << "sr_Latn_RS" << "sr";
    // From here on the rows use retired ISO 639 codes, which must be replaced by their current
    // ones after the region is cut off: "in_ID" becomes "in" and then "id".
    QTest::addRow("Indonesian in") << "in_ID" << "id";
    QTest::addRow("Hebrew iw") << "iw_IL" << "he";
    QTest::addRow("Yiddish ji") << "ji" << "yi";
    QTest::addRow("Javanese jw") << "jw_ID" << "jv";
    QTest::addRow("Moldavian mo") << "mo_MD" << "ro";
    QTest::addRow("current code unchanged") << "he_IL" << "he";
    // clang-format on
}

void tst_Translations::languageCodeOf() {
    QFETCH(QString, localeName);
    QFETCH(QString, code);
    QCOMPARE(Translations::languageCodeOf(localeName), code);
}

QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
