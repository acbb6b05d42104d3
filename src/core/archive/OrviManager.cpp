#include "OrviManager.h"

#include "FileUtils.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "common/Sha256.h"
#include "common/VaultFilters.h"
#include "keys/BiometricUtils.h"
#include "keys/Wallet.h"
#include "settings/PersistenceService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {
const Console console(QStringLiteral("OrviManager"));

const QString kVaultExtension = QStringLiteral(".orvi");
const QString kTempVaultFileName = QStringLiteral("temp_vault.orvi");
const QString kWalletFileName = QStringLiteral("wallet.json");
constexpr qint64 kReadChunk = 64 * 1024;
// A box of 100,000 items is about 25 MB: up to this much is set aside before reading an entry, by its declared size.
constexpr qint64 kMaxUpfrontReserve = qint64(16) << 20;

// An archive holding nothing: just the end-of-central-directory record. libzip deletes the file
// instead of writing this, but an empty folder should still give a readable archive.
const QByteArray kEmptyZip = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString zipErrorText(zip_t* archive) {
    return QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
}

// ---- createArchive -------------------------------------------------------------------------------

struct SourceItem {
    QString relativePath;
    QString absolutePath;
    bool isDirectory = false;
    // Held open by a snapshot: the first `length` bytes of this file are zipped, whatever its name points to by then.
    std::shared_ptr<FileSystem::Fd> held;
    qint64 length = -1;
};

// Symbolic links are left out: following one could pack a file from outside the folder.
QList<SourceItem> listFolder(const QString& directory) {
    const QDir root(directory);
    QList<SourceItem> items;
    QDirIterator it(directory, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Copies that box recovery kept of a damaged file stay on this device: they are not vault content.
        if (it.fileName().contains(QLatin1String(BoxRecovery::kCopyMarker))) {
            continue;
        }
        items.append({root.relativeFilePath(path), path, it.fileInfo().isDir(), nullptr, -1});
    }
    std::sort(items.begin(), items.end(),
              [](const SourceItem& a, const SourceItem& b) { return a.relativePath < b.relativePath; });
    return items;
}

Result<void> addItem(zip_t* archive, const QString& folderName, const SourceItem& item) {
    const QByteArray name = (folderName + QLatin1Char('/') + item.relativePath).toUtf8();
    if (item.isDirectory) {
        // libzip appends the "/" that marks a folder entry.
        if (zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8) < 0) {
            return Result<void>::fail(zipErrorText(archive));
        }
        return Result<void>::success();
    }
    zip_source_t* source = nullptr;
    if (item.held) {
        // libzip reads through a FILE of its own, which it closes; the snapshot keeps its descriptor.
        const int copy = ::fcntl(item.held->get(), F_DUPFD_CLOEXEC, 0);
        FILE* file = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
        if (!file) {
            if (copy >= 0) {
                ::close(copy);
            }
            return FileSystem::failure(QStringLiteral("Could not read"), item.absolutePath, errno);
        }
        source = zip_source_filep(archive, file, 0, zip_int64_t(item.length));
        if (!source) {
            std::fclose(file);
        }
    } else {
        source = zip_source_file(archive, QFile::encodeName(item.absolutePath).constData(), 0, -1);
    }
    if (!source) {
        return Result<void>::fail(zipErrorText(archive));
    }
    const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        return Result<void>::fail(zipErrorText(archive));
    }
    // The box is ciphertext, which deflate cannot shrink but spends a fraction of a second per sync on; the other
    // files are a few hundred bytes, so every entry is stored as it is.
    if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) < 0) {
        return Result<void>::fail(zipErrorText(archive));
    }
    return Result<void>::success();
}

// Writes the archive into tempPath (an empty file that already exists).
Result<void> writeZip(const QString& tempPath, const QString& folderName, const QList<SourceItem>& items,
                      Durability durability) {
    int code = 0;
    // A durable archive fills the private file made for it; a scratch one is made at a name no file has.
    const int flags = durability == Durability::durable ? ZIP_TRUNCATE : ZIP_CREATE | ZIP_EXCL;
    ZipPtr archive(zip_open(QFile::encodeName(tempPath).constData(), flags, &code));
    if (!archive) {
        return Result<void>::fail(zipErrorText(code));
    }
    for (const SourceItem& item : items) {
        if (auto added = addItem(archive.get(), folderName, item); !added) {
            return added;
        }
    }
    if (zip_close(archive.get()) != 0) {
        return Result<void>::fail(zipErrorText(archive.get()));
    }
    archive.release(); // zip_close freed it
    return durability == Durability::durable ? FileSystem::syncFile(tempPath) : Result<void>::success();
}

