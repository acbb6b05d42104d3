#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <zlib.h>

// The frame layout of a box file, in one place for the writer, the reader and the recovery scan:
// length (4, little-endian, the whole frame), key kind (1), key (4, or 1 + k), IV + AES-CBC value
// (absent in a deletion frame), CRC-32 over everything before it, seeded by the key check value.
namespace BoxFrame {

constexpr uint8_t kIntegerKey = 0;
constexpr uint8_t kTextKey = 1;
constexpr size_t kLengthSize = 4;
constexpr size_t kChecksumSize = 4;
constexpr size_t kMinLength = 8;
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

inline quint32 crc(quint32 seed, const uint8_t* data, size_t size) {
    return static_cast<quint32>(::crc32(seed, data, static_cast<uInt>(size)));
}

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
    if (frame[kLengthSize] == kIntegerKey) {
        header = kLengthSize + 1 + 4;
    } else if (frame[kLengthSize] == kTextKey && length > kLengthSize + 1) {
        header = kLengthSize + 2 + frame[kLengthSize + 1];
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
