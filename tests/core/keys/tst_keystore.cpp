/*
 * Tests reading and writing version 3 keystore files and the cost limits on their key derivation.
 * Published vectors and a file made by ethers show that foreign files open, while a fixture
 * written once through Wallet::create is the base for the format, round trip and refusal tests.
 * The refusal rows alter that fixture by a JSON merge patch, so each starts from a file that opens
 * and changes only what it names. initTestCase has to fill the fixture first, because data
 * functions read it too.
 */
#include "EthPeer.h"
#include "keys/KdfParams.h"
#include "keys/Keystore.h"
#include "keys/SecureBytes.h"
#include "keys/Wallet.h"

#include <QRegularExpression>
#include <QtTest>
#include <nlohmann/json.hpp>

namespace {

// Web3 Secret Storage definition, "Test Vectors" (ethereum.org, developers/docs/data-structures-and-encoding/
// web3-secret-storage; also go-ethereum accounts/keystore/testdata/v3_test_vector.json, "wikipage_test_vector_pbkdf2"):
// password "testpassword", secret 7a28b5ba57c53603b0b07b56bba752f7784bf506fa95edc395f5cf6c7514fe9d,
// address 008aeeda4d805471df9b2a5b0f38a0c3bcba786b.
const char* const pbkdf2Vector = R"({
  "crypto": {
    "cipher": "aes-128-ctr",
    "cipherparams": { "iv": "6087dab2f9fdbbfaddc31a909735c1e6" },
    "ciphertext": "5318b4d5bcd28de64ee5559e671353e16f075ecae9f99c7a79a38af5f869aa46",
    "kdf": "pbkdf2",
    "kdfparams": {
      "c": 262144,
      "dklen": 32,
      "prf": "hmac-sha256",
      "salt": "ae3cd4e7013836a3df6bd7241b12db061dbe2c6785853cce422d148a624ce0bd"
    },
    "mac": "517ead924a9d0dc3124507e3393d175ce3ff7c1e96529c6c555ce9e51205e9b2"
  },
  "id": "3198bc9c-6672-5ab3-d995-4942343ae5b6",
  "version": 3
})";

// The definition's original scrypt vector, same password and secret, as go-ethereum keeps it
// (accounts/keystore/testdata/v3_test_vector.json, "wikipage_test_vector_scrypt"). The scrypt vector now on
// ethereum.org (salt 25710c2c..., mac 337aeb86...) was regenerated in 2023 with the salt's hex text used as the salt
// bytes (its published derived key 7446f59e... is scrypt over those 64 ASCII characters), so no standard reader
// opens it.
const char* const scryptVector = R"({
  "crypto": {
    "cipher": "aes-128-ctr",
    "cipherparams": { "iv": "83dbcc02d8ccb40e466191a123791e0e" },
    "ciphertext": "d172bf743a674da9cdad04534d56926ef8358534d458fffccd4e6ad2fbde479c",
    "kdf": "scrypt",
    "kdfparams": {
      "dklen": 32,
      "n": 262144,
      "r": 1,
      "p": 8,
      "salt": "ab0c7876052600dd703518d6fc3fe8984592145b591fc8fb5c6d43190334ba19"
    },
    "mac": "2103ac29920d71da29f15d75b4a16dbe95cfd7ff8faea1056c33131d846e3097"
  },
  "id": "3198bc9c-6672-5ab3-d995-4942343ae5b6",
  "version": 3
})";

const QString vectorPassword = QStringLiteral("testpassword");
const QString vectorSecret = QStringLiteral("7a25969b6df2f315f2043eb0f401fbfeb10f706daca2550f2252c6a893e915ba");
const QString vectorAddress = QStringLiteral("0x008aeeda4d805471df9b2a5b0f38a0c3bcba786b");

const QString fixturePassword = QStringLiteral("correct horse");

// Drops white space by parsing and dumping. ordered_json keeps the keys in file order, where plain
// json would sort them and break the byte comparison.
QByteArray minified(const char* text) {
    return QByteArray::fromStdString(nlohmann::ordered_json::parse(text).dump());
}

// Merges member by member: {"crypto":{"mac":"x"}} replaces the mac and leaves the cipher, salt and
// other members as they were. Both texts must be valid JSON, as parse() throws otherwise.
QByteArray patched(const QByteArray& json, const QByteArray& mergePatch) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(json.toStdString());
    doc.merge_patch(nlohmann::ordered_json::parse(mergePatch.toStdString()));
    return QByteArray::fromStdString(doc.dump());
}

Botan::secure_vector<uint8_t> key(const QString& hex) {
    return SecureBytes::fromHex(hex).value();
}

