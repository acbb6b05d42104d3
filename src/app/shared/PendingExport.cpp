#include "PendingExport.h"

#include "archive/ExportTarget.h"
#include "common/Console.h"
#include "common/FileSystemMoves.h"
#include "common/OrviPaths.h"
#include "shell/UIUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {
const Console console(QStringLiteral("PendingExport"));
const QString kFileSystemError = QStringLiteral("File System Error");
} // namespace

QString PendingExport::fileName() const {
    return QFileInfo(m_file).fileName();
}

QString PendingExport::keptName() const {
    return ExportTarget::keptName(m_target);
}

PendingExport::Step PendingExport::plan(const QString& folder, bool replace) {
    m_pendingFolder.clear();
    if (m_file.isEmpty() || !QFileInfo::exists(m_file)) {
        return Step::refused;
    }
    console.info(QStringLiteral("export path: ") + folder);
    m_target = QDir(folder).filePath(fileName());
    m_replace = replace;
    auto checked = QFileInfo(folder).isDir() ? ExportTarget::check(m_target, OrviPaths::main())
                                             : Result<void>::fail(QStringLiteral("%1 is not a folder.").arg(folder));
    if (!checked) {
        UIUtils::showSimpleDialog(kFileSystemError, checked.error());
        return Step::refused;
    }
    if (QFileInfo::exists(m_target) && !replace) {
        m_pendingFolder = folder;
        return Step::ask;
    }
    return Step::deliver;
}

bool PendingExport::deliver() {
    auto delivered = ExportTarget::deliver(m_file, m_target, OrviPaths::main(), m_replace);
    if (!delivered) {
        UIUtils::showSimpleDialog(kFileSystemError, delivered.error());
        return false;
    }
    if (!delivered.value().isEmpty()) {
        console.info(QStringLiteral("kept the replaced file as ") + delivered.value());
    }
    m_file.clear();
    return true;
}

void PendingExport::release(bool removeFile) {
    if (removeFile && !m_file.isEmpty()) {
        FileSystem::deleteFile(m_file).ok();
    }
    m_file.clear();
    m_pendingFolder.clear();
}