// Fills the new file beside the archive's path; libzip writes by path, through a file of its own that it renames
// over the one given, so only the empty archive is written through the descriptor.
Result<void> buildArchive(FileSystem::NewFile& temp, const QString& folderName, const QList<SourceItem>& items) {
    if (!items.isEmpty()) {
        temp.close();
        return writeZip(temp.path(), folderName, items, Durability::durable);
    }
    if (!FileSystem::writeAll(temp.fd(), kEmptyZip.constData(), size_t(kEmptyZip.size())) ||
        !FileSystem::syncData(temp.fd())) {
        return FileSystem::failure(QStringLiteral("Could not write"), temp.path(), errno);
    }
    return Result<void>::success();
}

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

// ---- reset ---------------------------------------------------------------------------------------

Result<void> eraseSettings() {
    if (auto* persistence = ServiceRegistry::global().find<PersistenceService>()) {
        return persistence->eraseAll();
    }
    // No service in this process (the command line): the settings are that one file.
    return FileUtils::remove(PersistenceService::storeFilePath(OrviPaths::main()));
}

Result<void> resetSteps() {
    if (auto* filters = ServiceRegistry::global().find<VaultFilters>()) {
        filters->clearFilters();
    }
    for (const QString& secret : {BiometricUtils::passwordEntry, BiometricUtils::seedEntry}) {
        if (auto deleted = BiometricUtils::remove(secret); !deleted) {
            return deleted;
        }
    }
    Globals::wallet.reset();
    // Unlike other deletions this one must not be ignored: a wallet file that survives a reset
    // (for example after too many wrong passwords) would leave the vault in place.
    if (auto deleted = FileUtils::remove(OrviPaths::main() + QLatin1Char('/') + kWalletFileName); !deleted) {
        return deleted;
    }
    if (auto boxes = HiveManager::reset(); !boxes) {
        return boxes;
    }
    return eraseSettings();
}
} // namespace

QString OrviManager::mainPath() {
    return OrviPaths::main();
}

QString OrviManager::hivePath() {
    return OrviPaths::hive();
}

QString OrviManager::tempPath() {
    return OrviPaths::temp();
}

Result<QString> OrviManager::vaultFilename() {
    const auto wallet = Globals::wallet;
    if (!wallet || wallet->address().isEmpty()) {
        return Result<QString>::fail(QStringLiteral("The vault is locked, so its archive has no name."));
    }
    return wallet->address() + kVaultExtension;
}

QString OrviManager::tempVaultFilePath() {
    return tempPath() + QLatin1Char('/') + kTempVaultFileName;
}

Result<QString> OrviManager::exportVaultFilePath() {
    auto name = vaultFilename();
    if (!name) {
        return name;
    }
    return tempPath() + QLatin1Char('/') + name.value();
}

namespace {

// A scratch archive is never renamed over a file: ext4 writes a file renamed over another out at its next commit
// (auto_da_alloc), so the next durable write anywhere (a setting) would wait for the whole archive after all. The
// old archive goes first; libzip writes the new one beside it and renames it to the free name.
Result<void> writeScratchArchive(const QString& folderName, const QList<SourceItem>& items, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        return FileSystem::failure(QStringLiteral("Could not delete"), path, errno);
    }
    if (items.isEmpty()) {
        FileSystem::NewFile file = FileSystem::NewFile::create(path, O_WRONLY | O_EXCL, 0600);
        if (!file.valid() || !FileSystem::writeAll(file.fd(), kEmptyZip.constData(), size_t(kEmptyZip.size()))) {
            return FileSystem::failure(QStringLiteral("Could not write"), path, errno);
        }
        (void)file.keep();
        return Result<void>::success();
    }
    if (auto written = writeZip(path, folderName, items, Durability::scratch); !written) {
        (void)::unlink(name.constData());
        return written;
    }
    // libzip gives a new file the default mode.
    if (::chmod(name.constData(), 0600) != 0) {
        return FileSystem::failure(QStringLiteral("Could not protect"), path, errno);
    }
    return Result<void>::success();
}

