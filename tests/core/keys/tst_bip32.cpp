/*
 * Checks key derivation against published vectors and probes its limits. Seeds go through
 * Bip32::masterKey() and derivePath(), or from a phrase through Bip39 and privateKeyAt(), and the
 * resulting keys are compared with extended keys, a public key or Ethereum addresses. The
 * remaining tests cover seed lengths, path syntax and an invalid parent key. The helpers cut the
 * expected chain code and key data out of the serialised form, so no serialiser is needed in the
 * code under test.
 */
#include "keys/Bip32.h"
#include "keys/Bip39.h"
#include "keys/EthAddress.h"
#include "keys/Secp256k1.h"
#include "keys/SecureBytes.h"

#include <QtTest>
#include <botan/base58.h>

#include <vector>

namespace {
Botan::secure_vector<uint8_t> bytes(const QString& hexText) {
    return SecureBytes::fromHex(hexText).value();
}

// A serialised extended key is 78 bytes: version 4, depth 1, parent fingerprint 4, child number 4, chain code 32,
// key data 33 (00 + private key, or the compressed public key).
std::vector<uint8_t> decodeExtended(const QString& base58) {
    // The Base58Check decoder verifies the four checksum bytes and strips them, so 78 bytes remain
    // of the 82 encoded. A mistyped vector throws here instead of giving a wrong expectation.
    return Botan::base58_check_decode(base58.toStdString());
}
QString chainCodeOf(const std::vector<uint8_t>& ext) {
    // The chain code starts at offset 13, after version, depth, fingerprint and child number: 4 +
    // 1 + 4 + 4.
    return SecureBytes::toHex(ext.data() + 13, 32);
}
QString keyDataOf(const std::vector<uint8_t>& ext) {
    // The key data starts at 45, right after the chain code (13 + 32), and its 33 bytes end
    // exactly at 78.
    return SecureBytes::toHex(ext.data() + 45, 33);
}
} // namespace

class TestBip32 : public QObject {
    Q_OBJECT

private slots:
    void bip32Vectors_data();
    void bip32Vectors();
    void trezorRootKey();
    void bip84Account();
    void ethereumAccounts_data();
    void ethereumAccounts();
    void seedLength_data();
    void seedLength();
    void parsePath_data();
    void parsePath();
    void invalidParentFails();
};

