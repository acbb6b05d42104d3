#include "FrameScan.h"

#include "BoxFrame.h"

#include <algorithm>

using namespace BoxFrame;

namespace {

// The frame at offset is whole: its length fits the file and its checksum holds.
bool wholeFrameAt(const uint8_t* data, size_t size, size_t offset, quint32 keyCrc) {
    if (size - offset < kLengthSize) {
        return false;
    }
    const quint32 length = readLength(data + offset);
    return length >= kMinLength && length <= size - offset && checksumHolds(keyCrc, data + offset, length);
}

// A resumption point must also have a frame's shape, which keeps the checksum work of a byte-by-byte
// search small: random bytes pass the length, kind and block tests about once in a million offsets.
bool plausibleFrameAt(const uint8_t* data, size_t size, size_t offset, quint32 keyCrc) {
    if (size - offset < kMinLength + 1) {
        return false;
    }
    const quint32 length = readLength(data + offset);
    return length <= size - offset && shapeHolds(data + offset, length) && checksumHolds(keyCrc, data + offset, length);
}

// The next offset after a failing frame where a whole frame starts, or size.
size_t nextFrame(const uint8_t* data, size_t size, size_t failed, quint32 keyCrc) {
    const quint32 claimed = size - failed >= kLengthSize ? readLength(data + failed) : 0;
    if (claimed > kMinLength && claimed < size - failed && plausibleFrameAt(data, size, failed + claimed, keyCrc)) {
        return failed + claimed;
    }
    for (size_t offset = failed + 1; offset < size; ++offset) {
        if (plausibleFrameAt(data, size, offset, keyCrc)) {
            return offset;
        }
    }
    return size;
}

} // namespace

int FrameScan::mendedCount() const {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [](const FrameSpan& f) { return f.mended; }));
}

quint64 FrameScan::damagedBytes() const {
    quint64 total = 0;
    for (const DamagedRange& range : damaged) {
        total += range.length;
    }
    return total;
}

bool FrameScan::onlyTail(size_t fileSize) const {
    return mendedCount() == 0 && damaged.size() == 1 && damaged.front().offset + damaged.front().length == fileSize;
}

FrameScan scanFrames(const uint8_t* data, size_t size, quint32 keyCrc, const std::function<void(size_t)>& passed) {
    FrameScan scan;
    if (size >= kLengthSize) {
        const quint32 first = readLength(data);
        scan.firstLengthFits = first >= kMinLength && first <= size;
    }
    size_t offset = 0;
    while (offset < size) {
        if (wholeFrameAt(data, size, offset, keyCrc)) {
            const quint32 length = readLength(data + offset);
            scan.frames.push_back({offset, length, false});
            offset += length;
            if (passed) {
                passed(offset);
            }
            continue;
        }
        const size_t next = nextFrame(data, size, offset, keyCrc);
        const size_t span = next - offset;
        if (span <= UINT32_MAX && checksumHolds(keyCrc, data + offset, static_cast<quint32>(span))) {
            scan.frames.push_back({offset, static_cast<quint32>(span), true});
        } else {
            scan.damaged.push_back({offset, span});
        }
        offset = next;
        if (passed) {
            passed(offset);
        }
    }
    return scan;
}
