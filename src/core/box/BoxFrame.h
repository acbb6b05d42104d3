#pragma once

#include "common/Result.h"
#include "records/BoxKey.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include <zlib.h>

// The frame layout of a box file, in one place for the writer, the reader and the recovery scan. A frame is
//
//   offset 0   length       4 bytes, little-endian: the whole frame, checksum included
//   offset 4   key kind     1 byte: kIntegerKey or kTextKey
//   offset 5   key          an integer key: 4 bytes, little-endian
//                           a text key: its UTF-8 byte count (1 byte), then those bytes from offset 6
//   then       value        IV + AES-CBC ciphertext of the encoded item; absent in a deletion frame
//   last       checksum     4 bytes: CRC-32 of everything before it, seeded with the CRC of the box key
namespace BoxFrame {

constexpr uint8_t kIntegerKey = 0;
constexpr uint8_t kTextKey = 1;

constexpr size_t kLengthOffset = 0;
constexpr size_t kLengthSize = 4;
constexpr size_t kKeyKindOffset = kLengthOffset + kLengthSize;
constexpr size_t kKeyOffset = kKeyKindOffset + 1;
constexpr size_t kIntegerKeySize = 4;
constexpr size_t kIntegerValueOffset = kKeyOffset + kIntegerKeySize;
// A text key's bytes follow its byte count.
constexpr size_t kTextKeyBytesOffset = kKeyOffset + 1;
constexpr size_t kChecksumSize = 4;
// The length field and the checksum: a frame can be no shorter.
constexpr size_t kMinLength = kLengthSize + kChecksumSize;
constexpr size_t kCipherBlock = 16;
// IV plus at least one block of ciphertext.
constexpr size_t kMinValueSize = 2 * kCipherBlock;

inline quint32 readLe32(const uint8_t* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

inline void writeLe32(uint8_t* p, quint32 v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The length field of the frame at `frame`. Only a frame whose checksum holds is known to carry its true length.
inline quint32 readLength(const uint8_t* frame) {
    return readLe32(frame + kLengthOffset);
}

// A frame whose length field alone was damaged gets its true length back.
inline void writeLength(uint8_t* frame, quint32 length) {
    writeLe32(frame + kLengthOffset, length);
}

inline quint32 crc(quint32 seed, const uint8_t* data, size_t size) {
    return static_cast<quint32>(::crc32(seed, data, static_cast<uInt>(size)));
}

// Writing a frame at the end of out: begin() lays down room for the length and the key, the caller appends the
// encrypted value (or nothing, for a deletion), and finish() fills in the length and appends the checksum.
// begin returns where the frame starts in out, for finish.
size_t begin(std::vector<uint8_t>& out, const BoxKey& key);
void finish(std::vector<uint8_t>& out, size_t start, quint32 keyCrc);

// A frame whose checksum holds, taken apart.
struct Parsed {
    BoxKey key;
    // The encrypted value, in place in the frame; empty in a deletion frame.
    std::span<const uint8_t> value;
};
// Fails when the key kind is unknown or the key does not fit the frame.
Result<Parsed> parse(const uint8_t* frame, quint32 length);

// Whether the `length` bytes at `frame` end in the checksum they should carry if `length` stood in the
// length field, whatever the field actually holds: a frame whose length field alone was damaged passes
// with its true length.
inline bool checksumHolds(quint32 keyCrc, const uint8_t* frame, quint32 length) {
    if (length < kMinLength) {
        return false;
    }
    uint8_t field[kLengthSize];
    writeLe32(field, length);
    const quint32 head = crc(keyCrc, field, kLengthSize);
    const quint32 whole = crc(head, frame + kLengthSize, length - kLengthSize - kChecksumSize);
    return whole == readLe32(frame + length - kChecksumSize);
}

// Whether a frame of this length could have been written: a known key kind, a key that fits, and a value
// that is empty (deletion) or IV plus whole cipher blocks. Cheap, so a scan tests it before any checksum.
inline bool shapeHolds(const uint8_t* frame, size_t length) {
    if (length < kMinLength + 1) {
        return false;
    }
    size_t header = 0;
    if (frame[kKeyKindOffset] == kIntegerKey) {
        header = kIntegerValueOffset;
    } else if (frame[kKeyKindOffset] == kTextKey && length > kKeyOffset) {
        header = kTextKeyBytesOffset + frame[kKeyOffset];
    } else {
        return false;
    }
    if (length < header + kChecksumSize) {
        return false;
    }
    const size_t value = length - header - kChecksumSize;
    return value == 0 || (value >= kMinValueSize && value % kCipherBlock == 0);
}

} // namespace BoxFrame
