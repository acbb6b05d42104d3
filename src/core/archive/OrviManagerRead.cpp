#include "OrviManager.h"

#include "ZipSupport.h"
#include "common/Console.h"
#include "common/FileSystem.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

// Reading vault archives, which may come from anyone: every bound is checked before the bytes it guards are inflated.

using namespace ZipSupport;

namespace {
const Console console(QStringLiteral("OrviManager"));

// A box of 100,000 items is about 25 MB: up to this much is set aside before reading an entry, by its declared size.
constexpr qint64 kMaxUpfrontReserve = qint64(16) << 20;

// ---- readArchive ---------------------------------------------------------------------------------

QString tooLargeText(qint64 maxTotalBytes) {
    return QStringLiteral("The archive holds more than %1 bytes once unpacked and is refused.").arg(maxTotalBytes);
}

// Reads until the end of the entry rather than trusting the declared size, which a crafted archive can fake.
Result<QByteArray> readEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, qint64 budget,
                             qint64 maxTotalBytes) {
    const QString name = QString::fromUtf8(stat.name);
    ZipFilePtr file(zip_fopen_index(archive, index, 0));
    if (!file) {
        return Result<QByteArray>::fail(name + QStringLiteral(": ") + zipErrorText(archive));
    }
    QByteArray content;
    // The declared size only sizes the first allocation, and only up to kMaxUpfrontReserve: a few bytes of crafted
    // archive would otherwise take the whole budget (a gigabyte) at once, for every entry. A larger entry grows as
    // it is read.
    if (stat.valid & ZIP_STAT_SIZE) {
        content.reserve(qsizetype(std::min({stat.size, zip_uint64_t(budget), zip_uint64_t(kMaxUpfrontReserve)})));
    }
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
        if (n < 0) {
            return Result<QByteArray>::fail(name + QStringLiteral(": ") +
                                            QString::fromUtf8(zip_file_strerror(file.get())));
        }
        if (n == 0) {
            // An entry shorter than it declared gives back what was set aside for it, or many such entries add up.
            if (content.capacity() > content.size()) {
                content.squeeze();
            }
            return content;
        }
        if (content.size() + n > budget) {
            return Result<QByteArray>::fail(tooLargeText(maxTotalBytes));
        }
        content.append(chunk.constData(), static_cast<qsizetype>(n));
    }
}

Result<VaultArchive> readEntries(zip_t* archive, qint64 maxTotalBytes) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > OrviManager::kMaxArchiveEntries) {
        return Result<VaultArchive>::fail(QStringLiteral("The archive holds %1 entries, more than the %2 allowed.")
                                              .arg(count)
                                              .arg(OrviManager::kMaxArchiveEntries));
    }
    VaultArchive result;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            return Result<VaultArchive>::fail(zipErrorText(archive));
        }
        VaultArchive::Entry entry;
        entry.name = QString::fromUtf8(stat.name);
        entry.isDirectory = entry.name.endsWith(QLatin1Char('/'));
        if (!entry.isDirectory) {
            auto content = readEntry(archive, index, stat, maxTotalBytes - total, maxTotalBytes);
            if (!content) {
                return content.failure();
            }
            entry.content = std::move(content).value();
            total += entry.content.size();
        }
        result.entries.append(std::move(entry));
    }
    return result;
}

// ---- extractArchive ------------------------------------------------------------------------------

bool isAbsolute(const QString& name) {
    const bool driveLetter = name.size() >= 2 && name.at(0).isLetter() && name.at(1) == QLatin1Char(':');
    return name.startsWith(QLatin1Char('/')) || driveLetter;
}

// Archives we make never hold such names; one that does was crafted to write outside the destination
// ("zip slip"), so the whole archive is refused rather than the entry skipped.
bool isSafeName(const QString& name, bool isDirectory) {
    if (name.isEmpty() || name.contains(QChar(u'\0')) || name.contains(QLatin1Char('\\')) || isAbsolute(name)) {
        return false;
    }
    if (name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        return false;
    }
    if (isDirectory) {
        return true;
    }
    const QString base = name.section(QLatin1Char('/'), -1);
    return !base.isEmpty() && base != QStringLiteral(".") && base != QStringLiteral("..");
}

