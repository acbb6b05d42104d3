/*
 * Checks the conversions between entropy, BIP-39 phrase and seed against published vectors, and
 * the rules by which a phrase or an entropy size is accepted. Qt Test runs the private slots in
 * declaration order, and a slot with a partner named with _data runs once per row of that table.
 * Entropy and seeds stand in the tables as hex text, so the two helpers convert at the edges and a
 * failed comparison prints readable text. No slot depends on state left by another.
 */
#include "keys/Bip39.h"
#include "keys/SecureBytes.h"

#include <QtTest>

namespace {
// The phrase of sixteen zero bytes. Its 12 words carry 132 bits, 128 of entropy and 4 of checksum;
// the checksum here is 3, so the last word is number 3 of the list, counted from 0, instead of
// "abandon" at 0.
const QString abandonAbout = QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                            "abandon abandon about");

QString hex(const Botan::secure_vector<uint8_t>& bytes) {
    return SecureBytes::toHex(bytes);
}

// Unwraps the result without a check, so the text must be valid hex; the one caller passes
// literals from the vector table.
Botan::secure_vector<uint8_t> bytes(const QString& hexText) {
    return SecureBytes::fromHex(hexText).value();
}
} // namespace

class TestBip39 : public QObject {
    Q_OBJECT

private slots:
    void wordList();
    void trezorVectors_data();
    void trezorVectors();
    void seedWithoutPassphrase();
    void validate_data();
    void validate();
    void entropySizes_data();
    void entropySizes();
    void generate();
};

void TestBip39::wordList() {
    const QStringList& words = Bip39::wordList();
    // Each word stands for 11 bits, so the list needs exactly 2^11 entries. The first, second and
    // last words pin the order, since a word's position is its value.
    QCOMPARE(words.size(), 2048);
    QCOMPARE(words.first(), QStringLiteral("abandon"));
    QCOMPARE(words.at(1), QStringLiteral("ability"));
    QCOMPARE(words.last(), QStringLiteral("zoo"));
}

void TestBip39::trezorVectors_data() {
    QTest::addColumn<QString>("entropy");
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("seed");

    // All rows: trezor/python-mnemonic vectors.json, "english" list, passphrase "TREZOR"
    // (https://github.com/trezor/python-mnemonic/blob/master/vectors.json).
    QTest::addRow("12 words, zero entropy") << "00000000000000000000000000000000" << abandonAbout
                                            << "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a69"
                                               "87599d18264c1e1c92f2cf141630c7a3c4ab7c8"
                                               "1b2f001698e7463b04";
    QTest::addRow("12 words, 7f") << "7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f"
                                  << "legal winner thank year wave sausage worth useful legal winner thank yellow"
                                  << "2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa457fe1296106559a"
                                     "3c80937a1c1069be3a3a5bd381ee6"
                                     "260e8d9739fce1f607";
    QTest::addRow("18 words") << "6610b25967cdcca9d59875f5cb50b0ea75433311869e930b"
                              << "gravity machine north sort system female filter attitude volume fold club stay "
                                 "feature office ecology stable "
                                 "narrow fog"
                              << "628c3827a8823298ee685db84f55caa34b5cc195a778e52d45f59bcf75aba68e4d7590e101dc414bc1bbd"
                                 "5737666fbbef35d1f1903953b"
                                 "66624f910feef245ac";
    QTest::addRow("24 words, 80") << "8080808080808080808080808080808080808080808080808080808080808080"
                                  << "letter advice cage absurd amount doctor acoustic avoid letter advice cage absurd "
                                     "amount doctor acoustic avoid "
                                     "letter advice cage absurd amount doctor acoustic bless"
                                  << "c0c519bd0e91a2ed54357d9d1ebef6f5af218a153624cf4f2da911a0ed8f7a09e2ef61af0aca00709"
                                     "6df430022f7a2b6fb91661a958909"
                                     "7069720d015e4e982f";
    QTest::addRow("24 words, all ones")
        << "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
        << "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote"
        << "dd48c104698c30cfe2b6142103248622fb7bb0ff692eebb00089b32d22484e1613912f0a5b694407be899ffd31ed3992c456cdf60f5"
           "d45"
           "64b8ba3f05a69890ad";
    QTest::addRow("24 words, mixed")
        << "68a79eaca2324873eacc50cb9c6eca8cc68ea5d936f98787c60c7ebc74e6ce7c"
        << "hamster diagram private dutch cause delay private meat slide toddler razor book happy fancy gospel tennis "
           "maple dilemma loan word shrug inflict delay length"
        << "64c87cde7e12ecf6704ab95bb1408bef047c22db4cc7491c4271d170a1b213d20b385bc1588d9c7b38f1b39d415665b8a9030c9ec65"
           "3d7"
           "5e65f847d8fc1fc440";
}