Result<QString> writeArchive(const QString& folderName, const QList<SourceItem>& items, const QString& path,
                             Durability durability) {
    if (durability == Durability::scratch) {
        if (auto made = writeScratchArchive(folderName, items, path); !made) {
            console.error(QStringLiteral("createArchive(): ") + made.error());
            return made.failure();
        }
        console.info(QStringLiteral("archived!"));
        return path;
    }
    auto temp = FileSystem::NewFile::besides(path);
    if (!temp) {
        console.error(QStringLiteral("createArchive(): ") + temp.error());
        return temp.failure();
    }
    Result<void> made = buildArchive(temp.value(), folderName, items);
    if (made && !temp.value().renameOver(path)) {
        made = FileSystem::failure(QStringLiteral("Could not replace"), path, errno);
    }
    if (made) {
        made = FileSystem::syncDir(QFileInfo(path).absolutePath());
    }
    if (!made) {
        console.error(QStringLiteral("createArchive(): ") + made.error());
        return made.failure();
    }
    console.info(QStringLiteral("archived!"));
    return path;
}

} // namespace

struct VaultSnapshot {
    QString folderName;
    QList<SourceItem> items;
};

Result<QString> OrviManager::createArchive(const QString& directory, const QString& path, Durability durability) {
    console.info(QStringLiteral("archiving..."));
    const QFileInfo folder(QDir::cleanPath(directory));
    if (!folder.isDir() || folder.fileName().isEmpty()) {
        const QString error = QStringLiteral("There is no folder to archive at ") + directory;
        console.error(QStringLiteral("createArchive(): ") + error);
        return Result<QString>::fail(error);
    }
    return writeArchive(folder.fileName(), listFolder(folder.absoluteFilePath()), path, durability);
}

Result<std::shared_ptr<const VaultSnapshot>> OrviManager::snapshotOpenVault() {
    using R = Result<std::shared_ptr<const VaultSnapshot>>;
    const Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        return R::fail(QStringLiteral("The vault is not open."));
    }
    const QFileInfo folder(QDir::cleanPath(OrviPaths::hive()));
    auto snapshot = std::make_shared<VaultSnapshot>();
    snapshot->folderName = folder.fileName();
    snapshot->items = listFolder(folder.absoluteFilePath());
    for (SourceItem& item : snapshot->items) {
        if (item.isDirectory) {
            continue;
        }
        auto held = std::make_shared<FileSystem::Fd>(FileSystem::open(item.absolutePath, O_RDONLY));
        struct stat status {};
        if (!held->valid() || ::fstat(held->get(), &status) != 0) {
            return FileSystem::failure(QStringLiteral("Could not open"), item.absolutePath, errno);
        }
        item.held = std::move(held);
        item.length = qint64(status.st_size);
    }
    return std::shared_ptr<const VaultSnapshot>(std::move(snapshot));
}

Result<QString> OrviManager::archiveSnapshot(const VaultSnapshot& snapshot, const QString& path,
                                             Durability durability) {
    console.info(QStringLiteral("archiving..."));
    return writeArchive(snapshot.folderName, snapshot.items, path, durability);
}

Result<QByteArray> OrviManager::snapshotFileSha256(const VaultSnapshot& snapshot, const QString& relativePath) {
    for (const SourceItem& item : snapshot.items) {
        if (item.held && item.relativePath == relativePath) {
            return Sha256::descriptorHex(item.held->get(), item.length);
        }
    }
    return Result<QByteArray>::fail(QStringLiteral("The vault holds no file %1.").arg(relativePath));
}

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

Result<void> OrviManager::reset() {
    console.info(QStringLiteral("resetting..."));
    if (auto done = resetSteps(); !done) {
        console.error(QStringLiteral("reset(): ") + done.error());
        return done;
    }
    console.info(QStringLiteral("reset!"));
    return Result<void>::success();
}
