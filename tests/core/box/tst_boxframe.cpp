/*
 * Checks the frame format from both sides. One data-driven case builds a frame with begin, the
 * value bytes and finish, then reads it back through readLength, checksumHolds, shapeHolds and
 * parse. The other feeds in frames laid down by sealed(), where the checksum is right and the key
 * is not, and expects shapeHolds and parse to refuse them. Both use the same key CRC, which must
 * match between sealing and checking.
 */
#include "box/BoxFrame.h"

#include <QtTest>

namespace {

constexpr quint32 kKeyCrc = 0x1234abcd;

// A frame laid down by hand: the bytes after the length field, then the length and the checksum they call for.
std::vector<uint8_t> sealed(const QByteArray& afterLength) {
    std::vector<uint8_t> frame(BoxFrame::kLengthSize);
    frame.insert(frame.end(), afterLength.begin(), afterLength.end());
    frame.resize(frame.size() + BoxFrame::kChecksumSize);
    // The length goes in before the checksum is taken, because the checksum covers the length
    // field. It counts itself and the checksum too: five bytes after the length give 4 + 5 + 4 =
    // 13.
    BoxFrame::writeLength(frame.data(), quint32(frame.size()));
    const quint32 checksum = BoxFrame::crc(kKeyCrc, frame.data(), frame.size() - BoxFrame::kChecksumSize);
    BoxFrame::writeLe32(frame.data() + frame.size() - BoxFrame::kChecksumSize, checksum);
    return frame;
}

} // namespace

Q_DECLARE_METATYPE(BoxKey)

class TestBoxFrame : public QObject {
    Q_OBJECT

private slots:
    void framesComeApartAsTheyWereMade_data();
    void framesComeApartAsTheyWereMade();
    void keysThatDoNotFitAreRefused_data();
    void keysThatDoNotFitAreRefused();
};

void TestBoxFrame::framesComeApartAsTheyWereMade_data() {
    QTest::addColumn<BoxKey>("key");
    QTest::addColumn<int>("valueSize");
    // U+20AC takes three bytes in UTF-8, so 85 of them make 255.
    const QString longest = QString(85, QChar(0x20AC)); // 255 UTF-8 bytes, the most a text key holds
    for (int valueSize : {0, 32, 48}) {
        QTest::addRow("integer 0, value %d", valueSize) << BoxKey(quint32(0)) << valueSize;
        QTest::addRow("integer max, value %d", valueSize) << BoxKey(quint32(0xFFFFFFFF)) << valueSize;
        QTest::addRow("empty text, value %d", valueSize) << BoxKey(QString()) << valueSize;
        QTest::addRow("text, value %d", valueSize) << BoxKey(QStringLiteral("abc")) << valueSize;
        QTest::addRow("255-byte text, value %d", valueSize) << BoxKey(longest) << valueSize;
    }
}

// Frames are made after whatever a batch already holds, so the frame starts inside the buffer.
void TestBoxFrame::framesComeApartAsTheyWereMade() {
    QFETCH(BoxKey, key);
    QFETCH(int, valueSize);
    std::vector<uint8_t> out = {0xEE, 0xEE, 0xEE};
    const size_t start = BoxFrame::begin(out, key);
    QCOMPARE(start, size_t(3));
    std::vector<uint8_t> value(static_cast<size_t>(valueSize));
    for (size_t i = 0; i < value.size(); ++i) {
        // Steps of 13 give 1, 14, 27 and so on, with no repeat within 48 bytes, so a shifted or
        // swapped byte shows in the comparison.
        value[i] = uint8_t(i * 13 + 1);
    }
    out.insert(out.end(), value.begin(), value.end());
    BoxFrame::finish(out, start, kKeyCrc);

    const uint8_t* frame = out.data() + start;
    const auto length = quint32(out.size() - start);
    QCOMPARE(BoxFrame::readLength(frame), length);
    QVERIFY(BoxFrame::checksumHolds(kKeyCrc, frame, length));
    // The same bytes under another key CRC must fail, which proves that the checksum depends on
    // the key.
    QVERIFY(!BoxFrame::checksumHolds(kKeyCrc + 1, frame, length));
    QVERIFY(BoxFrame::shapeHolds(frame, length));
    auto parsed = BoxFrame::parse(frame, length);
    QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.error()));
    QVERIFY(parsed.value().key == key);
    QCOMPARE(std::vector<uint8_t>(parsed.value().value.begin(), parsed.value().value.end()), value);
}

// A frame can pass its checksum and still be no frame this store writes.
void TestBoxFrame::keysThatDoNotFitAreRefused_data() {
    QTest::addColumn<QByteArray>("afterLength");
    QTest::addRow("unknown key kind") << QByteArray::fromHex("0205000000");
    // Kind 0 calls for four key bytes and three follow, so a reader that did not count would take
    // the fourth from the checksum.
    QTest::addRow("integer key one byte short") << QByteArray::fromHex("00050000");
    // Kind 1, then a length of 4 with three letters after it: the text would run into the
    // checksum.
    QTest::addRow("text key one byte past the frame") << QByteArray::fromHex("0104616263");
    QTest::addRow("no key at all") << QByteArray::fromHex("01");
}

void TestBoxFrame::keysThatDoNotFitAreRefused() {
    QFETCH(QByteArray, afterLength);
    const std::vector<uint8_t> frame = sealed(afterLength);
    // Checked first, so that the refusals below come from the key's shape and not from a bad
    // checksum.
    QVERIFY(BoxFrame::checksumHolds(kKeyCrc, frame.data(), quint32(frame.size())));
    QVERIFY(!BoxFrame::shapeHolds(frame.data(), frame.size()));
    const auto parsed = BoxFrame::parse(frame.data(), quint32(frame.size()));
    QVERIFY(!parsed.ok());
    QCOMPARE(parsed.error(), QStringLiteral("Unsupported key type. Frame might be corrupted."));
}

QTEST_GUILESS_MAIN(TestBoxFrame)
#include "tst_boxframe.moc"