// Leaves kind and dklen at their defaults; the scrypt rows rely on scrypt being the default kind.
KdfParams scrypt(uint64_t n, uint64_t r, uint64_t p) {
    KdfParams kdf;
    kdf.n = n;
    kdf.r = r;
    kdf.p = p;
    return kdf;
}

KdfParams pbkdf2(uint64_t c, uint64_t dklen) {
    KdfParams kdf;
    kdf.kind = KdfParams::Kind::pbkdf2;
    kdf.c = c;
    kdf.dklen = dklen;
    return kdf;
}

} // namespace

// Lets KdfParams travel through QTest::addColumn and QFETCH. The macro has to stand outside any
// namespace and before the type is first used in a column.
Q_DECLARE_METATYPE(KdfParams)

class TestKeystore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void web3Vectors_data();
    void web3Vectors();
    void capitalisedCryptoSection();
    void format();
    void roundTripIsByteIdentical();
    void ethersReadsOursAndWeReadEthers();
    void freshRandomnessPerWallet();
    void rejects_data();
    void rejects();
    void notAKeystore_data();
    void notAKeystore();
    void kdfCostLimits_data();
    void kdfCostLimits();

private:
    QByteArray m_fixture; // a wallet file as this vault writes it, sealed with fixturePassword
};

// Runs once before the other slots and their data functions. If a check fails here, Qt Test runs
// none of them, so no row is built from an empty fixture.
void TestKeystore::initTestCase() {
    auto wallet = Wallet::create(key(vectorSecret), SecureBytes::fromUtf8(fixturePassword));
    QVERIFY(wallet.ok());
    m_fixture = wallet.value().toKeystoreJson();
    QVERIFY(!m_fixture.isEmpty());
}

void TestKeystore::web3Vectors_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addRow("pbkdf2") << QByteArray(pbkdf2Vector);
    QTest::addRow("scrypt") << QByteArray(scryptVector);
}

void TestKeystore::web3Vectors() {
    QFETCH(QByteArray, json);
    const auto wallet = Keystore::read(json, vectorPassword);
    QVERIFY2(wallet.ok(), qPrintable(wallet.ok() ? QString() : wallet.error()));
    QCOMPARE(wallet.value().privateKeyHex(), vectorSecret);
    QCOMPARE(wallet.value().address().toLower(), vectorAddress);
    // Both vectors list their keys in the order this writer uses, so writing the wallet again (same salt, vector and
    // id) must reproduce them byte for byte once white space is removed: ciphertext and mac as published.
    QCOMPARE(wallet.value().toKeystoreJson(), minified(json.constData()));
}

void TestKeystore::capitalisedCryptoSection() {
    const QByteArray json = QByteArray(pbkdf2Vector).replace("\"crypto\"", "\"Crypto\"");
    const auto wallet = Keystore::read(json, vectorPassword);
    QVERIFY(wallet.ok());
    QCOMPARE(wallet.value().privateKeyHex(), vectorSecret);
}

// Fixes the exact layout of a new file: key order, no white space, lower-case hex and the scrypt
// cost. The raw strings need their own delimiter because the pattern contains a closing bracket
// followed by a quote, which would end a plain one.
void TestKeystore::format() {
    static const char* const pattern =
        R"re(^\{"crypto":\{"cipher":"aes-128-ctr","cipherparams":\{"iv":"[0-9a-f]{32}"\},)re"
        R"re("ciphertext":"[0-9a-f]{64}","kdf":"scrypt",)re"
        R"re("kdfparams":\{"dklen":32,"n":8192,"r":8,"p":1,"salt":"[0-9a-f]{64}"\},"mac":"[0-9a-f]{64}"\},)re"
        R"re("id":"([0-9a-f-]{36})","version":3\}$)re";
    static const QRegularExpression shape(QString::fromLatin1(pattern));
    const QRegularExpressionMatch match = shape.match(QString::fromUtf8(m_fixture));
    QVERIFY2(match.hasMatch(), m_fixture.constData());
    // The pattern accepts any 36 hex digits and hyphens; this asks for a well-formed version 4
    // UUID, the random kind.
    QCOMPARE(QUuid::fromString(match.captured(1)).version(), QUuid::Random);
}

