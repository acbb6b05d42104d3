/*
 * Checks the JSON messages exchanged with the browser side, in both directions.
 * BrowserMessage::parse must turn a well-formed body into the matching variant alternative and
 * refuse anything else with a short reason that repeats nothing of the input. The functions that
 * build answers are compared with the exact expected bytes, and a sealed message is also parsed
 * back. The strict base64 decoding is tested on its own as well.
 */
#include "webfill/BrowserMessage.h"

#include <QtTest>
#include <nlohmann/json.hpp>

namespace {

// Every hostile body carries this text; no refusal may repeat it.
const QByteArray kMarker = "SECRETMARK";

// The size counts raw bytes before encoding: 32 bytes give 44 characters ending in one "=", and 16
// bytes give 24 ending in two.
QByteArray b64(int size, char fill = '\x07') {
    return QByteArray(size, fill).toBase64();
}

} // namespace

class TestBrowserMessage : public QObject {
    Q_OBJECT

private slots:
    void accepts_data();
    void accepts();
    void refuses_data();
    void refuses();
    void answersAreTheProtocolsJson();
    void base64IsCanonical();
};

// The kind column is the index of the variant alternative: 0 host, 1 pair, 2 open, 3 unlock, 4
// sealed. Changing the order of the alternatives would break these numbers.
void TestBrowserMessage::accepts_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addRow("host") << QByteArray(
                                 R"({"type":"host","v":1,"origin":"chrome-extension://abc/","browser":"chromium"})")
                          << 0;
    QTest::addRow("pair") << R"({"type":"pair","v":1,"publicKey":")" + b64(32) + "\"}" << 1;
    QTest::addRow("open") << R"({"type":"open","v":1,"pairId":")" + b64(16) + R"(","nonce":")" + b64(16) + "\"}" << 2;
    QTest::addRow("unlock") << R"({"type":"unlock","pairId":")" + b64(16) + "\"}" << 3;
    // The sequence number is 2^53 - 1, the largest accepted; up to there a double, and so a
    // JavaScript number, holds each integer exactly.
    QTest::addRow("sealed") << R"({"type":"sealed","seq":9007199254740991,"box":")" + b64(17) + "\"}" << 4;
    // Also the lower edge for a sealed message: sequence number 0 and a box of 16 bytes.
    QTest::addRow("keys in any order") << R"({"box":")" + b64(16) + R"(","seq":0,"type":"sealed"})" << 4;
    QTest::addRow("blanks around") << " \n{ \"type\" : \"unlock\" , \"pairId\" : \"" + b64(16) + "\" }\n" << 3;
}

void TestBrowserMessage::accepts() {
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    auto message = BrowserMessage::parse(body);
    QVERIFY2(message.ok(), message.ok() ? "" : qPrintable(message.error()));
    QCOMPARE(int(message.value().index()), kind);
    if (const auto* host = std::get_if<BrowserMessage::Host>(&message.value())) {
        QCOMPARE(host->origin, QStringLiteral("chrome-extension://abc/"));
        QCOMPARE(host->browser, QStringLiteral("chromium"));
    }
    // The seq test in the condition picks the row with the largest number and passes over the one
    // with seq 0, whose box has another length. The box is compared as 17 raw bytes, so parse must
    // already have decoded the base64.
    if (const auto* sealed = std::get_if<BrowserMessage::Sealed>(&message.value()); sealed && sealed->seq != 0) {
        QCOMPARE(sealed->seq, (uint64_t(1) << 53) - 1);
        QCOMPARE(sealed->box, QByteArray(17, '\x07'));
    }
}