void TestBip39::trezorVectors() {
    QFETCH(QString, entropy);
    QFETCH(QString, mnemonic);
    QFETCH(QString, seed);

    const auto phrase = Bip39::entropyToMnemonic(bytes(entropy));
    // The message may be evaluated even when the check passes, so error() is asked for only on
    // failure.
    QVERIFY2(phrase.ok(), qPrintable(phrase.ok() ? QString() : phrase.error()));
    QCOMPARE(phrase.value(), mnemonic);

    // The way back starts from the published phrase and must give the entropy without its checksum
    // bits.
    const auto back = Bip39::mnemonicToEntropy(mnemonic);
    QVERIFY(back.ok());
    QCOMPARE(hex(back.value()), entropy);

    // The passphrase goes into the salt of the derivation, so these seeds match only with
    // "TREZOR".
    const auto derived = Bip39::mnemonicToSeed(mnemonic, QStringLiteral("TREZOR"));
    QVERIFY(derived.ok());
    QCOMPARE(hex(derived.value()), seed);
}

void TestBip39::seedWithoutPassphrase() {
    // The vault never adds a passphrase. Expected seed: PBKDF2-HMAC-SHA512(phrase, "mnemonic", 2048) as published
    // for this phrase in many wallets' test suites; BIP-84's test vector (checked in tst_bip32) derives from it.
    const auto seed = Bip39::mnemonicToSeed(abandonAbout);
    QVERIFY(seed.ok());
    QCOMPARE(hex(seed.value()),
             QStringLiteral("5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b"
                            "389cd370d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4"));
}

void TestBip39::validate_data() {
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("valid");

    // Eleven words with a blank after each, so a row can append the twelfth directly; twice eleven
    // plus "abandon art" makes 24.
    const QString elevenAbandons = QStringLiteral("abandon ").repeated(11);
    QTest::addRow("12 words") << abandonAbout << true;
    QTest::addRow("24 words") << elevenAbandons + elevenAbandons + QStringLiteral("abandon art") << true;
    // All words are known and the count is right, but the last word gives checksum 0 where zero
    // entropy needs 3.
    QTest::addRow("bad checksum") << elevenAbandons + QStringLiteral("abandon") << false;
    QTest::addRow("unknown word") << elevenAbandons + QStringLiteral("abouts") << false;
    QTest::addRow("upper case") << QStringLiteral("A") + abandonAbout.mid(1) << false;
    QTest::addRow("13 words") << abandonAbout + QStringLiteral(" abandon") << false;
    QTest::addRow("11 words") << elevenAbandons.trimmed() << false;
    // "abandon" has 7 letters, so index 7 is the first blank. replace() edits in place, hence the
    // copy of the constant.
    QTest::addRow("double blank") << QString(abandonAbout).replace(7, 1, QStringLiteral("  ")) << false;
    QTest::addRow("trailing blank") << abandonAbout + QLatin1Char(' ') << false;
    QTest::addRow("leading blank") << QLatin1Char(' ') + abandonAbout << false;
    QTest::addRow("newline separator") << QString(abandonAbout).replace(7, 1, QStringLiteral("\n")) << false;
    QTest::addRow("empty") << QString() << false;
}

void TestBip39::validate() {
    QFETCH(QString, phrase);
    QFETCH(bool, valid);
    QCOMPARE(Bip39::validate(phrase), valid);
}

// BIP-39 allows 16 to 32 bytes in steps of 4. The rows sit around those edges: 15 is just too
// short, 30 lies in range but is no multiple of 4, and 36 is a multiple but too long.
void TestBip39::entropySizes_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("0") << 0 << false;
    QTest::addRow("15") << 15 << false;
    QTest::addRow("16") << 16 << true;
    QTest::addRow("20") << 20 << true;
    QTest::addRow("30") << 30 << false;
    QTest::addRow("32") << 32 << true;
    QTest::addRow("36") << 36 << false;
}

void TestBip39::entropySizes() {
    QFETCH(int, size);
    QFETCH(bool, accepted);
    const auto phrase = Bip39::entropyToMnemonic(Botan::secure_vector<uint8_t>(static_cast<size_t>(size), 0x5a));
    QCOMPARE(phrase.ok(), accepted);
    if (accepted) {
        // Every 4 bytes bring 32 bits of entropy and 1 of checksum, which is 33 bits or 3 words:
        // 16 bytes give 12 words, 20 give 15 and 32 give 24.
        QCOMPARE(phrase.value().split(QLatin1Char(' ')).size(), size * 3 / 4);
        QVERIFY(Bip39::validate(phrase.value()));
    }
}

// The output is random, so only its shape can be checked: 24 words that decode to 32 bytes.
void TestBip39::generate() {
    const auto first = Bip39::generate();
    const auto second = Bip39::generate();
    QVERIFY(first.ok() && second.ok());
    QCOMPARE(first.value().split(QLatin1Char(' ')).size(), 24);
    const auto entropy = Bip39::mnemonicToEntropy(first.value());
    QVERIFY(entropy.ok());
    QCOMPARE(entropy.value().size(), size_t{32});
    // Two draws of 256 bits practically never meet, so equal phrases would mean that the random
    // source repeats itself.
    QVERIFY(first.value() != second.value());
}

QTEST_GUILESS_MAIN(TestBip39)
#include "tst_bip39.moc"