void TestKeystore::roundTripIsByteIdentical() {
    const auto wallet = Keystore::read(m_fixture, fixturePassword);
    QVERIFY(wallet.ok());
    QCOMPARE(wallet.value().privateKeyHex(), vectorSecret);
    // Holds only if reading keeps the salt, iv and id of the file; drawing any of them afresh on
    // writing would change the bytes.
    QCOMPARE(wallet.value().toKeystoreJson(), m_fixture);
    // Writing the same wallet twice, from two separate reads of its file, gives the same bytes.
    const auto again = Keystore::read(m_fixture, fixturePassword);
    QVERIFY(again.ok());
    QCOMPARE(Keystore::encode(again.value()), Keystore::encode(wallet.value()));
}

// The other implementation most wallets build on (npm ethers) opens the keystore Orvi writes, to the same key and
// address, and Orvi opens one that ethers wrote; a wrong password fails on both sides.
void TestKeystore::ethersReadsOursAndWeReadEthers() {
    // The peer answers with the address and the key on separate lines. split() keeps empty parts,
    // so a line break at the end of the output would add a third entry and fail the comparison
    // below.
    const QStringList read = runEthPeer({QStringLiteral("decrypt")}, {QString::fromUtf8(m_fixture), fixturePassword})
                                 .out.split(QLatin1Char('\n'));
    const auto ours = Keystore::read(m_fixture, fixturePassword);
    QVERIFY(ours.ok());
    QCOMPARE(ours.value().address().toLower(), vectorAddress);
    // The address in EIP-55 case as both write it.
    QCOMPARE(read, (QStringList{ours.value().address(), QStringLiteral("0x") + vectorSecret}));
    // The same request with a wrong password. The fixture is a single line of JSON, so the line
    // break is enough to separate it from the password.
    const CliRun refused =
        runProgram(QStringLiteral(ORVI_NODE_PATH),
                   {QStringLiteral(ORVI_TEST_SUPPORT_DIR "/eth_peer.mjs"), QStringLiteral("decrypt")},
                   m_fixture + "\nwrong horse\n");
    QCOMPARE(refused.exitCode, 1);

    const QByteArray theirs =
        runEthPeer({QStringLiteral("encrypt"), QStringLiteral("1024")}, {vectorSecret, fixturePassword}).out.toUtf8();
    QVERIFY2(theirs.contains("\"Crypto\""), theirs.constData()); // ethers spells the section with a capital
    const auto wallet = Keystore::read(theirs, fixturePassword);
    QVERIFY2(wallet.ok(), qPrintable(wallet.ok() ? QString() : wallet.error()));
    QCOMPARE(wallet.value().privateKeyHex(), vectorSecret);
    QCOMPARE(wallet.value().address().toLower(), vectorAddress);
    QVERIFY(!Keystore::read(theirs, QStringLiteral("wrong horse")).ok());
}

// Same key and password as the fixture, so any difference comes from the random draws. With salt
// and iv both repeated, AES in counter mode would reuse its key stream, and two ciphertexts would
// show the XOR of their secrets.
void TestKeystore::freshRandomnessPerWallet() {
    const auto other = Wallet::create(key(vectorSecret), SecureBytes::fromUtf8(fixturePassword));
    const auto mine = Keystore::read(m_fixture, fixturePassword);
    QVERIFY(other.ok() && mine.ok());
    QVERIFY(other.value().salt() != mine.value().salt());
    QVERIFY(other.value().iv() != mine.value().iv());
    QVERIFY(other.value().uuid() != mine.value().uuid());
}

