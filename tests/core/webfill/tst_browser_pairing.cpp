/*
 * Checks the pairing of the browser extension with the app: X25519 key agreement, the key and
 * six-digit code derived from it, and the proof tied to a pair id. Some tests use the constant
 * keys below and others generate new ones; steps that must succeed go through must or keyPair,
 * which end the run on failure. computeVectors runs a pairing and then a session from the
 * constants into one JSON value. vectorsFileAgrees compares that value with the stored file, and
 * the last test has a Node script check the same file.
 */
#include "webfill/BrowserKeyPair.h"
#include "webfill/BrowserMessage.h"
#include "webfill/BrowserPairing.h"
#include "webfill/BrowserSession.h"

#include <QFile>
#include <QProcess>
#include <QtTest>
#include <botan/hex.h>
#include <nlohmann/json.hpp>

namespace {

// The extension's engineers check their code against this file; it must say what this code computes.
const QString kVectorsPath = QStringLiteral(ORVI_FIXTURES_DIR "/../../browser/test-vectors.json");

std::vector<uint8_t> hex(const char* text) {
    return Botan::hex_decode(std::string(text));
}

std::string b64(std::span<const uint8_t> bytes) {
    return BrowserMessage::toBase64(bytes).toStdString();
}
std::string b64(const QByteArray& bytes) {
    return bytes.toBase64().toStdString();
}

// A refused key ends the whole run through qFatal. QVERIFY would not do here, since on failure it
// returns without a value and this function has to return a key pair.
BrowserKeyPair keyPair(const std::vector<uint8_t>& privateKey) {
    auto pair = BrowserKeyPair::fromPrivateKey(privateKey);
    if (!pair) {
        qFatal("fixture key refused: %s", qPrintable(pair.error()));
    }
    return std::move(pair).value();
}

// Unwraps a result or ends the run, so the lines after a call can use the value unchecked. It is
// for steps a test takes for granted; a refusal under test is checked with ok() instead.
template <typename T> T must(Result<T> result) {
    if (!result) {
        qFatal("fixture step failed: %s", qPrintable(result.error()));
    }
    return std::move(result).value();
}

// RFC 7748, section 6.1: Alice's and Bob's keys, here the extension's and the app's.
const char* kExtensionPrivate = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
const char* kExtensionPublic = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
const char* kAppPrivate = "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
const char* kAppPublic = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
const char* kShared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
const char* kPairId = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
const char* kExtensionNonce = "000102030405060708090a0b0c0d0e0f";
const char* kAppNonce = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

// plaintext holds UTF-8, so its size is in bytes. The password "pässwörd ✓" below has 10
// characters in 14 bytes, and a side that sealed by character count would get another box.
struct Message {
    BrowserSide from;
    std::string plaintext;
};

// Each side's first two frames and a third from the extension: both counters, both keys, both associated texts.
const Message kMessages[] = {
    {BrowserSide::extension, R"({"id":1,"action":"status"})"},
    {BrowserSide::app, R"({"id":1,"locked":false})"},
    {BrowserSide::extension,
     R"({"id":2,"action":"fill","url":"https://example.com/login","topUrl":"https://example.com/login","item":"k1"})"},
    {BrowserSide::app, R"({"id":2,"username":"ana","password":"pässwörd ✓"})"},
    {BrowserSide::extension, R"({"id":3,"action":"unlock"})"},
};

// The vectors as this code computes them, in the file's form: every binary value in base64 as on the wire.
nlohmann::ordered_json computeVectors() {
    const BrowserKeyPair extension = keyPair(hex(kExtensionPrivate));
    const BrowserKeyPair app = keyPair(hex(kAppPrivate));
    const auto shared = must(extension.agree(app.publicKey()));
    const BrowserPairing pairing = must(BrowserPairing::derive(extension, app.publicKey(), BrowserSide::extension));
    const auto pairId = hex(kPairId);
    const auto proof = must(BrowserPairing::proof(pairing.key(), pairId));

    nlohmann::ordered_json out;
    // Not compared by vectorsFileAgrees, so a change to this text alone does not fail the test.
    out["about"] = "Fixed inputs and what the pairing and a session derive from them. Binary values are base64 as on "
                   "the wire. X25519 keys are those of RFC 7748, section 6.1. Made by tst_browser_pairing, which "
                   "fails when this file disagrees with the app's code.";
    // ordered_json keeps the order written here. The test compares dumped text, so moving a line
    // in this list fails it until the file is written again.
    out["pairing"] = {
        {"extensionPrivateKey", b64(hex(kExtensionPrivate))},
        {"extensionPublicKey", b64(extension.publicKey())},
        {"appPrivateKey", b64(hex(kAppPrivate))},
        {"appPublicKey", b64(app.publicKey())},
        {"shared", b64(shared)},
        {"K", b64(pairing.key())},
        {"code", pairing.code().toStdString()},
        {"displayCode", pairing.displayCode().toStdString()},
        {"pairId", b64(pairId)},
        {"proof", b64(proof)},
    };

    // Two ends are needed because a session seals with its own direction's key: the extension's
    // messages come from one and the app's from the other. Both get the nonces in the same order,
    // the extension's first.
    BrowserSession fromExtension =
        must(BrowserSession::derive(pairing.key(), hex(kExtensionNonce), hex(kAppNonce), BrowserSide::extension));
    BrowserSession fromApp =
        must(BrowserSession::derive(pairing.key(), hex(kExtensionNonce), hex(kAppNonce), BrowserSide::app));
    nlohmann::ordered_json session;
    session["extensionNonce"] = b64(hex(kExtensionNonce));
    session["appNonce"] = b64(hex(kAppNonce));
    session["extensionKey"] = b64(fromExtension.sendKey());
    session["appKey"] = b64(fromApp.sendKey());
    session["messages"] = nlohmann::ordered_json::array();
    // Order matters within each side, as a seal moves that end's counter on. The extension's three
    // messages get seq 0, 1 and 2 and the app's two get 0 and 1, so swapping two of one side
    // changes their boxes.
    for (const Message& message : kMessages) {
        BrowserSession& sender = message.from == BrowserSide::extension ? fromExtension : fromApp;
        const auto* bytes = reinterpret_cast<const uint8_t*>(message.plaintext.data());
        const auto sealed = must(sender.seal({bytes, message.plaintext.size()}));
        session["messages"].push_back({
            {"from", message.from == BrowserSide::extension ? "extension" : "app"},
            {"seq", sealed.seq},
            {"plaintext", message.plaintext},
            {"box", b64(sealed.box)},
            {"frame", BrowserMessage::sealed(sealed).toStdString()},
        });
    }
    out["session"] = std::move(session);
    return out;
}

} // namespace

class TestBrowserPairing : public QObject {
    Q_OBJECT

private slots:
    void x25519KnownAnswer();
    void bothSidesDeriveTheSamePairing();
    void codeIsSixDigits();
    void refusesBadPeerKeys_data();
    void refusesBadPeerKeys();
    void proofHoldsOnlyForItsKeyAndId();
    void vectorsFileAgrees();
    void vectorsAgreeWithAnIndependentImplementation();
};

// Compares with published values and not just one side with the other, so a mistake made alike on
// both sides still shows.
void TestBrowserPairing::x25519KnownAnswer() {
    const BrowserKeyPair extension = keyPair(hex(kExtensionPrivate));
    const BrowserKeyPair app = keyPair(hex(kAppPrivate));
    QCOMPARE(Botan::hex_encode(extension.publicKey().data(), 32, false), std::string(kExtensionPublic));
    QCOMPARE(Botan::hex_encode(app.publicKey().data(), 32, false), std::string(kAppPublic));
    const auto fromExtension = must(extension.agree(app.publicKey()));
    const auto fromApp = must(app.agree(extension.publicKey()));
    QCOMPARE(Botan::hex_encode(fromExtension, false), std::string(kShared));
    QCOMPARE(Botan::hex_encode(fromApp, false), std::string(kShared));
}

void TestBrowserPairing::bothSidesDeriveTheSamePairing() {
    const BrowserKeyPair extension = must(BrowserKeyPair::generate());
    const BrowserKeyPair app = must(BrowserKeyPair::generate());
    // The swapped-side check at the end needs two different keys; with equal ones their order in
    // the salt would change nothing.
    QVERIFY(extension.publicKey() != app.publicKey());
    const auto onExtension = must(BrowserPairing::derive(extension, app.publicKey(), BrowserSide::extension));
    const auto onApp = must(BrowserPairing::derive(app, extension.publicKey(), BrowserSide::app));
    QCOMPARE(onExtension.key().size(), size_t(32));
    QVERIFY(onExtension.key() == onApp.key());
    QCOMPARE(onExtension.code(), onApp.code());
    // Each side naming itself wrongly puts the keys into the salt the other way round: nothing agrees.
    const auto confused = must(BrowserPairing::derive(app, extension.publicKey(), BrowserSide::extension));
    QVERIFY(confused.key() != onApp.key());
}

void TestBrowserPairing::codeIsSixDigits() {
    // Random keys reach codes with leading zeros by chance: if codes spread evenly, one in ten
    // starts with 0, and 20 rounds meet at least one about 88 times in 100. A code printed as a
    // plain number would then come out short.
    for (int round = 0; round < 20; ++round) {
        const BrowserKeyPair extension = must(BrowserKeyPair::generate());
        const BrowserKeyPair app = must(BrowserKeyPair::generate());
        const auto pairing = must(BrowserPairing::derive(app, extension.publicKey(), BrowserSide::app));
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(pairing.code()).hasMatch(),
                 qPrintable(pairing.code()));
        // For the code 012345 the display form is "012 345". code() itself stays without the
        // space, as the pattern above requires.
        QCOMPARE(pairing.displayCode(), pairing.code().left(3) + u' ' + pairing.code().mid(3));
    }
}