// Each row gives a seed, a path and both extended keys expected there. The paths of the first
// vector grow by one level per row, so the first failing row shows the step at which derivation
// goes wrong.
void TestBip32::bip32Vectors_data() {
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("xprv");
    QTest::addColumn<QString>("xpub");

    // Test vector 1 of BIP-32 (https://github.com/bitcoin/bips/blob/master/bip-0032.mediawiki#test-vector-1).
    const QString seed1 = QStringLiteral("000102030405060708090a0b0c0d0e0f");
    QTest::addRow("tv1 m")
        << seed1 << "m"
        << "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGt"
           "RBeJgk33yuGBxrMPHi"
        << "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265T"
           "Mg7usUDFdp6W1EGMcet8";
    QTest::addRow("tv1 m/0H")
        << seed1 << "m/0H"
        << "xprv9uHRZZhk6KAJC1avXpDAp4MDc3sQKNxDiPvvkX8Br5ngLNv1TxvUxt4cV1rGL5hj6KCesnDYUhd7oWgT11eZG"
           "7XnxHrnYeSvkzY7d2bhkJ7"
        << "xpub68Gmy5EdvgibQVfPdqkBBCHxA5htiqg55crXYuXoQRKfDBFA1WEjWgP6LHhwBZeNK1VTsfTFUHCdrfp1bgwQ9"
           "xv5ski8PX9rL2dZXvgGDnw";
    QTest::addRow("tv1 m/0H/1")
        << seed1 << "m/0H/1"
        << "xprv9wTYmMFdV23N2TdNG573QoEsfRrWKQgWeibmLntzniatZvR9BmLnvSxqu53Kw1UmYPxLgboyZQaXwTCg8MSY"
           "3H2EU4pWcQDnRnrVA1xe8fs"
        << "xpub6ASuArnXKPbfEwhqN6e3mwBcDTgzisQN1wXN9BJcM47sSikHjJf3UFHKkNAWbWMiGj7Wf5uMash7SyYq527H"
           "qck2AxYysAA7xmALppuCkwQ";
    QTest::addRow("tv1 m/0H/1/2H") << seed1 << "m/0H/1/2H"
                                   << "xprv9z4pot5VBttmtdRTWfWQmoH1taj2axGVzFqSb8C9xaxKymcFzXBDptWmT7FwuEzG3ryjH4ktypQS"
                                      "AewRiNMjANTtpgP4mLTj34bhnZX7UiM"
                                   << "xpub6D4BDPcP2GT577Vvch3R8wDkScZWzQzMMUm3PWbmWvVJrZwQY4VUNgqFJPMM3No2dFDFGTsxxpG5"
                                      "uJh7n7epu4trkrX7x7DogT5Uv6fcLW5";
    QTest::addRow("tv1 m/0H/1/2H/2") << seed1 << "m/0H/1/2H/2"
                                     << "xprvA2JDeKCSNNZky6uBCviVfJSKyQ1mDYahRjijr5idH2WwLsEd4Hsb2Tyh8RfQMuPh7f7RtyzTtd"
                                        "rbdqqsunu5Mm3wDvUAKRHSC34sJ7in334"
                                     << "xpub6FHa3pjLCk84BayeJxFW2SP4XRrFd1JYnxeLeU8EqN3vDfZmbqBqaGJAyiLjTAwm6ZLRQUMv1Z"
                                        "ACTj37sR62cfN7fe5JnJ7dh8zL4fiyLHV";
    // 1000000000 is below 2147483648, so this large index is still a normal child and needs no
    // mark.
    QTest::addRow("tv1 m/0H/1/2H/2/1000000000") << seed1 << "m/0H/1/2H/2/1000000000"
                                                << "xprvA41z7zogVVwxVSgdKUHDy1SKmdb533PjDz7J6N6mV6uS3ze1ai8FHa8kmHScGpW"
                                                   "mj4WggLyQjgPie1rFSruoUihUZREPSL39UNdE3BBDu76"
                                                << "xpub6H1LXWLaKsWFhvm6RVpEL9P4KfRZSW7abD2ttkWP3SSQvnyA8FSVqNTEcYFgJS2"
                                                   "UaFcxupHiYkro49S8yGasTvXEYBVPamhGW6cFJodrTHy";

    // Test vector 2 of BIP-32 (same source): a 64-byte seed, a normal child of the master, the largest hardened index.
    const QString seed2 =
        QStringLiteral("fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d"
                       "8a8784817e7b7875726f6c696663605d5a5754514e4b484542");
    // The hardened index 2147483647 becomes 2147483647 + 2147483648 = 4294967295, the largest
    // value 32 bits can hold.
    QTest::addRow("tv2 m/0/2147483647H") << seed2 << "m/0/2147483647H"
                                         << "xprv9wSp6B7kry3Vj9m1zSnLvN3xH8RdsPP1Mh7fAaR7aRLcQMKTR2vidYEeEg2mUCTAwCd6vn"
                                            "xVrcjfy2kRgVsFawNzmjuHc2YmYRmagcEPdU9"
                                         << "xpub6ASAVgeehLbnwdqV6UKMHVzgqAG8Gr6riv3Fxxpj8ksbH9ebxaEyBLZ85ySDhKiLDBrQSA"
                                            "RLq1uNRts8RuJiHjaDMBU4Zn9h8LZNnBC5y4a";
}