Result<void> checkNames(const VaultArchive& archive, const QString& fileNamePrefix) {
    if (fileNamePrefix.contains(QLatin1Char('/')) || fileNamePrefix.contains(QLatin1Char('\\')) ||
        fileNamePrefix.contains(QChar(u'\0'))) {
        return Result<void>::fail(
            QStringLiteral("The file name prefix \"%1\" is not a plain name.").arg(fileNamePrefix));
    }
    for (const VaultArchive::Entry& entry : archive.entries) {
        if (!isSafeName(entry.name, entry.isDirectory)) {
            return Result<void>::fail(
                QStringLiteral("The archive holds the unsafe entry name \"%1\" and is refused.").arg(entry.name));
        }
    }
    return Result<void>::success();
}

// A scratch file still appears whole or not at all, written beside its name and renamed to it, only not synced; and
// never renamed over a file (see writeScratchArchive), so an old one goes first.
Result<void> writeScratchFile(const QString& path, const QByteArray& content) {
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        return FileSystem::failure(QStringLiteral("Could not delete"), path, errno);
    }
    auto temp = FileSystem::NewFile::besides(path);
    if (!temp) {
        return temp.failure();
    }
    if (!FileSystem::writeAll(temp.value().fd(), content.constData(), size_t(content.size()))) {
        return FileSystem::failure(QStringLiteral("Could not write"), temp.value().path(), errno);
    }
    if (!temp.value().renameOver(path)) {
        return FileSystem::failure(QStringLiteral("Could not replace"), path, errno);
    }
    return Result<void>::success();
}

Result<void> writeEntries(const VaultArchive& archive, const QString& destination, const QString& fileNamePrefix,
                          Durability durability) {
    for (const VaultArchive::Entry& entry : archive.entries) {
        if (entry.isDirectory) {
            continue;
        }
        const QString target =
            destination + QLatin1Char('/') + fileNamePrefix + entry.name.section(QLatin1Char('/'), -1);
        auto written = durability == Durability::durable ? FileSystem::writeFileAtomically(target, entry.content, 0600)
                                                         : writeScratchFile(target, entry.content);
        if (!written) {
            return written;
        }
    }
    return Result<void>::success();
}

// ---- extractArchiveFile --------------------------------------------------------------------------

// A vault archive holds plain files and folders; a link could make a later step read or write elsewhere.
bool isSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) {
        return false;
    }
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

struct PlannedEntry {
    zip_uint64_t index = 0;
    QString name;
    QString target;
};

// Everything that can be decided from the central directory, before a byte is inflated.
Result<QList<PlannedEntry>> planExtraction(zip_t* archive, const QString& destination, const QString& fileNamePrefix,
                                           qint64 maxTotalBytes) {
    using R = Result<QList<PlannedEntry>>;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > OrviManager::kMaxArchiveEntries) {
        return R::fail(QStringLiteral("The archive holds %1 entries, more than the %2 allowed.")
                           .arg(count)
                           .arg(OrviManager::kMaxArchiveEntries));
    }
    VaultArchive names;
    QList<PlannedEntry> planned;
    zip_uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            return R::fail(zipErrorText(archive));
        }
        VaultArchive::Entry entry;
        entry.name = QString::fromUtf8(stat.name);
        entry.isDirectory = entry.name.endsWith(QLatin1Char('/'));
        if (isSymbolicLink(archive, index)) {
            return R::fail(QStringLiteral("The archive entry \"%1\" is a symbolic link; a vault archive holds none, so "
                                          "the archive is refused.")
                               .arg(entry.name));
        }
        if (!entry.isDirectory) {
            // Compared before it is added: a ZIP64 entry may declare a size near 2^64, which would wrap the sum.
            const zip_uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
            if (size > zip_uint64_t(maxTotalBytes) - declared) {
                return R::fail(tooLargeText(maxTotalBytes));
            }
            declared += size;
            const QString target =
                destination + QLatin1Char('/') + fileNamePrefix + entry.name.section(QLatin1Char('/'), -1);
            // Folders are left aside, so "hive/items.hive" and "old/items.hive" would be one file, and the last one
            // written would pass for the vault unseen.
            const auto same = std::find_if(planned.cbegin(), planned.cend(),
                                           [&target](const PlannedEntry& other) { return other.target == target; });
            if (same != planned.cend()) {
                return R::fail(QStringLiteral("The archive holds both \"%1\" and \"%2\", which would be one file; "
                                              "which one is meant is unclear, so the archive is refused.")
                                   .arg(same->name, entry.name));
            }
            planned.append({index, entry.name, target});
        }
        names.entries.append(std::move(entry));
    }
    if (auto safe = checkNames(names, fileNamePrefix); !safe) {
        return safe.failure();
    }
    return planned;
}