void TestBrowserMessage::refuses_data() {
    QTest::addColumn<QByteArray>("body");
    const QByteArray key = b64(32);
    const QByteArray id = b64(16);
    // Builds a message that is correct except for the key put in, so a refusal can only be due to
    // that key.
    auto pair = [](const QByteArray& publicKey) { return R"({"type":"pair","v":1,"publicKey":")" + publicKey + "\"}"; };
    // The number is pasted in as raw JSON, which lets rows pass a negative, a float or a quoted
    // text. The box has the accepted length of 16 bytes and cannot be the cause of the refusal.
    auto sealed = [](const QByteArray& seq) {
        return R"({"type":"sealed","seq":)" + seq + R"(,"box":")" + QByteArray(16, 'k').toBase64() + "\"}";
    };
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("not JSON") << "SECRETMARK" + kMarker;
    QTest::addRow("truncated") << R"({"type":"host","origin":"SECRETMARK)" + kMarker;
    QTest::addRow("a list") << R"(["SECRETMARK"])" + QByteArray();
    QTest::addRow("a text") << QByteArray(R"("SECRETMARK")");
    QTest::addRow("nested object") << QByteArray(R"({"type":"pair","v":1,"publicKey":{"x":"SECRETMARK"}})");
    // A parser that called itself for each bracket would go 60000 levels deep here; the body has
    // to be refused without exhausting the stack.
    QTest::addRow("deep nesting") << QByteArray(60000, '[');
    // The first object is valid by itself, so this fails only if parse insists that nothing but
    // blanks follows it.
    QTest::addRow("two objects") << R"({"type":"unlock","pairId":")" + id + R"("}{"x":"SECRETMARK"})";
    QTest::addRow("invalid UTF-8") << QByteArray(
        "{\"type\":\"host\",\"v\":1,\"origin\":\"SECRETMARK\xff\",\"browser\":\"b\"}");
    // The bytes C0 AF are a two-byte spelling of "/", which UTF-8 forbids because one byte is
    // enough.
    QTest::addRow("overlong UTF-8") << QByteArray(
        "{\"type\":\"host\",\"v\":1,\"origin\":\"SECRETMARK\xc0\xaf\",\"browser\":\"b\"}");
    QTest::addRow("encoded surrogate") << QByteArray(
        "{\"type\":\"host\",\"v\":1,\"origin\":\"SECRETMARK\xed\xa0\x80\",\"browser\":\"b\"}");
    // Here the raw string keeps the backslash, so the body is plain ASCII and the bad surrogate
    // appears only when the JSON escape is resolved.
    QTest::addRow("lone surrogate escape")
        << QByteArray(R"({"type":"host","v":1,"origin":"SECRETMARK\ud800","browser":"b"})");
    QTest::addRow("no type") << QByteArray(R"({"v":1,"publicKey":"SECRETMARK"})");
    QTest::addRow("type not a text") << QByteArray(R"({"type":1,"origin":"SECRETMARK"})");
    QTest::addRow("unknown type") << QByteArray(R"({"type":"SECRETMARK"})");
    QTest::addRow("an answer's type") << R"({"type":"pair-code","publicKey":")" + key + "\"}";
    QTest::addRow("extra key") << R"({"type":"pair","v":1,"publicKey":")" + key + R"(","x":"SECRETMARK"})";
    QTest::addRow("missing key") << QByteArray(R"({"type":"open","v":1,"pairId":"SECRETMARK"})");
    // The number of keys is right, but "w" stands where "v" belongs, so counting keys would not be
    // enough to refuse it.
    QTest::addRow("missing version") << R"({"type":"pair","publicKey":")" + key + R"(","w":1})";
    QTest::addRow("version 2") << R"({"type":"pair","v":2,"publicKey":")" + key + "\"}";
    QTest::addRow("version as text") << R"({"type":"pair","v":"1","publicKey":")" + key + "\"}";
    QTest::addRow("version as float") << R"({"type":"pair","v":1.0,"publicKey":")" + key + "\"}";
    QTest::addRow("key of 31 bytes") << pair(b64(31));
    QTest::addRow("key of 33 bytes") << pair(b64(33));
    QTest::addRow("key without padding") << pair(b64(32).chopped(1));
    // The doubled backslash puts a JSON escape into the body; the line break exists only in the
    // decoded text, where a lenient base64 decoder would skip it.
    QTest::addRow("key with a line break") << pair(b64(32).insert(8, "\\n"));
    // Bytes of 0xFB encode to "+/v7" in the standard alphabet and to "-_v7" in the URL one, so
    // this key is certain to contain the foreign characters.
    QTest::addRow("key in URL alphabet") << pair(QByteArray(32, '\xfb').toBase64(QByteArray::Base64UrlEncoding));
    // The valid text ends in "Bwc=" and this one in "BwF=". F stands for 000101, whose last two
    // bits belong to no byte and must be zero.
    QTest::addRow("key with stray bits") << pair(b64(32).chopped(2) + "F=");
    QTest::addRow("key not a text") << QByteArray(R"({"type":"pair","v":1,"publicKey":12345})");
    QTest::addRow("pair id of 15 bytes") << R"({"type":"unlock","pairId":")" + b64(15) + "\"}";
    QTest::addRow("open without nonce") << R"({"type":"open","v":1,"pairId":")" + id + R"(","nonce":null})";
    QTest::addRow("negative seq") << sealed("-1");
    QTest::addRow("float seq") << sealed("1.0");
    QTest::addRow("seq 2^53") << sealed("9007199254740992");
    QTest::addRow("seq beyond 64 bits") << sealed("123456789012345678901234567890");
    QTest::addRow("seq as text") << sealed("\"1\"");
    QTest::addRow("box shorter than a tag")
        << R"({"type":"sealed","seq":0,"box":")" + QByteArray(15, 'k').toBase64() + "\"}";
    // The marker's 10 characters and 4096 more make 4106, over the limit.
    QTest::addRow("origin over 4096 characters")
        << R"({"type":"host","v":1,"origin":"SECRETMARK)" + QByteArray(4096, 'o') + R"(","browser":"b"})";
    QTest::addRow("browser over 4096 characters") << R"({"type":"host","v":1,"origin":"o","browser":"SECRETMARK)" +
                                                         QByteArray(2000, 'o') + QByteArray(2100, 'b') + "\"}";
}

