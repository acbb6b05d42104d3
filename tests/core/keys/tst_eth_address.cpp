#include "keys/EthAddress.h"
#include "keys/Keccak256.h"
#include "keys/SecureBytes.h"

#include <QtTest>

class TestEthAddress : public QObject {
    Q_OBJECT

private slots:
    void keccakIsNotSha3();
    void eip55_data();
    void eip55();
    void fromPrivateKey_data();
    void fromPrivateKey();
    void shortAddress_data();
    void shortAddress();
};

void TestEthAddress::keccakIsNotSha3() {
    // Keccak-256 of the empty input, Ethereum's empty code hash (go-ethereum core/types: EmptyCodeHash). SHA3-256 of
    // the empty input would be a7ffc6f8bf1ed766...: a wrong padding byte shows here.
    const Keccak256::Digest empty = Keccak256::digest(nullptr, 0);
    QCOMPARE(SecureBytes::toHex(empty),
             QStringLiteral("c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"));
}

void TestEthAddress::eip55_data() {
    QTest::addColumn<QString>("address");
    // EIP-55 test cases (https://github.com/ethereum/ercs/blob/master/ERCS/erc-55.md#test-cases).
    QTest::addRow("all caps 1") << "0x52908400098527886E0F7030069857D2E4169EE7";
    QTest::addRow("all caps 2") << "0x8617E340B3D01FA5F11F306F4090FD50E238070D";
    QTest::addRow("all lower 1") << "0xde709f2102306220921060314715629080e2fb77";
    QTest::addRow("all lower 2") << "0x27b1fdb04752bbc536007a920d24acb045561c26";
    QTest::addRow("normal 1") << "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
    QTest::addRow("normal 2") << "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359";
    QTest::addRow("normal 3") << "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB";
    QTest::addRow("normal 4") << "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb";
}

void TestEthAddress::eip55() {
    QFETCH(QString, address);
    for (const QString& input : {address.toLower(), QStringLiteral("0x") + address.mid(2).toUpper()}) {
        const auto checksummed = EthAddress::toChecksumAddress(input);
        QVERIFY(checksummed.ok());
        QCOMPARE(checksummed.value(), address);
    }
}

void TestEthAddress::fromPrivateKey_data() {
    QTest::addColumn<QString>("privateKey");
    QTest::addColumn<QString>("address");

    // Web3 Secret Storage definition, test vectors "Details" (ethereum.org, developers/docs/data-structures-and-
    // encoding/web3-secret-storage): Secret and Address (published in lower case).
    QTest::addRow("web3 secret storage") << "7a28b5ba57c53603b0b07b56bba752f7784bf506fa95edc395f5cf6c7514fe9d"
                                         << "0x008aeeda4d805471df9b2a5b0f38a0c3bcba786b";
    // The first Ethereum account (m/44'/60'/0'/0/0) of the BIP-39 phrase "abandon ... about", as published in many
    // wallets' test suites, e.g. klever-io/kos-rs packages/kos-sdk/src/chains/ethereum/mod.rs (DEFAULT_PRIVATE_KEY,
    // DEFAULT_ADDRESS).
    QTest::addRow("abandon about") << "1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727"
                                   << "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
}

void TestEthAddress::fromPrivateKey() {
    QFETCH(QString, privateKey);
    QFETCH(QString, address);
    const auto derived = EthAddress::fromPrivateKey(SecureBytes::fromHex(privateKey).value());
    QVERIFY(derived.ok());
    QCOMPARE(derived.value().toLower(), address.toLower());
    QCOMPARE(derived.value(), EthAddress::toChecksumAddress(address).value());
}

void TestEthAddress::shortAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::addRow("address") << "0x9858EfFD232B4033E47d90003D41EC34EcaEda94"
                             << "0x9858EfFD232...1EC34EcaEda94";
    QTest::addRow("empty") << ""
                           << "";
}

void TestEthAddress::shortAddress() {
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(EthAddress::shortAddress(address), expected);
}

QTEST_GUILESS_MAIN(TestEthAddress)
#include "tst_eth_address.moc"