// Streams one entry into a new file beside its target, which replaces the target once durable.
Result<void> streamEntry(zip_t* archive, const PlannedEntry& entry, qint64& budget, qint64 maxTotalBytes) {
    ZipFilePtr file(zip_fopen_index(archive, entry.index, 0));
    if (!file) {
        return Result<void>::fail(entry.name + QStringLiteral(": ") + zipErrorText(archive));
    }
    return FileSystem::replaceAtomically(entry.target, 0600, [&](int out) -> Result<void> {
        QByteArray chunk(kReadChunk, Qt::Uninitialized);
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
            if (n < 0) {
                return Result<void>::fail(entry.name + QStringLiteral(": ") +
                                          QString::fromUtf8(zip_file_strerror(file.get())));
            }
            if (n == 0) {
                return Result<void>::success();
            }
            budget -= n;
            if (budget < 0) {
                return Result<void>::fail(tooLargeText(maxTotalBytes));
            }
            if (!FileSystem::writeAll(out, chunk.constData(), static_cast<size_t>(n))) {
                return FileSystem::failure(QStringLiteral("Could not write"), entry.target, errno);
            }
        }
    });
}

Result<QStringList> extractFile(zip_t* archive, const QString& destination, const QString& fileNamePrefix,
                                qint64 maxTotalBytes) {
    auto plan = planExtraction(archive, destination, fileNamePrefix, maxTotalBytes);
    if (!plan) {
        return plan.failure();
    }
    QStringList written;
    qint64 budget = maxTotalBytes;
    for (const PlannedEntry& entry : plan.value()) {
        if (auto streamed = streamEntry(archive, entry, budget, maxTotalBytes); !streamed) {
            for (const QString& path : written) {
                QFile::remove(path);
            }
            return streamed.failure();
        }
        written.append(entry.target);
    }
    return written;
}

} // namespace

Result<VaultArchive> OrviManager::readArchive(const QString& path, qint64 maxTotalBytes) {
    int code = 0;
    ZipPtr zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    Result<VaultArchive> archive = zip ? readEntries(zip.get(), maxTotalBytes)
                                       : Result<VaultArchive>::fail(zipErrorText(code) + QStringLiteral(": ") + path);
    if (!archive) {
        console.error(QStringLiteral("readArchive(): ") + archive.error());
    }
    return archive;
}

Result<void> OrviManager::extractArchive(const VaultArchive& archive, const QString& destination,
                                         const QString& fileNamePrefix, Durability durability) {
    Result<void> extracted = checkNames(archive, fileNamePrefix);
    if (extracted) {
        extracted = writeEntries(archive, destination, fileNamePrefix, durability);
    }
    if (!extracted) {
        console.error(QStringLiteral("extractArchive(): ") + extracted.error());
    }
    return extracted;
}

Result<QStringList> OrviManager::extractArchiveFile(const QString& path, const QString& destination,
                                                    const QString& fileNamePrefix, qint64 maxTotalBytes) {
    int code = 0;
    ZipPtr zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    Result<QStringList> extracted = zip ? extractFile(zip.get(), destination, fileNamePrefix, maxTotalBytes)
                                        : Result<QStringList>::fail(zipErrorText(code) + QStringLiteral(": ") + path);
    if (!extracted) {
        console.error(QStringLiteral("extractArchiveFile(): ") + extracted.error());
    }
    return extracted;
}