void TestBrowserPairing::refusesBadPeerKeys_data() {
    QTest::addColumn<QByteArray>("peer");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("31 bytes") << QByteArray(31, '\x09');
    QTest::addRow("33 bytes") << QByteArray(33, '\x09');
    // Small-order points (RFC 7748's curve has eight): the secret would be all zeros, known to anybody.
    QTest::addRow("zero point") << QByteArray(32, '\0');
    QTest::addRow("point of order 1") << QByteArray::fromHex(
        "0100000000000000000000000000000000000000000000000000000000000000");
    QTest::addRow("point of order 8") << QByteArray::fromHex(
        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
}

void TestBrowserPairing::refusesBadPeerKeys() {
    QFETCH(QByteArray, peer);
    const BrowserKeyPair own = must(BrowserKeyPair::generate());
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(peer.constData()), size_t(peer.size()));
    QVERIFY(!own.agree(bytes).ok());
    QVERIFY(!BrowserPairing::derive(own, bytes, BrowserSide::app).ok());
}

void TestBrowserPairing::proofHoldsOnlyForItsKeyAndId() {
    const BrowserKeyPair extension = keyPair(hex(kExtensionPrivate));
    const BrowserKeyPair app = keyPair(hex(kAppPrivate));
    const auto pairing = must(BrowserPairing::derive(app, extension.publicKey(), BrowserSide::app));
    const auto pairId = hex(kPairId);
    const auto proof = must(BrowserPairing::proof(pairing.key(), pairId));
    // The positive case comes first: without it, the refusals below would also pass if proofHolds
    // refused everything.
    QVERIFY(BrowserPairing::proofHolds(pairing.key(), pairId, proof));

    auto otherId = pairId;
    // Flips one bit in the last byte, af to ae, so the end of the id has to count as much as its
    // start.
    otherId[15] ^= 1;
    QVERIFY(!BrowserPairing::proofHolds(pairing.key(), otherId, proof));
    auto otherKey = pairing.key();
    otherKey[0] ^= 1;
    QVERIFY(!BrowserPairing::proofHolds(otherKey, pairId, proof));
    auto bent = proof;
    bent[31] ^= 0x80;
    QVERIFY(!BrowserPairing::proofHolds(pairing.key(), pairId, bent));
    // A proof cut to its first 31 bytes is a right prefix and must still fail, so the length has
    // to count as well as the bytes.
    QVERIFY(!BrowserPairing::proofHolds(pairing.key(), pairId, std::span(proof).first(31)));
    QVERIFY(!BrowserPairing::proof(pairing.key(), std::span(pairId).first(15)).ok());
}

