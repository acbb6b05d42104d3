#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// One frame of a box file whose checksum holds.
struct FrameSpan {
    quint64 offset = 0;
    quint32 length = 0;
    // The length field was damaged and the frame was found whole by its checksum under its true length.
    bool mended = false;
};

// Bytes of a box file in which no whole frame could be found.
struct DamagedRange {
    quint64 offset = 0;
    quint64 length = 0;
};

// Where the frames of a box file lie, and where damage sits between them.
struct FrameScan {
    std::vector<FrameSpan> frames;
    std::vector<DamagedRange> damaged;
    // The first length field points inside the file. When not one frame checks out, the whole file then
    // reads as if written under another key far more likely than as damaged throughout.
    bool firstLengthFits = false;

    bool clean() const { return damaged.empty() && mendedCount() == 0; }
    int mendedCount() const;
    quint64 damagedBytes() const;
    // Only a run of bytes at the end is damaged, as a write cut short by a crash leaves it.
    bool onlyTail(size_t fileSize) const;
};

// Walks the frames of a box file. Damage in one frame never hides the frames after it: past a frame that
// fails, the scan looks for the next offset where a whole frame checks out, first where the failing
// frame's own length points, then byte by byte. A frame whose length field alone is damaged is kept.
// passed, when given, hears each offset before which the scan reads no byte again, so a reader of a large
// file can let go of the pages behind it.
FrameScan scanFrames(const uint8_t* data, size_t size, quint32 keyCrc, const std::function<void(size_t)>& passed = {});
