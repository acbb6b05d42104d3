/*
 * Tidies up after interrupted commands while holding the box's exclusive lock. beforeChanges first
 * lets VaultSwap finish a pending replacement, then removes abandoned scratch folders, older
 * restore copies and half-written settings, and finally sets leftover wallet and box files aside.
 * That order matters: the last step moves staged files, which a pending journal still needs.
 * Scratch folders are guarded separately, by the shared lock from holdScratch that sweepScratch
 * tests for. What was done is gathered as lines of text, which are both logged and returned.
 */
#include "VaultUpkeep.h"

#include "VaultSwap.h"
#include "box/BoxFileLock.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/FileSystemMoves.h"
#include "common/OrviPaths.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>

namespace {

const Console console(QStringLiteral("VaultUpkeep"));

bool settled(const QFileInfo& file) {
    // A modification time in the future gives a negative age, so such a file is not taken for an
    // old one.
    return file.lastModified().secsTo(QDateTime::currentDateTime()) >= VaultUpkeep::kSettleSeconds;
}

QFileInfoList entries(const QString& folder, const QString& pattern, QDir::Filters filters) {
    // Hidden is needed because the temporary and staged files looked for here begin with a dot.
    return QDir(folder).entryInfoList({pattern}, filters | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                      QDir::Name);
}

// A scratch folder nobody holds (VaultUpkeep::holdScratch), removed whole.
void sweepScratch(QStringList& report) {
    int removed = 0;
    for (const QString& pattern : {QStringLiteral("restore-*"), QStringLiteral("import-*"), QStringLiteral("sync-*")}) {
        for (const QFileInfo& folder : entries(OrviPaths::temp(), pattern, QDir::Dirs)) {
            // A link to a folder also passes the Dirs filter. It is skipped, and O_NOFOLLOW below
            // refuses one put there since the listing, so the removal stays within the temp
            // folder.
            if (folder.isSymLink()) {
                continue;
            }
            const FileSystem::Fd fd = FileSystem::open(folder.absoluteFilePath(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            // The exclusive lock cannot be had while a process holds the shared one from
            // holdScratch, and LOCK_NB makes this skip the folder rather than wait. The descriptor
            // stays open during the removal.
            if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
                continue;
            }
            if (QDir(folder.absoluteFilePath()).removeRecursively()) {
                ++removed;
            }
        }
    }
    if (removed > 0) {
        report.append(QStringLiteral("removed %1 scratch folder(s) left in %2 by interrupted commands")
                          .arg(removed)
                          .arg(OrviPaths::temp()));
    }
}

void boundRestoreCopies(QStringList& report) {
    const int removed =
        VaultUpkeep::boundBoxCopies(QStringLiteral("items.hive.before-restore-*"), VaultUpkeep::kKeptRestoreCopies);
    if (removed > 0) {
        report.append(QStringLiteral("removed %1 older box copies kept by restore from %2 (the newest %3 stay)")
                          .arg(removed)
                          .arg(OrviPaths::temp())
                          .arg(VaultUpkeep::kKeptRestoreCopies));
    }
}

// Half-written settings files: the settings file itself was never replaced by them, so they hold nothing kept.
void sweepSettingsTemporaries() {
    const QString folder = OrviPaths::main() + QLatin1Char('/') + QLatin1String(PersistenceService::kFolderName);
    // The leading dot and the extra suffix keep the settings file itself from matching.
    const QString pattern = QStringLiteral(".") + QLatin1String(PersistenceService::kFileName) + QStringLiteral(".*");
    for (const QFileInfo& file : entries(folder, pattern, QDir::Files)) {
        if (settled(file)) {
            (void)FileSystem::deleteFile(file.absoluteFilePath());
        }
    }
}

// Temporary and staged wallet files may hold a sealed key found nowhere else, and a staged box an imported vault:
// moved aside, never deleted. Staged files are only written under the box's lock, so they are never in use here.
void moveAsideKeys(QStringList& report) {
    QFileInfoList found;
    for (const QFileInfo& file : entries(
             OrviPaths::main(), QStringLiteral(".") + WalletService::fileName + QStringLiteral(".*"), QDir::Files)) {
        // Staged files are taken at any age, while other temporary wallet files must have settled
        // first, as a young one may still be being written.
        if (file.fileName().contains(VaultSwap::kStagedInfix) || settled(file)) {
            found.append(file);
        }
    }
    found += entries(OrviPaths::hive(), QStringLiteral(".items.hive") + VaultSwap::kStagedInfix + QLatin1Char('*'),
                     QDir::Files);
    if (found.isEmpty()) {
        return;
    }
    const QString folder = OrviPaths::main() + QStringLiteral("/leftovers-") + FileSystem::utcStamp();
    // A failure here is only reported: the files stay where they are and beforeChanges still
    // succeeds.
    if (auto made = FileSystem::makePrivateDir(folder); !made) {
        report.append(made.error());
        return;
    }
    for (const QFileInfo& file : found) {
        auto moved = FileSystem::moveFile(file.absoluteFilePath(), folder + QLatin1Char('/') + file.fileName());
        report.append(moved ? QStringLiteral("moved %1, left by an interrupted command, to %2")
                                  .arg(file.absoluteFilePath(), moved.value())
                            : moved.error());
    }
}

} // namespace

Result<QStringList> VaultUpkeep::beforeChanges() {
    using R = Result<QStringList>;
    const QString boxFile = OrviPaths::hive() + QStringLiteral("/items.hive");
    // Held until the method returns, so the lock covers every step below.
    auto held = BoxFileLock::openLocked(boxFile, O_RDONLY, BoxFileLock::Mode::exclusive,
                                        QString::fromLatin1(HiveManager::kItemsBox));
    if (!held) {
        // Without the lock the upkeep is skipped quietly, except when a replacement is pending:
        // then the caller gets an error, because the pair on disk may be half swapped.
        if (VaultSwap::interrupted()) {
            return R::fail(held.error() + QStringLiteral(" An interrupted import is finished once it is free."));
        }
        return QStringList();
    }
    QStringList report;
    auto finished = VaultSwap::finishInterrupted();
    if (!finished) {
        return finished.failure();
    }
    if (!finished.value().isEmpty()) {
        report.append(finished.value());
    }
    sweepScratch(report);
    boundRestoreCopies(report);
    sweepSettingsTemporaries();
    moveAsideKeys(report);
    for (const QString& line : report) {
        console.warning(line);
    }
    return report;
}

// Keeps the newest copies and returns how many were deleted. The spare is never deleted and counts
// as one of those kept. With keep 3 and copies A, B, C, D from newest to oldest, C being the
// spare, the count starts at 1, A and B raise it to 3, C is passed over and D is deleted, so the
// result is 1.
int VaultUpkeep::boundBoxCopies(const QString& pattern, int keep, const QString& spare) {
    const QString spared = spare.isEmpty() ? QString() : QFileInfo(spare).absoluteFilePath();
    const QFileInfoList copies =
        QDir(OrviPaths::temp()).entryInfoList({pattern}, QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    int kept = spared.isEmpty() ? 0 : 1;
    int removed = 0;
    for (const QFileInfo& copy : copies) {
        if (copy.absoluteFilePath() == spared) {
            continue;
        }
        if (kept < keep) {
            ++kept;
        } else if (FileSystem::deleteFile(copy.absoluteFilePath())) {
            ++removed;
        }
    }
    return removed;
}

// The folder is protected only while the returned descriptor stays open, so the caller must keep
// it for as long as it uses the folder. The lock is shared, so several holders do not block one
// another. If the folder cannot be opened, the descriptor comes back invalid.
FileSystem::Fd VaultUpkeep::holdScratch(const QString& folder) {
    FileSystem::Fd fd = FileSystem::open(folder, O_RDONLY | O_DIRECTORY);
    if (fd.valid()) {
        (void)::flock(fd.get(), LOCK_SH);
    }
    return fd;
}
