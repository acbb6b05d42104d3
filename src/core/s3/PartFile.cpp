#include "s3/PartFile.h"

#include "common/FileSystem.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>

PartFile::PartFile(QString targetPath, Durability durability)
    : m_targetPath(std::move(targetPath)), m_durability(durability) {
    const QFileInfo target(m_targetPath);
    // Hidden and unique, so a listing of the folder never mistakes it for a finished download.
    m_file.setFileTemplate(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".part-XXXXXX"));
    m_file.setAutoRemove(true);
}

Result<void> PartFile::open() {
    if (QFileInfo(m_targetPath).fileName().isEmpty()) {
        return Result<void>::fail(QStringLiteral("no file name in %1").arg(m_targetPath));
    }
    if (!m_file.open()) {
        return Result<void>::fail(
            QStringLiteral("cannot create a temporary file beside %1: %2").arg(m_targetPath, m_file.errorString()));
    }
    return Result<void>::success();
}

Result<void> PartFile::commit() {
    if (!m_file.flush()) {
        return Result<void>::fail(QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
    }
    const bool durable = m_durability == Durability::durable;
    if (durable && !FileSystem::syncData(m_file.handle())) {
        return FileSystem::failure(QStringLiteral("cannot sync"), m_file.fileName(), errno);
    }
    // rename(2) replaces an existing target in one step; QFile::rename would refuse to.
    const QByteArray from = QFile::encodeName(m_file.fileName());
    const QByteArray to = QFile::encodeName(m_targetPath);
    // ext4 writes a file renamed over another out at its next commit (auto_da_alloc), so the next durable write
    // anywhere would wait for this one after all: a scratch download replaces no file, the old one goes first.
    if (!durable && std::remove(to.constData()) != 0 && errno != ENOENT) {
        return FileSystem::failure(QStringLiteral("cannot remove the old download"), m_targetPath, errno);
    }
    if (std::rename(from.constData(), to.constData()) != 0) {
        return FileSystem::failure(QStringLiteral("cannot move the download to"), m_targetPath, errno);
    }
    m_file.setAutoRemove(false);
    m_file.close();
    return durable ? FileSystem::syncDir(QFileInfo(m_targetPath).absolutePath()) : Result<void>::success();
}
