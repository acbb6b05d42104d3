/*
 * Runs WalletService against a temporary directory: phrase to key, key to wallet, writing the
 * wallet file and unlocking it through Isolates::loadWallet. One wallet is sealed in initTestCase
 * and shared by the slots as a constant. init() deletes the wallet file before each slot or data
 * row, and cleanup() empties the process-wide wallet and registry afterwards, so each starts with
 * no file, no loaded wallet and no registered service.
 */
#include "TestFiles.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/Isolates.h"
#include "keys/Keystore.h"
#include "keys/SecureBytes.h"
#include "keys/WalletService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
const QString abandonAbout = QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                            "abandon abandon about");
// The first Ethereum account of "abandon ... about" (klever-io/kos-rs, packages/kos-sdk/src/chains/ethereum/mod.rs:
// DEFAULT_MNEMONIC, DEFAULT_PRIVATE_KEY, DEFAULT_ADDRESS; the same pair appears in many wallets' test suites).
const QString abandonKey = QStringLiteral("1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727");
const QString abandonAddress = QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
const QString password = QStringLiteral("vault password");

// Blocks without running an event loop, so the future has to be finished by another thread; one
// that needs this thread would hang.
template <typename T> T await(QFuture<T> future) {
    future.waitForFinished();
    return future.result();
}
} // namespace

class TestWalletService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void vaultKeyOfAbandonPhrase();
    void phraseIsTakenByteExact_data();
    void phraseIsTakenByteExact();
    void privateKeyHexIsChecked_data();
    void privateKeyHexIsChecked();
    void writeCreatesPrivateFileThatOpens();
    void writingTwiceIsByteIdentical();
    void unverifiableWalletIsNotWritten();
    void failedUnlockLeavesFileUnchanged_data();
    void failedUnlockLeavesFileUnchanged();
    void missingFileFails();
    void addressFollowsLoadedWallet();
    void registryFindsService();

private:
    QTemporaryDir m_dir;
    // Constructed before initTestCase sets the directory, so filePath() must look the directory up
    // when called and not keep it from construction.
    WalletService m_service;
    std::shared_ptr<const Wallet> m_wallet; // abandonKey sealed with password
};

void TestWalletService::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(OrviPaths::init(m_dir.path()).ok());
    auto wallet = m_service.privateKeyHexToWallet(abandonKey, password);
    QVERIFY(wallet.ok());
    m_wallet = wallet.value();
}

void TestWalletService::init() {
    QFile::remove(m_service.filePath());
}

void TestWalletService::cleanup() {
    Globals::wallet.reset();
    ServiceRegistry::global().clear();
}

// Asks for the key in both forms, hex and bytes, which must agree. The address comes from
// m_wallet, which was made from the key and not from the phrase.
void TestWalletService::vaultKeyOfAbandonPhrase() {
    const auto hex = m_service.mnemonicToPrivateKeyHex(abandonAbout);
    QVERIFY(hex.ok());
    QCOMPARE(hex.value(), abandonKey);
    const auto bytes = m_service.mnemonicToPrivateKey(abandonAbout);
    QVERIFY(bytes.ok());
    QCOMPARE(SecureBytes::toHex(bytes.value()), abandonKey);
    QCOMPARE(m_wallet->address(), abandonAddress);
}

void TestWalletService::phraseIsTakenByteExact_data() {
    QTest::addColumn<QString>("phrase");
    QTest::addRow("double blank") << QString(abandonAbout).replace(7, 1, QStringLiteral("  "));
    QTest::addRow("trailing blank") << abandonAbout + QLatin1Char(' ');
    QTest::addRow("leading blank") << QLatin1Char(' ') + abandonAbout;
    QTest::addRow("capital letter") << QStringLiteral("A") + abandonAbout.mid(1);
}

// Bip39::validate refuses these four texts, yet a key comes out here: the service neither checks
// nor tidies the phrase, and one extra blank leads to another key. A caller that wants only valid
// phrases has to validate first.
void TestWalletService::phraseIsTakenByteExact() {
    QFETCH(QString, phrase);
    const auto hex = m_service.mnemonicToPrivateKeyHex(phrase);
    QVERIFY(hex.ok());
    QCOMPARE(hex.value().size(), 64);
    QVERIFY(hex.value() != abandonKey);
}

void TestWalletService::privateKeyHexIsChecked_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("upper case") << abandonKey.toUpper() << true;
    QTest::addRow("63 digits") << abandonKey.left(63) << false;
    QTest::addRow("65 digits") << abandonKey + QLatin1Char('0') << false;
    // Cut to 62 digits so that the text is 64 characters long; it has to be refused for the "x"
    // and not for its length.
    QTest::addRow("0x prefix") << QStringLiteral("0x") + abandonKey.left(62) << false;
    QTest::addRow("not hex") << QString(abandonKey).replace(0, 1, QStringLiteral("g")) << false;
    // A valid key lies between 1 and n - 1, so zero and the order n below are the nearest values
    // outside.
    QTest::addRow("zero") << QStringLiteral("0").repeated(64) << false;
    // The group order n of secp256k1 (SEC 2, section 2.4.1): not a valid private key.
    QTest::addRow("curve order") << "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141" << false;
}

