/*
 * Checks BrowserSession, which seals and opens numbered messages between the extension and the
 * app. Both ends are derived from one key and two nonces; each then has one key for sending and
 * one for receiving, and each direction counts from 0. seal returns a seq with a box, and open at
 * the other end takes them in that order. The tests follow frames both ways, then alter one frame
 * at a time, and last try wrong sizes and the largest message.
 */
#include "webfill/BrowserMessage.h"
#include "webfill/BrowserSession.h"
#include "webfill/FrameCodec.h"

#include <QtTest>

namespace {

template <typename T> T must(Result<T> result) {
    if (!result) {
        qFatal("fixture step failed: %s", qPrintable(result.error()));
    }
    return std::move(result).value();
}

// A view, not a copy. A call such as span("same") makes a temporary QByteArray that lasts until
// the end of the whole expression, so the view can be passed to a call but not stored.
std::span<const uint8_t> span(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

QByteArray text(const Botan::secure_vector<uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The round brackets matter: they make 32 equal bytes, where braces would make a vector of just
// two.
const Botan::secure_vector<uint8_t> kKey(32, 0x4b);
const QByteArray kExtensionNonce(16, '\x01');
const QByteArray kAppNonce(16, '\x02');

// The two ends of one session.
struct Pair {
    BrowserSession extension =
        must(BrowserSession::derive(kKey, span(kExtensionNonce), span(kAppNonce), BrowserSide::extension));
    BrowserSession app = must(BrowserSession::derive(kKey, span(kExtensionNonce), span(kAppNonce), BrowserSide::app));
};

} // namespace

class TestBrowserSession : public QObject {
    Q_OBJECT

private slots:
    void framesGoBothWays();
    void everySessionHasItsOwnKeys();
    void refusesAndStaysClosed_data();
    void refusesAndStaysClosed();
    void refusesWrongSizes();
    void largestBoxFitsInAFrame();
};

void TestBrowserSession::framesGoBothWays() {
    Pair pair;
    for (uint64_t seq = 0; seq < 3; ++seq) {
        const QByteArray request = "request " + QByteArray::number(seq);
        const auto sealed = must(pair.extension.seal(span(request)));
        QCOMPARE(sealed.seq, seq);
        QCOMPARE(sealed.box.size(), request.size() + qsizetype(BrowserSession::tagSize));
        QVERIFY(!sealed.box.contains(request));
        QCOMPARE(text(must(pair.app.open(sealed.seq, span(sealed.box)))), request);

        const QByteArray answer = "answer " + QByteArray::number(seq);
        const auto back = must(pair.app.seal(span(answer)));
        QCOMPARE(back.seq, seq);
        QCOMPARE(text(must(pair.extension.open(back.seq, span(back.box)))), answer);
    }
    // The same text under the next counter is another box: no nonce is used twice.
    const auto first = must(pair.extension.seal(span("same")));
    const auto second = must(pair.extension.seal(span("same")));
    QVERIFY(first.box != second.box);
    const auto empty = must(pair.extension.seal({}));
    QCOMPARE(empty.box.size(), qsizetype(BrowserSession::tagSize));
}

void TestBrowserSession::everySessionHasItsOwnKeys() {
    const Pair pair;
    QVERIFY(pair.extension.sendKey() == pair.app.receiveKey());
    QVERIFY(pair.app.sendKey() == pair.extension.receiveKey());
    // Both directions count from 0, so one key for both would meet the same counter twice.
    QVERIFY(pair.extension.sendKey() != pair.extension.receiveKey());
    const QByteArray otherNonce(16, '\x03');
    const auto next = must(BrowserSession::derive(kKey, span(kExtensionNonce), span(otherNonce), BrowserSide::app));
    QVERIFY(next.sendKey() != pair.app.sendKey());
    QVERIFY(next.receiveKey() != pair.app.receiveKey());
    // The nonces are not interchangeable: the order is part of the derivation.
    const auto swapped = must(BrowserSession::derive(kKey, span(kAppNonce), span(kExtensionNonce), BrowserSide::app));
    QVERIFY(swapped.sendKey() != pair.app.sendKey());
}

void TestBrowserSession::refusesAndStaysClosed_data() {
    QTest::addColumn<QString>("fault");
    // Each name has to match a branch in the test. A name without one leaves the second frame as
    // it was; it then opens, and the row fails.
    for (const char* fault : {"replayed seq", "skipped seq", "seq from the past", "flipped ciphertext", "flipped tag",
                              "truncated box", "shorter than a tag", "reflected frame", "other session's frame"}) {
        QTest::addRow("%s", fault) << QString::fromLatin1(fault);
    }
}

// A peer's one bad frame ends the session: the app closes the connection, and nothing more opens or seals.
void TestBrowserSession::refusesAndStaysClosed() {
    QFETCH(QString, fault);
    Pair pair;
    const auto first = must(pair.extension.seal(span("first")));
    // After this the app expects seq 1, the number of the second frame. The branches below start
    // from that valid frame or replace it.
    QVERIFY(pair.app.open(first.seq, span(first.box)).ok());
    auto next = must(pair.extension.seal(span("second")));
    uint64_t seq = next.seq;
    QByteArray box = next.box;
    if (fault == u"replayed seq") {
        seq = first.seq;
        box = first.box;
    } else if (fault == u"skipped seq") {
        // The third box really belongs to seq 2, so nothing is wrong with it but the gap: seq 1
        // never came.
        seq = 2;
        box = must(pair.extension.seal(span("third"))).box;
    } else if (fault == u"seq from the past") {
        seq = 0;
    } else if (fault == u"flipped ciphertext") {
        box[0] = char(box[0] ^ 1);
    } else if (fault == u"flipped tag") {
        box[box.size() - 1] = char(box[box.size() - 1] ^ 0x80);
    } else if (fault == u"truncated box") {
        box.chop(1);
    } else if (fault == u"shorter than a tag") {
        box = box.left(15);
    } else if (fault == u"reflected frame") {
        // The app's first answer sent back to a fresh app end at the same seq: the other direction's key and text
        // refuse it.
        const auto own = must(pair.app.seal(span("answer")));
        // own has seq 0, which is also what a fresh end expects, so the counter cannot be what
        // refuses it.
        BrowserSession fresh =
            must(BrowserSession::derive(kKey, span(kExtensionNonce), span(kAppNonce), BrowserSide::app));
        QVERIFY(!fresh.open(own.seq, span(own.box)).ok());
        QVERIFY(fresh.broken());
        return;
    } else if (fault == u"other session's frame") {
        // The first message is sealed and dropped to move this session on to seq 1. The box then
        // has the number the app expects and is refused for its keys.
        const QByteArray otherNonce(16, '\x09');
        BrowserSession other =
            must(BrowserSession::derive(kKey, span(kExtensionNonce), span(otherNonce), BrowserSide::extension));
        (void)other.seal(span("skip"));
        box = must(other.seal(span("second"))).box;
    }
    QVERIFY(!pair.app.open(seq, span(box)).ok());
    QVERIFY(pair.app.broken());
    // Not even the right frame opens now, and the app seals nothing more.
    QVERIFY(!pair.app.open(next.seq, span(next.box)).ok());
    QVERIFY(!pair.app.seal(span("answer")).ok());
}

void TestBrowserSession::refusesWrongSizes() {
    // One byte under and one over the 16 of a nonce, one tried for each side. The other arguments
    // stay valid, so the wrong size alone can cause the refusal.
    const QByteArray n15(15, '\x01');
    const QByteArray n17(17, '\x01');
    QVERIFY(!BrowserSession::derive(kKey, span(n15), span(kAppNonce), BrowserSide::app).ok());
    QVERIFY(!BrowserSession::derive(kKey, span(kExtensionNonce), span(n17), BrowserSide::app).ok());
    const Botan::secure_vector<uint8_t> shortKey(31, 0x4b);
    QVERIFY(!BrowserSession::derive(shortKey, span(kExtensionNonce), span(kAppNonce), BrowserSide::app).ok());
}

void TestBrowserSession::largestBoxFitsInAFrame() {
    Pair pair;
    const QByteArray largest(qsizetype(BrowserSession::maxPlaintext), 'a');
    // seq is overwritten below although the box was sealed for 0. That does not matter here, as
    // just the frame's length is measured and the box is not opened.
    auto sealed = must(pair.app.seal(span(largest)));
    // At the largest seq the protocol allows, the frame still fits.
    sealed.seq = (uint64_t(1) << 53) - 1;
    QVERIFY(BrowserMessage::sealed(sealed).size() <= qsizetype(FrameCodec::maxBody));
    // One byte more is refused, and the session goes on.
    QVERIFY(!pair.app.seal(span(largest + 'a')).ok());
    QVERIFY(!pair.app.broken());
    // The largest text took seq 0 and the refused one used up no number, so the next gets 1.
    QCOMPARE(must(pair.app.seal(span("next"))).seq, uint64_t(1));
}

QTEST_GUILESS_MAIN(TestBrowserSession)
#include "tst_browser_session.moc"