// Refused, and the reason says what was wrong without a byte of what was sent.
void TestBrowserMessage::refuses() {
    QFETCH(QByteArray, body);
    auto message = BrowserMessage::parse(body);
    QVERIFY(!message.ok());
    QVERIFY(!message.error().isEmpty());
    QVERIFY2(!message.error().contains(QString::fromLatin1(kMarker)), qPrintable(message.error()));
    // The length bound catches a reason that quotes a long piece of the body without including the
    // marker.
    QVERIFY2(message.error().size() < 80, qPrintable(message.error()));
}

// Each field gets its own fill byte, so two fields put in each other's place would show. The
// comparison covers the whole text, including the order of the keys and the absence of blanks.
void TestBrowserMessage::answersAreTheProtocolsJson() {
    BrowserKeyPair::PublicKey key{};
    key.fill(0x11);
    BrowserMessage::PairId pairId{};
    pairId.fill(0x22);
    BrowserPairing::Proof proof{};
    proof.fill(0x33);
    BrowserMessage::Nonce nonce{};
    nonce.fill(0x44);
    const QByteArray keyText = QByteArray(32, '\x11').toBase64();
    QCOMPARE(BrowserMessage::pairCode(key), R"({"type":"pair-code","publicKey":")" + keyText + "\"}");
    QCOMPARE(BrowserMessage::paired(pairId, proof), R"({"type":"paired","pairId":")" +
                                                        QByteArray(16, '\x22').toBase64() + R"(","proof":")" +
                                                        QByteArray(32, '\x33').toBase64() + "\"}");
    QCOMPARE(BrowserMessage::refused(QStringLiteral("unknown browser")),
             QByteArray(R"({"type":"refused","reason":"unknown browser"})"));
    QCOMPARE(BrowserMessage::locked(), QByteArray(R"({"type":"locked"})"));
    QCOMPARE(BrowserMessage::opened(nonce),
             R"({"type":"opened","nonce":")" + QByteArray(16, '\x44').toBase64() + "\"}");
    QCOMPARE(BrowserMessage::unlockShown(), QByteArray(R"({"type":"unlock-shown"})"));
    QCOMPARE(BrowserMessage::unavailable(), QByteArray(R"({"type":"unavailable"})"));
    const BrowserSession::Sealed frame{7, QByteArray(20, '\x55')};
    const QByteArray sealed = BrowserMessage::sealed(frame);
    QCOMPARE(sealed, R"({"type":"sealed","seq":7,"box":")" + QByteArray(20, '\x55').toBase64() + "\"}");
    // What the app writes, the app reads.
    auto back = BrowserMessage::parse(sealed);
    QVERIFY(back.ok());
    QCOMPARE(std::get<BrowserMessage::Sealed>(back.value()).box, frame.box);
}

// Only the one standard spelling of a byte sequence is accepted. The fallback "none" tells a
// refusal apart from the empty text, which decodes successfully to no bytes.
void TestBrowserMessage::base64IsCanonical() {
    QCOMPARE(BrowserMessage::fromBase64("AQID").value_or("none"), QByteArray("\x01\x02\x03"));
    QCOMPARE(BrowserMessage::fromBase64("").value_or("none"), QByteArray());
    // In order: padding missing, stray bits (J is 001001), padding in the middle, a leading blank,
    // the URL alphabet, one "=" too few, and a lone character with just 6 bits.
    for (const char* text : {"AQI", "AQJ=", "AQ==AQ==", " AQID", "AQ-_", "AQ=", "A"}) {
        QVERIFY2(!BrowserMessage::fromBase64(text), text);
    }
}

QTEST_GUILESS_MAIN(TestBrowserMessage)
#include "tst_browser_message.moc"
