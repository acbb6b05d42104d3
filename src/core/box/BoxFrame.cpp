/*
 * Builds frames at the end of a buffer and takes checked ones apart again. begin and finish
 * bracket the caller's value, and the start that begin returns is an index, so it stays right when
 * the vector reallocates.
 */
#include "BoxFrame.h"

namespace BoxFrame {

// A text key must take at most 255 bytes in UTF-8, since its count is stored in one byte.
size_t begin(std::vector<uint8_t>& out, const BoxKey& key) {
    const size_t start = out.size();
    out.resize(start + kLengthSize); // filled in by finish, once the value's size is known
    if (const auto* integer = std::get_if<quint32>(&key)) {
        out.push_back(kIntegerKey);
        out.resize(out.size() + kIntegerKeySize);
        writeLe32(out.data() + out.size() - kIntegerKeySize, *integer);
    } else {
        const QByteArray text = std::get<QString>(key).toUtf8();
        out.push_back(kTextKey);
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    return start;
}

void finish(std::vector<uint8_t>& out, size_t start, quint32 keyCrc) {
    // A deletion of an integer key has 9 bytes here and gets length 13; with a 32 byte value it
    // would be 45.
    const size_t length = out.size() - start + kChecksumSize;
    // Written before the checksum is computed, because the checksum covers the length field too.
    writeLength(out.data() + start, static_cast<quint32>(length));
    const quint32 checksum = crc(keyCrc, out.data() + start, length - kChecksumSize);
    out.resize(out.size() + kChecksumSize);
    writeLe32(out.data() + out.size() - kChecksumSize, checksum);
}

// length must be at least kMinLength, or the subtraction below would wrap. The returned value
// points into frame and lasts only as long as that buffer.
Result<Parsed> parse(const uint8_t* frame, quint32 length) {
    const size_t valueEnd = length - kChecksumSize;
    const uint8_t kind = frame[kKeyKindOffset];
    if (kind == kIntegerKey && valueEnd >= kIntegerValueOffset) {
        return Parsed{BoxKey(readLe32(frame + kKeyOffset)),
                      {frame + kIntegerValueOffset, valueEnd - kIntegerValueOffset}};
    }
    // The first bound makes sure the count byte lies before the checksum, the second that the
    // key's bytes do. With a count of 2 the value starts at offset 8.
    if (kind == kTextKey && valueEnd >= kTextKeyBytesOffset && valueEnd >= kTextKeyBytesOffset + frame[kKeyOffset]) {
        const size_t keySize = frame[kKeyOffset];
        const size_t valueOffset = kTextKeyBytesOffset + keySize;
        return Parsed{
            BoxKey(QString::fromUtf8(reinterpret_cast<const char*>(frame + kTextKeyBytesOffset), qsizetype(keySize))),
            {frame + valueOffset, valueEnd - valueOffset}};
    }
    return Result<Parsed>::fail(QStringLiteral("Unsupported key type. Frame might be corrupted."));
}

} // namespace BoxFrame