void TestWalletService::privateKeyHexIsChecked() {
    QFETCH(QString, hex);
    QFETCH(bool, accepted);
    QCOMPARE(m_service.privateKeyHexToWallet(hex, password).ok(), accepted);
}

void TestWalletService::writeCreatesPrivateFileThatOpens() {
    QCOMPARE(m_service.filePath(), m_dir.path() + QStringLiteral("/wallet.json"));
    QVERIFY(!m_service.fileExists());

    QVERIFY(m_service.writeWallet(*m_wallet).ok());
    QVERIFY(m_service.fileExists());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(m_service.filePath()).constData(), &st), 0);
    // The owner may read and write, nobody else anything; the mask drops the file type bits.
    QCOMPARE(st.st_mode & 0777, 0600u);

    // Unlocking runs in the worker, with nothing but the two texts.
    const auto loaded = await(Isolates::loadWallet(m_service.filePath(), password));
    QVERIFY2(loaded.ok(), qPrintable(loaded.ok() ? QString() : loaded.error()));
    QCOMPARE(loaded.value()->privateKeyHex(), abandonKey);
    QCOMPARE(loaded.value()->address(), abandonAddress);
}

// The wallet keeps its salt, iv and id, so writing draws nothing new and the second file equals
// the first.
void TestWalletService::writingTwiceIsByteIdentical() {
    QVERIFY(m_service.writeWallet(*m_wallet).ok());
    const QByteArray first = readAll(m_service.filePath());
    QVERIFY(m_service.writeWallet(*m_wallet).ok());
    QCOMPARE(readAll(m_service.filePath()), first);
}

void TestWalletService::unverifiableWalletIsNotWritten() {
    QVERIFY(m_service.writeWallet(*m_wallet).ok());
    const QByteArray before = readAll(m_service.filePath());

    // A wallet whose kept derived key does not belong to its password, as a bug elsewhere could produce: its file
    // would never open again, so it must not replace the good one.
    Wallet::Parts parts{m_wallet->privateKey(), m_wallet->kdfParams(),
                        m_wallet->salt(),       SecureBytes::fromUtf8(QStringLiteral("another password")),
                        m_wallet->derivedKey(), m_wallet->iv(),
                        m_wallet->uuid()};
    // fromParts accepts a password that does not match the derived key, so writeWallet is the one
    // that has to catch it.
    const auto broken = Wallet::fromParts(std::move(parts));
    QVERIFY(broken.ok());
#ifdef ORVI_DEV_LOGGING
    // Has to be registered before the call. Qt Test fails the slot if this message does not
    // appear, so the text must match the logged one exactly.
    QTest::ignoreMessage(QtCriticalMsg, "WalletService: refusing to write a wallet file that does not open again");
#endif
    QVERIFY(!m_service.writeWallet(broken.value()).ok());

    QCOMPARE(readAll(m_service.filePath()), before);
    // Hidden files are listed too, so a temporary file left behind by the refused write would show
    // up.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("wallet.json")});
}

void TestWalletService::failedUnlockLeavesFileUnchanged_data() {
    QTest::addColumn<QString>("attempt");
    // Same length as the right password, with only the last letter changed.
    QTest::addRow("wrong password") << "vault passwort";
    QTest::addRow("empty password") << "";
}

void TestWalletService::failedUnlockLeavesFileUnchanged() {
    QFETCH(QString, attempt);
    QVERIFY(m_service.writeWallet(*m_wallet).ok());
    const QByteArray before = readAll(m_service.filePath());

    const auto loaded = await(Isolates::loadWallet(m_service.filePath(), attempt));
    QVERIFY(!loaded.ok());
    QCOMPARE(readAll(m_service.filePath()), before);
}

void TestWalletService::addressFollowsLoadedWallet() {
    // With no wallet loaded, both texts are empty; assigning the global below is enough to change
    // the answers of the same service object.
    QCOMPARE(m_service.address(), QString());
    QCOMPARE(m_service.shortAddress(), QString());
    Globals::wallet = m_wallet;
    QCOMPARE(m_service.address(), abandonAddress);
    QCOMPARE(m_service.shortAddress(), QStringLiteral("0x9858EfFD232...1EC34EcaEda94"));
}

// init() has removed the file. Loading has to fail without creating one in its place.
void TestWalletService::missingFileFails() {
    const auto loaded = await(Isolates::loadWallet(m_service.filePath(), password));
    QVERIFY(!loaded.ok());
    QVERIFY(!m_service.fileExists());
}

void TestWalletService::registryFindsService() {
    QCOMPARE(WalletService::to(), nullptr);
    // put() returns a reference to the registered service, so the comparison of addresses shows
    // that to() gives that very object and not a copy.
    auto& service = ServiceRegistry::global().put(std::make_shared<WalletService>());
    QCOMPARE(WalletService::to(), &service);
}

QTEST_GUILESS_MAIN(TestWalletService)
#include "tst_wallet_service.moc"
