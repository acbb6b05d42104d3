#pragma once

#include "FrameScan.h"
#include "common/Result.h"

#include <QString>

#include <vector>

// What opening a box found wrong with its file, and what was done about it.
struct BoxRecovery {
    // Between the box file's name and the time in the name of a kept copy: "items.hive.damaged-20261215T230000Z".
    static constexpr const char* kCopyMarker = ".damaged-";

    // Byte ranges of the file as it was found in which no frame could be read.
    std::vector<DamagedRange> damaged;
    // Frames kept whole after their damaged length field was mended.
    int mendedFrames = 0;
    // The file as it was found, kept beside the box before anything changed; empty when the file was left alone.
    QString keptCopy;

    bool found() const { return !damaged.empty() || mendedFrames > 0; }
    // Some bytes held no readable item: items may be missing.
    bool mayHaveLostItems() const { return !damaged.empty(); }
    // A sentence or two for the user, naming the box file.
    QString message(const QString& filePath) const;

    // "12 bytes at offset 40", or "30 bytes in 2 places (the first at offset 8)".
    static QString whereDamaged(const std::vector<DamagedRange>& damaged);

    // Whether a file none of whose frames checks out under the key is the box's first write, cut short by a power
    // cut: such a file may be cut, where any other is far more likely another vault's key than damage.
    static bool firstWriteCutShort(const uint8_t* data, size_t size, quint32 keyCrc);
    // Why a scan that is not clean must refuse the open, or success when what it found can be read and reported
    // (crashRecovery on). The file and its frames are as the scan saw them.
    static Result<void> refusal(const FrameScan& scan, const uint8_t* data, size_t size, quint32 keyCrc,
                                bool crashRecovery, const QString& filePath);
    // Keeps the file as found beside the box file (in its folder, directory), durably, before a repair changes it;
    // returns the copy's path.
    static Result<QString> keepCopy(const QString& directory, const QString& boxFilePath, const uint8_t* data,
                                    size_t size);
};