// Each row names a part of the message that must appear, which shows that the file was refused for
// the intended reason and not by some other check.
void TestKeystore::rejects_data() {
    QTest::addColumn<QByteArray>("patch"); // JSON merge patch (RFC 7396) applied to the fixture; null removes
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    const QString wrongKey = QStringLiteral("Wrong password");
    const std::string mac = nlohmann::json::parse(m_fixture.toStdString())["crypto"]["mac"];
    // Spells the same bytes as the real mac, yet has to be refused like a wrong password. The row
    // needs at least one letter in the mac; 64 plain digits have a chance of about 1 in 10^13.
    const QByteArray upperMac = QByteArray::fromStdString(mac).toUpper();
    QByteArray changedMac = QByteArray::fromStdString(mac);
    // Always a different digit and still valid hex, so the row fails at the mac and not at
    // parsing: 'a' becomes 'b', everything else becomes 'a'.
    changedMac[0] = changedMac[0] == 'a' ? 'b' : 'a';

    QTest::addRow("wrong password") << QByteArray("{}") << "correct horse!" << wrongKey;
    QTest::addRow("upper-case mac") << R"({"crypto":{"mac":")" + upperMac + R"("}})" << fixturePassword << wrongKey;
    QTest::addRow("changed mac") << R"({"crypto":{"mac":")" + changedMac + R"("}})" << fixturePassword << wrongKey;
    // The version must be the number 3: another number, the text "3" and a missing member all give
    // the same message.
    QTest::addRow("version 2") << QByteArray(R"({"version":2})") << fixturePassword << "version 3";
    QTest::addRow("version as text") << QByteArray(R"({"version":"3"})") << fixturePassword << "version 3";
    QTest::addRow("no version") << QByteArray(R"({"version":null})") << fixturePassword << "version 3";
    QTest::addRow("no crypto") << QByteArray(R"({"crypto":null})") << fixturePassword << "\"crypto\"";
    QTest::addRow("crypto not an object") << QByteArray(R"({"crypto":"x"})") << fixturePassword << "\"crypto\"";
    QTest::addRow("unknown kdf") << QByteArray(R"({"crypto":{"kdf":"argon2id"}})") << fixturePassword
                                 << "Unsupported key derivation";
    // The nulls take the scrypt members out, while dklen 32 and the salt stay from the fixture.
    // That leaves prf as the one thing to refuse, here unsupported and in the next row absent.
    QTest::addRow("pbkdf2 with sha512")
        << QByteArray(
               R"({"crypto":{"kdf":"pbkdf2","kdfparams":{"n":null,"r":null,"p":null,"c":1,"prf":"hmac-sha512"}}})")
        << fixturePassword << "pseudo-random function";
    QTest::addRow("pbkdf2 without prf")
        << QByteArray(R"({"crypto":{"kdf":"pbkdf2","kdfparams":{"n":null,"r":null,"p":null,"c":1}}})")
        << fixturePassword << "pseudo-random function";
    QTest::addRow("cbc cipher") << QByteArray(R"({"crypto":{"cipher":"aes-128-cbc"}})") << fixturePassword
                                << "Unsupported cipher";
    QTest::addRow("short iv") << QByteArray(R"({"crypto":{"cipherparams":{"iv":"00"}}})") << fixturePassword
                              << "\"iv\"";
    QTest::addRow("ciphertext not hex") << QByteArray(R"({"crypto":{"ciphertext":"zz"}})") << fixturePassword
                                        << "\"ciphertext\"";
    QTest::addRow("n not a power of two")
        << QByteArray(R"({"crypto":{"kdfparams":{"n":8191}}})") << fixturePassword << "scrypt parameters";
    // scrypt needs 128 * N * r bytes for its table; with r 8 from the fixture, 128 * 8388608 * 8
    // is 8 GiB.
    QTest::addRow("n needing 8 GiB") << QByteArray(R"({"crypto":{"kdfparams":{"n":8388608}}})") << fixturePassword
                                     << "1 GiB";
    QTest::addRow("negative r") << QByteArray(R"({"crypto":{"kdfparams":{"r":-8}}})") << fixturePassword << "\"r\"";
    // Here the table takes only 128 * 2 * 1048576 bytes, 256 MiB, but the buffer of 128 * r * p
    // bytes reaches 2 GiB. A limit on the table alone would let it pass.
    QTest::addRow("scrypt buffer of 2 GiB")
        << QByteArray(R"({"crypto":{"kdfparams":{"n":2,"r":1048576,"p":16}}})") << fixturePassword << "1 GiB";
    // HMAC-SHA256 yields 32 bytes a block, so dklen 1024 takes 32 blocks of 10^7 iterations each.
    QTest::addRow("pbkdf2 of 320 million blocks")
        << QByteArray(R"({"crypto":{"kdf":"pbkdf2","kdfparams":{"n":null,"r":null,"p":null,"c":10000000,)"
                      R"("dklen":1024,"prf":"hmac-sha256"}}})")
        << fixturePassword << "PBKDF2 parameters need too much work";
    // The format uses the first 16 derived bytes as the cipher key and the next 16 for the mac, so
    // a 16-byte key leaves nothing for the mac.
    QTest::addRow("dklen 16") << QByteArray(R"({"crypto":{"kdfparams":{"dklen":16}}})") << fixturePassword
                              << "derived key length";
    QTest::addRow("no salt") << QByteArray(R"({"crypto":{"kdfparams":{"salt":null}}})") << fixturePassword
                             << "\"salt\"";
    QTest::addRow("no id") << QByteArray(R"({"id":null})") << fixturePassword << "\"id\"";
    QTest::addRow("id not a uuid") << QByteArray(R"({"id":"wallet"})") << fixturePassword << "\"id\"";
}

void TestKeystore::rejects() {
    QFETCH(QByteArray, patch);
    QFETCH(QString, password);
    QFETCH(QString, error);

    const auto wallet = Keystore::read(patched(m_fixture, patch), password);
    QVERIFY(!wallet.ok());
    QVERIFY2(wallet.error().contains(error), qPrintable(wallet.error()));
}

