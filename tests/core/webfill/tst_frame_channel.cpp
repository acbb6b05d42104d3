/*
 * Exercises the framing code at three levels: FrameChannel reading from and writing to a device,
 * the incremental Assembler, and FrameCodec's encoder. Input streams are built by hand from a
 * four-byte little-endian length plus the body, so the reader is tested apart from the writer. The
 * table in reading_data feeds reading, which drains a QBuffer through readAll and compares the
 * bodies as strings. The remaining tests check what such a list cannot show: device positions,
 * byte-by-byte feeding and refused writes.
 */
#include "webfill/FrameChannel.h"

#include <QBuffer>
#include <QtTest>

namespace {

QByteArray header(quint32 length) {
    QByteArray bytes(4, '\0');
    // putLength writes straight into the array, so its four bytes must exist before this call.
    FrameCodec::putLength(length, FrameCodec::ByteOrder::little, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

QByteArray frame(const QByteArray& body) {
    return header(quint32(body.size())) + body;
}

// Reads every whole frame the buffer holds: the bodies, then "refused" if the channel refused.
QStringList readAll(QBuffer& buffer, FrameChannel& channel) {
    QStringList out;
    for (;;) {
        auto next = channel.read(buffer);
        if (!next) {
            out << QStringLiteral("refused");
            return out;
        }
        // A success without a value means no further whole frame is available. An empty body does
        // carry a value, so it is listed as "" and the loop goes on.
        if (!next.value()) {
            return out;
        }
        const QByteArray& body = *next.value();
        // Long bodies are reduced to their size, which keeps a failed comparison readable: 65536
        // bytes become "<65536 bytes>".
        out << (body.size() > 64 ? QStringLiteral("<%1 bytes>").arg(body.size()) : QString::fromUtf8(body));
    }
}

} // namespace

class TestFrameChannel : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void oversizeBodyIsNeverRead();
    void framesArriveInPieces();
    void writing();
};

void TestFrameChannel::reading_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("frames");
    const QByteArray big(65536, 'x');
    QTest::addRow("one frame") << frame("{\"type\":\"pair\"}") << QStringList{"{\"type\":\"pair\"}"};
    QTest::addRow("two frames back to back") << frame("one") + frame("two") << QStringList{"one", "two"};
    QTest::addRow("empty body") << frame("") + frame("next") << QStringList{"", "next"};
    QTest::addRow("exactly the bound") << frame(big) << QStringList{"<65536 bytes>"};
    // All 65537 body bytes are present, so the refusal can only come from the length and not from
    // missing data.
    QTest::addRow("one over the bound") << header(65537) + big + "x" << QStringList{"refused"};
    QTest::addRow("garbage length") << QByteArray("\xff\xff\xff\xff", 4) + "body" << QStringList{"refused"};
    // Read as little-endian, these bytes give 0x05000000, or 83886080, far over the bound. The
    // explicit size 4 keeps the leading zero bytes, which would otherwise end the string.
    QTest::addRow("big-endian length") << QByteArray("\0\0\0\x05", 4) + "hello" << QStringList{"refused"};
    QTest::addRow("good frame, then oversize") << frame("ok") + header(1u << 20) << QStringList{"ok", "refused"};
    // A stream that ends early is not a refusal: two of four header bytes, or five of ten body
    // bytes below, yield an empty list.
    QTest::addRow("header cut short") << QByteArray("\x05\0", 2) << QStringList{};
    QTest::addRow("body cut short") << header(10) + "short" << QStringList{};
}

void TestFrameChannel::reading() {
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, frames);
    QBuffer buffer(&stream);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    FrameChannel channel;
    QCOMPARE(readAll(buffer, channel), frames);
}

// A refused length costs no read of the body: the device is left just past the header, and stays refused.
void TestFrameChannel::oversizeBodyIsNeverRead() {
    QByteArray stream = frame("first") + header(70000) + QByteArray(70000, 'y');
    QBuffer buffer(&stream);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    FrameChannel channel;
    auto first = channel.read(buffer);
    QVERIFY(first.ok() && first.value() && *first.value() == "first");
    // Only the first frame was read: the next frame's bytes are still the device's.
    QCOMPARE(buffer.pos(), qint64(4 + 5));
    auto refused = channel.read(buffer);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(u"70000"), qPrintable(refused.error()));
    QCOMPARE(buffer.pos(), qint64(4 + 5 + 4));
    // The 'y' bytes are still waiting, yet the position must stay at 13. A channel that took them
    // for a new header would move to 17.
    QVERIFY(!channel.read(buffer).ok());
    QCOMPARE(buffer.pos(), qint64(4 + 5 + 4));
}

void TestFrameChannel::framesArriveInPieces() {
    const QByteArray stream = frame("{\"a\":1}") + frame("{\"b\":2}");
    FrameCodec::Assembler assembler(FrameCodec::ByteOrder::little);
    QStringList bodies;
    for (const char byte : stream) {
        QVERIFY(assembler.want() >= 1);
        QCOMPARE(assembler.feed(&byte, 1), size_t(1));
        if (assembler.state() == FrameCodec::Assembler::State::frame) {
            // A finished frame wants nothing more until take() hands it over, after which the next
            // byte begins a new header.
            QCOMPARE(assembler.want(), size_t(0));
            bodies << QString::fromStdString(assembler.take());
        }
    }
    QCOMPARE(bodies, (QStringList{"{\"a\":1}", "{\"b\":2}"}));
    QVERIFY(assembler.atBoundary());

    // Fed a whole stream at once, it takes one frame and leaves the rest to the caller.
    FrameCodec::Assembler whole(FrameCodec::ByteOrder::little);
    // The stream holds two frames of 11 bytes each; feed reports 11 of the 22 as consumed.
    QCOMPARE(whole.feed(stream.constData(), size_t(stream.size())), size_t(4 + 7));
    QCOMPARE(whole.take(), std::string("{\"a\":1}"));
}

void TestFrameChannel::writing() {
    QByteArray written;
    QBuffer buffer(&written);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(FrameChannel::write(buffer, "{\"type\":\"locked\"}").ok());
    QCOMPARE(written, frame("{\"type\":\"locked\"}"));
    QVERIFY(FrameChannel::write(buffer, QByteArray(65536, 'x')).ok());
    const qsizetype before = written.size();
    QVERIFY(!FrameChannel::write(buffer, QByteArray(65537, 'x')).ok());
    // An unchanged size shows that a refused body leaves not even its header behind.
    QCOMPARE(written.size(), before);
    QVERIFY(!FrameCodec::encode(std::string(65537, 'x'), FrameCodec::ByteOrder::native));
}

QTEST_GUILESS_MAIN(TestFrameChannel)
#include "tst_frame_channel.moc"
