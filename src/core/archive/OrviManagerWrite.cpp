#include "OrviManager.h"

#include "ZipSupport.h"
#include "box/BoxRecovery.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/OrviPaths.h"
#include "common/Sha256.h"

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

// Making vault archives: a folder or a snapshot of the open vault, zipped into a file that appears whole or not at all.

using namespace ZipSupport;

namespace {
const Console console(QStringLiteral("OrviManager"));

// An archive holding nothing: just the end-of-central-directory record. libzip deletes the file
// instead of writing this, but an empty folder should still give a readable archive.
const QByteArray kEmptyZip = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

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
Result<void> buildArchive(FileSystem::Replacement& temp, const QString& folderName, const QList<SourceItem>& items) {
    if (!items.isEmpty()) {
        (void)temp.close();
        return writeZip(temp.path(), folderName, items, Durability::durable);
    }
    if (!FileSystem::writeAll(temp.fd(), kEmptyZip.constData(), size_t(kEmptyZip.size()))) {
        return FileSystem::failure(QStringLiteral("Could not write"), temp.path(), errno);
    }
    return temp.sync();
}

} // namespace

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
    auto temp = FileSystem::Replacement::begin(path, 0600);
    if (!temp) {
        console.error(QStringLiteral("createArchive(): ") + temp.error());
        return temp.failure();
    }
    Result<void> made = buildArchive(temp.value(), folderName, items);
    if (made) {
        auto placed = temp.value().place();
        if (!placed) {
            made = placed.failure();
        } else if (!placed.value().folderSynced) {
            made = placed.value().folderSynced.failure();
        }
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