// The first two rows are not complete JSON; the last two parse, but their top level is no object.
// Only a failed result is asked for, with no particular message.
void TestKeystore::notAKeystore_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("truncated") << m_fixture.left(m_fixture.size() / 2);
    QTest::addRow("array") << QByteArray("[]");
    QTest::addRow("number") << QByteArray("3");
}

void TestKeystore::notAKeystore() {
    QFETCH(QByteArray, text);
    QVERIFY(!Keystore::read(text, fixturePassword).ok());
}

void TestKeystore::kdfCostLimits_data() {
    QTest::addColumn<KdfParams>("kdf");
    QTest::addColumn<QString>("error"); // empty when the parameters are admitted

    // What the common wallets write: go-ethereum accounts/keystore (StandardScryptN/P, LightScryptN/P), ethers and
    // MetaMask (scrypt N 2^17), eth-keyfile and nim-eth (scrypt r 1, p 8; PBKDF2 10^6), the Web3 pbkdf2 vector.
    QTest::addRow("this vault") << KdfParams::vaultDefault() << QString();
    QTest::addRow("geth standard") << scrypt(262144, 8, 1) << QString();
    QTest::addRow("geth light") << scrypt(4096, 8, 6) << QString();
    QTest::addRow("ethers, MetaMask") << scrypt(131072, 8, 1) << QString();
    QTest::addRow("eth-keyfile scrypt") << scrypt(262144, 1, 8) << QString();
    QTest::addRow("web3 pbkdf2") << pbkdf2(262144, 32) << QString();
    QTest::addRow("eth-keyfile pbkdf2") << pbkdf2(1000000, 32) << QString();
    // The edges: scrypt work N * r * p of 2^22, PBKDF2 work of 10^7 HMAC blocks, reached either way.
    QTest::addRow("scrypt at the work limit") << scrypt(524288, 8, 1) << QString();
    QTest::addRow("pbkdf2 iterations at the limit") << pbkdf2(10000000, 32) << QString();
    // 1024 bytes are 32 blocks, and 312500 * 32 is exactly 10^7.
    QTest::addRow("pbkdf2 key blocks at the limit") << pbkdf2(312500, 1024) << QString();

    // Also over the work limit, with 2 * 2^20 * 16 = 2^25, so the message shows that memory is
    // checked before work.
    QTest::addRow("scrypt n 2, r 2^20, p 16") << scrypt(2, 1048576, 16) << "need more than 1 GiB of memory";
    // The table alone is 128 * 2^20 * 8 bytes, exactly 1 GiB; the 1024 bytes of the p buffer take
    // it over.
    QTest::addRow("scrypt 1 GiB of N plus the p buffer") << scrypt(1048576, 8, 1) << "need more than 1 GiB of memory";
    // N * r * p is 2^23, twice the limit, while memory stays near 512 MiB, so the refusal has to
    // come from the work check.
    QTest::addRow("scrypt past the work limit") << scrypt(524288, 8, 2) << "scrypt parameters need too much work";
    QTest::addRow("pbkdf2 c 10^7, dklen 1024") << pbkdf2(10000000, 1024) << "PBKDF2 parameters need too much work";
    // 64 bytes are 2 blocks, so this asks for 10000002; with c 5000000 it would meet the limit
    // exactly.
    QTest::addRow("pbkdf2 one block past the limit") << pbkdf2(5000001, 64) << "PBKDF2 parameters need too much work";
}

void TestKeystore::kdfCostLimits() {
    QFETCH(KdfParams, kdf);
    QFETCH(QString, error);

    const auto checked = kdf.check();
    // Admitted rows stop here without deriving, so their costly parameters are checked but never
    // run.
    if (error.isEmpty()) {
        QVERIFY2(checked.ok(), qPrintable(checked.ok() ? QString() : checked.error()));
        return;
    }
    QVERIFY2(!checked.ok(), "admitted parameters that cost too much to derive");
    QVERIFY2(checked.error().contains(error), qPrintable(checked.error()));
    // Refused by the check, before any derivation: a failed derivation would say "Could not derive".
    const auto derived = kdf.derive(SecureBytes::fromUtf8(fixturePassword), std::vector<uint8_t>(32, 1));
    // derive() has to apply the limits itself, so a caller that skips check() is still held to
    // them; the equal messages show it.
    QVERIFY(!derived.ok());
    QCOMPARE(derived.error(), checked.error());
}

QTEST_GUILESS_MAIN(TestKeystore)
#include "tst_keystore.moc"