void TestBrowserPairing::vectorsFileAgrees() {
    const nlohmann::ordered_json computed = computeVectors();
    // With the variable set to a path, the computed vectors are written there before the
    // comparison. out closes at the end of this block, so if the path is that of the stored file,
    // the read below sees the new text. With another path, the stored file stays as it was and is
    // compared as usual.
    if (const QByteArray target = qgetenv("ORVI_WRITE_BROWSER_VECTORS"); !target.isEmpty()) {
        QFile out(QString::fromLocal8Bit(target));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QByteArray::fromStdString(computed.dump(2) + "\n"));
    }
    QFile file(kVectorsPath);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(kVectorsPath));
    // The false makes broken JSON come back as a discarded value rather than an exception, and the
    // next check reports it.
    const auto stored = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
    QVERIFY(!stored.is_discarded());
    QCOMPARE(stored["pairing"].dump(2), computed["pairing"].dump(2));
    QCOMPARE(stored["session"].dump(2), computed["session"].dump(2));
}

// Node's crypto (OpenSSL) recomputes the file from its inputs alone: a shared misreading of the protocol by this code
// and the file cannot pass.
void TestBrowserPairing::vectorsAgreeWithAnIndependentImplementation() {
    QProcess node;
    node.start(QStringLiteral(ORVI_NODE_PATH),
               {QStringLiteral(ORVI_TEST_SUPPORT_DIR "/browser_vectors.mjs"), kVectorsPath});
    QVERIFY(node.waitForFinished(60000));
    // exitCode means something only after a normal exit, hence the order of the two conditions.
    QVERIFY2(node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0,
             node.readAllStandardError().constData());
    QVERIFY2(node.readAllStandardOutput().contains("agree"), "the check printed no verdict");
}

QTEST_GUILESS_MAIN(TestBrowserPairing)
#include "tst_browser_pairing.moc"
