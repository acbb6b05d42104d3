#include "BoxRecovery.h"

#include "Box.h"
#include "BoxFrame.h"
#include "common/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

QString byteCount(quint64 bytes) {
    return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

// The first write to a box, cut short by a power cut after the file had grown: what never reached the disk reads as
// zeros, from somewhere inside the first frame to the end of the file, and each checksum byte that did reach it is
// the frame's own under this key. Under another key that happens about once in four billion files, so cutting such
// a file loses no frame ever written whole.
bool BoxRecovery::firstWriteCutShort(const uint8_t* data, size_t size, quint32 keyCrc) {
    const size_t length = BoxFrame::readLength(data);
    size_t zerosFrom = size;
    while (zerosFrom > 0 && data[zerosFrom - 1] == 0) {
        --zerosFrom;
    }
    if (zerosFrom >= length) {
        return false; // the first frame reached the disk whole and still does not check out
    }
    const size_t checksumAt = length - BoxFrame::kChecksumSize;
    uint8_t checksum[BoxFrame::kChecksumSize];
    BoxFrame::writeLe32(checksum, BoxFrame::crc(keyCrc, data, checksumAt));
    for (size_t at = checksumAt; at < zerosFrom; ++at) {
        if (data[at] != checksum[at - checksumAt]) {
            return false;
        }
    }
    return true;
}

Result<void> BoxRecovery::refusal(const FrameScan& scan, const uint8_t* data, size_t size, quint32 keyCrc,
                                  bool crashRecovery, const QString& filePath) {
    // Not one whole frame under this key, while the first frame's length fits: another key far more often
    // than damage; cutting would erase the entire box, so that is never done, even with recovery on.
    if (scan.frames.empty() && scan.firstLengthFits && !firstWriteCutShort(data, size, keyCrc)) {
        return Result<void>::fail(Box::wrongKeyMessage());
    }
    if (!crashRecovery) {
        const QString what = scan.damaged.empty()
                                 ? QStringLiteral("%1 frame length(s) are damaged").arg(scan.mendedCount())
                                 : whereDamaged(scan.damaged) + QStringLiteral(" hold no readable item");
        return Result<void>::fail(
            QStringLiteral("Wrong checksum in hive file %1: %2. Box may be corrupted.").arg(filePath, what));
    }
    return Result<void>::success();
}

Result<QString> BoxRecovery::keepCopy(const QString& directory, const QString& boxFilePath, const uint8_t* data,
                                      size_t size) {
    const QString base = boxFilePath + QLatin1String(kCopyMarker) + FileSystem::utcStamp();
    const QString what = QStringLiteral("Could not keep a copy of the damaged box in");
    for (int n = 1; n < 1000; ++n) {
        const QString path = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        FileSystem::NewFile copy = FileSystem::NewFile::create(path, O_EXCL | O_WRONLY, 0600);
        if (!copy.valid() && errno == EEXIST) {
            continue;
        }
        if (!copy.valid()) {
            return FileSystem::failure(what, path, errno);
        }
        if (!FileSystem::writeAll(copy.fd(), data, size) || !FileSystem::syncData(copy.fd())) {
            return FileSystem::failure(what, path, errno);
        }
        copy.keep();
        if (auto synced = FileSystem::syncDir(directory); !synced) {
            return synced.failure();
        }
        return path;
    }
    return Result<QString>::fail(QStringLiteral("Could not find a free name for a copy of the damaged box ") + base);
}

QString BoxRecovery::whereDamaged(const std::vector<DamagedRange>& damaged) {
    quint64 total = 0;
    for (const DamagedRange& range : damaged) {
        total += range.length;
    }
    if (damaged.size() == 1) {
        return QStringLiteral("%1 at offset %2").arg(byteCount(total)).arg(damaged.front().offset);
    }
    return QStringLiteral("%1 in %2 places (the first at offset %3)")
        .arg(byteCount(total))
        .arg(damaged.size())
        .arg(damaged.front().offset);
}

QString BoxRecovery::message(const QString& filePath) const {
    const QString mended =
        mendedFrames == 1
            ? QStringLiteral("1 item whose frame length was damaged was read whole.")
            : QStringLiteral("%1 items whose frame lengths were damaged were read whole.").arg(mendedFrames);
    QString text;
    if (mayHaveLostItems()) {
        text = keptCopy.isEmpty()
                   ? QStringLiteral("The box file %1 is damaged: %2 hold no readable item, so items may be missing.")
                         .arg(filePath, whereDamaged(damaged))
                   : QStringLiteral("The box file %1 was damaged: %2 held no readable item, and any item stored there "
                                    "is missing from the vault now.")
                         .arg(filePath, whereDamaged(damaged));
    } else {
        text = QStringLiteral("The box file %1 %2 damaged, but no item was lost.")
                   .arg(filePath, keptCopy.isEmpty() ? QStringLiteral("is") : QStringLiteral("was"));
    }
    if (mendedFrames > 0) {
        text += QLatin1Char(' ') + mended;
    }
    if (keptCopy.isEmpty()) {
        text += QStringLiteral(" The file was left as it is; opening the vault to change it repairs the file and "
                               "keeps a copy of it as found.");
    } else {
        text += QStringLiteral(" The file as it was found is kept in %1.").arg(keptCopy);
    }
    return text;
}

Result<void> Box::repair(const uint8_t* data, size_t size, const FrameScan& scan) {
    auto copy = BoxRecovery::keepCopy(m_directory, filePath(), data, size);
    if (!copy) {
        return copy.failure();
    }
    m_recovery.keptCopy = copy.value();
    if (scan.onlyTail(size)) {
        // A write cut short by a crash: the frames before it stay where they are.
        const quint64 cut = scan.damaged.front().offset;
        if (::ftruncate(m_file.get(), static_cast<off_t>(cut)) != 0 || !FileSystem::syncData(m_file.get())) {
            return FileSystem::failure(QStringLiteral("Could not recover the box file"), filePath(), errno);
        }
        m_end = cut;
    } else {
        // The frames that check out, one after another with their true lengths, in a new file that replaces this one.
        auto rewritten = prepareCopy(scan.frames);
        if (!rewritten) {
            return rewritten.failure();
        }
        if (auto installed = installFile(rewritten.value()); !installed) {
            return installed;
        }
    }
    m_console.warning(m_recovery.message(filePath()));
    return Result<void>::success();
}
