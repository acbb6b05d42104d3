/*
 * Puts a finished export file at the place the user named without harming the vault or losing a
 * file already there. deliver runs check itself, then copies an existing target aside and only
 * then moves the source over it. check writes nothing, so it can also be called on its own
 * beforehand.
 */
#include "ExportTarget.h"

#include "common/FileSystem.h"
#include "common/FileSystemMoves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

Result<void> ExportTarget::check(const QString& target, const QString& vaultFolder) {
    const QFileInfo info(target);
    if (FileSystem::isInside(target, vaultFolder)) {
        return Result<void>::fail(QStringLiteral("%1 lies inside the vault's folder %2, where the export could "
                                                 "destroy the vault. Choose a place outside it.")
                                      .arg(target, vaultFolder));
    }
    if (info.isDir()) {
        return Result<void>::fail(QStringLiteral("%1 is a folder; name the file to write.").arg(target));
    }
    // Resolved through links: keeping a copy of a FIFO or a device would block or never end.
    struct stat st {};
    // stat fails for a target that does not exist yet, and that passes: a new file is the normal
    // case. A link is judged by what it points to, so a link to a regular file passes too.
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return Result<void>::fail(QStringLiteral("%1 is not a regular file (a FIFO, a device or a link to one); "
                                                 "nothing was written. Name a regular file or a new one.")
                                      .arg(target));
    }
    // The parent folder must already be there; it is not created. A bare file name is resolved
    // against the current folder.
    if (!info.absoluteDir().exists()) {
        return Result<void>::fail(QStringLiteral("%1 is not a folder.").arg(info.absolutePath()));
    }
    return Result<void>::success();
}

// The copy lands beside the target: "a.orvi" becomes "a.orvi.replaced-" followed by the UTC stamp.
QString ExportTarget::keptName(const QString& target) {
    return target + QStringLiteral(".replaced-") + FileSystem::utcStamp();
}

// On success returns the path of the old file's copy, or an empty string when there was nothing to
// replace.
Result<QString> ExportTarget::deliver(const QString& source, const QString& target, const QString& vaultFolder,
                                      bool replace) {
    if (auto checked = check(target, vaultFolder); !checked) {
        return checked.failure();
    }
    QString kept;
    if (QFileInfo::exists(target)) {
        if (!replace) {
            return Result<QString>::fail(QStringLiteral("%1 already exists and is left as it is.").arg(target));
        }
        kept = keptName(target);
        // Durable before the replace: a crash right after it must not leave the old file's copy half written.
        if (auto copied = FileSystem::copyFilePrivately(target, kept); !copied) {
            return Result<QString>::fail(QStringLiteral("Could not keep a copy of %1 as %2; nothing was replaced. %3")
                                             .arg(target, kept, copied.error()));
        }
    }
    if (auto moved = FileSystem::moveFile(source, target); !moved) {
        return moved.failure();
    }
    return kept;
}