void TestBip32::bip32Vectors() {
    QFETCH(QString, seed);
    QFETCH(QString, path);
    QFETCH(QString, xprv);
    QFETCH(QString, xpub);

    const auto master = Bip32::masterKey(bytes(seed));
    QVERIFY(master.ok());
    const auto key = Bip32::derivePath(master.value(), path);
    QVERIFY2(key.ok(), qPrintable(key.ok() ? QString() : key.error()));

    const std::vector<uint8_t> prv = decodeExtended(xprv);
    // The private key data carries a leading zero byte, which is two hex digits; mid(2) drops them
    // to leave the 32-byte key.
    QCOMPARE(SecureBytes::toHex(key.value().privateKey), keyDataOf(prv).mid(2));
    QCOMPARE(SecureBytes::toHex(key.value().chainCode), chainCodeOf(prv));

    // The extended public key is checked by computing the compressed point from the derived
    // private key. All 33 bytes are compared, since its first byte is part of the public key and
    // not padding.
    const auto pub = Secp256k1::publicKey(key.value().privateKey, true);
    QVERIFY(pub.ok());
    QCOMPARE(SecureBytes::toHex(pub.value()), keyDataOf(decodeExtended(xpub)));
}

void TestBip32::trezorRootKey() {
    // trezor/python-mnemonic vectors.json, first "english" row: seed (passphrase "TREZOR") and its root xprv.
    const auto master = Bip32::masterKey(bytes(QStringLiteral("c573bfbf0ab2fff37ed2a1471d5164a8426aeffea801d7f7d2119dfd"
                                                              "e53495531f09a6987599d18264c1e1c92f2cf141630c7a3c4ab7c81b"
                                                              "2f001698e7463b04")));
    QVERIFY(master.ok());
    const std::vector<uint8_t> root =
        decodeExtended(QStringLiteral("xprv9s21ZrQH143K3h3fDYiay8mocZ3afhfULfb5GX8kCBdno77K4HiA15Tg23wpbeF1pLfs1c5SPmYH"
                                      "rEpTuuRhxMwvKDwqdKiGJS9XFKzUsAF"));
    // Only the master key is checked, with no child derivation, so a failure here points at
    // masterKey() itself.
    QCOMPARE(SecureBytes::toHex(master.value().privateKey), keyDataOf(root).mid(2));
    QCOMPARE(SecureBytes::toHex(master.value().chainCode), chainCodeOf(root));
}

void TestBip32::bip84Account() {
    // BIP-84 test vectors (https://github.com/bitcoin/bips/blob/master/bip-0084.mediawiki#test-vectors): the
    // "abandon ... about" phrase without passphrase, first receiving key m/84'/0'/0'/0/0.
    const auto seed = Bip39::mnemonicToSeed(QStringLiteral("abandon abandon abandon abandon abandon abandon abandon "
                                                           "abandon abandon abandon abandon about"));
    QVERIFY(seed.ok());
    // privateKeyAt() covers the way from seed to key in one call and returns the private key
    // without a chain code.
    const auto key = Bip32::privateKeyAt(seed.value(), QStringLiteral("m/84'/0'/0'/0/0"));
    QVERIFY(key.ok());
    const auto pub = Secp256k1::publicKey(key.value(), true);
    QVERIFY(pub.ok());
    QCOMPARE(SecureBytes::toHex(pub.value()),
             QStringLiteral("0330d54fd0dd420a6e5f8d3624f5f3482cae350f79d5f0753bf5beef9c2d91af3c"));
}

void TestBip32::ethereumAccounts_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("address");
    // BIP-44 Ethereum accounts of "abandon ... about" from klever-io/kos-rs,
    // packages/kos-sdk/src/chains/ethereum/mod.rs, test_validate_bip44.
    QTest::addRow("index 0") << "m/44'/60'/0'/0/0"
                             << "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
    QTest::addRow("index 1") << "m/44'/60'/0'/0/1"
                             << "0x6Fac4D18c912343BF86fa7049364Dd4E424Ab9C0";
    QTest::addRow("index 4") << "m/44'/60'/0'/0/4"
                             << "0x51cA8ff9f1C0a99f88E86B8112eA3237F55374cA";
}

void TestBip32::ethereumAccounts() {
    QFETCH(QString, path);
    QFETCH(QString, address);
    const auto seed = Bip39::mnemonicToSeed(QStringLiteral("abandon abandon abandon abandon abandon abandon abandon "
                                                           "abandon abandon abandon abandon about"));
    QVERIFY(seed.ok());
    const auto key = Bip32::privateKeyAt(seed.value(), path);
    QVERIFY(key.ok());
    // The comparison is case sensitive. The capitals in an Ethereum address form its checksum, so
    // they have to match as well as the digits.
    QCOMPARE(EthAddress::fromPrivateKey(key.value()).value(), address);
}

void TestBip32::seedLength_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    // The rows sit on both sides of each limit: 16 and 64 bytes are the shortest and longest seeds
    // accepted.
    QTest::addRow("15 bytes") << 15 << false;
    QTest::addRow("16 bytes") << 16 << true;
    QTest::addRow("64 bytes") << 64 << true;
    QTest::addRow("65 bytes") << 65 << false;
}

void TestBip32::seedLength() {
    QFETCH(int, size);
    QFETCH(bool, accepted);
    // The seed is filled with the byte 7, as only its length matters here.
    QCOMPARE(Bip32::masterKey(Botan::secure_vector<uint8_t>(static_cast<size_t>(size), 7)).ok(), accepted);
}

void TestBip32::parsePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<quint32>>("indices");

    // The offset is 2147483648, so 44' is expected as 2147483692 and 0' as the bare offset.
    const quint32 h = Bip32::hardenedOffset;
    QTest::addRow("master") << "m" << true << QList<quint32>{};
    QTest::addRow("vault key") << "m/44'/60'/0'/0/0" << true << QList<quint32>{44 + h, 60 + h, h, 0, 0};
    // The apostrophe, h and H all mark a hardened index, and a segment without a mark stays below
    // the offset.
    QTest::addRow("h and H") << "m/1h/2H/3" << true << QList<quint32>{1 + h, 2 + h, 3};
    QTest::addRow("largest index") << "m/2147483647'" << true << QList<quint32>{0xFFFFFFFFu};
    // Written without a mark, this number would equal the index of 0', so the text form has to
    // stop at 2147483647.
    QTest::addRow("index 2^31") << "m/2147483648" << false << QList<quint32>{};
    QTest::addRow("no m") << "44'/60'" << false << QList<quint32>{};
    QTest::addRow("capital M") << "M/0" << false << QList<quint32>{};
    QTest::addRow("empty") << "" << false << QList<quint32>{};
    QTest::addRow("trailing slash") << "m/0/" << false << QList<quint32>{};
    QTest::addRow("empty segment") << "m//0" << false << QList<quint32>{};
    QTest::addRow("negative") << "m/-1" << false << QList<quint32>{};
    // QString's own number parsing skips leading white space, so blanks have to be refused
    // separately.
    QTest::addRow("blank") << "m/ 1" << false << QList<quint32>{};
    QTest::addRow("double mark") << "m/0''" << false << QList<quint32>{};
    QTest::addRow("letters") << "m/1x" << false << QList<quint32>{};
    // Cut down to 32 bits this would become 1215752191, a valid normal index, so overflow must be
    // detected and not wrapped.
    QTest::addRow("overflowing digits") << "m/99999999999" << false << QList<quint32>{};
}

void TestBip32::parsePath() {
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QFETCH(QList<quint32>, indices);

    const auto parsed = Bip32::parsePath(path);
    QCOMPARE(parsed.ok(), valid);
    // The indices are compared only for valid paths; a refused path has no value to read.
    if (valid) {
        QCOMPARE(QList<quint32>(parsed.value().begin(), parsed.value().end()), indices);
    }
}

void TestBip32::invalidParentFails() {
    // A zero private key is not a key; derivation must refuse it instead of producing a child.
    const Bip32::ExtendedKey zero{Botan::secure_vector<uint8_t>(32, 0), Botan::secure_vector<uint8_t>(32, 1)};
    // Both kinds of child are tried because they use the parent differently: a normal child is
    // derived from the parent's public key, a hardened one from the private key bytes. Zero bytes
    // can be hashed without complaint, so the hardened case needs its own check.
    QVERIFY(!Bip32::deriveChild(zero, 0).ok());
    QVERIFY(!Bip32::deriveChild(zero, Bip32::hardenedOffset).ok());
}

QTEST_GUILESS_MAIN(TestBip32)
#include "tst_bip32.moc"
