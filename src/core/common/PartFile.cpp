#include "common/PartFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>

PartFile::PartFile(QString targetPath, Durability durability)
    : m_targetPath(std::move(targetPath)), m_durability(durability) {}

PartFile::~PartFile() {
    // Before the descriptor goes: whatever the device still buffers belongs to a file that is being removed.
    m_device.close();
}

Result<void> PartFile::open() {
    if (QFileInfo(m_targetPath).fileName().isEmpty()) {
        return Result<void>::fail(QStringLiteral("no file name in %1").arg(m_targetPath));
    }
    // Hidden and unique, so a listing of the folder never mistakes it for a finished download.
    auto created = FileSystem::NewFile::besides(m_targetPath);
    if (!created) {
        const int err = errno;
        return Result<void>::fail(QStringLiteral("cannot create a temporary file beside %1: %2")
                                      .arg(m_targetPath, FileSystem::errnoText(err)));
    }
    m_file.emplace(std::move(created.value()));
    if (!m_device.open(m_file->fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        return Result<void>::fail(
            QStringLiteral("cannot create a temporary file beside %1: %2").arg(m_targetPath, m_device.errorString()));
    }
    return Result<void>::success();
}

Result<void> PartFile::commit() {
    if (!m_file) {
        return Result<void>::fail(QStringLiteral("no download was begun for %1").arg(m_targetPath));
    }
    const QString partPath = m_file->path();
    if (!m_device.flush()) {
        return Result<void>::fail(QStringLiteral("cannot write %1: %2").arg(partPath, m_device.errorString()));
    }
    m_device.close();
    const bool durable = m_durability == Durability::durable;
    if (durable && !FileSystem::syncData(m_file->fd())) {
        return FileSystem::failure(QStringLiteral("cannot sync"), partPath, errno);
    }
    if (m_file->close() != 0) {
        return Result<void>::fail(QStringLiteral("cannot write %1: %2").arg(partPath, FileSystem::errnoText(errno)));
    }
    // ext4 writes a file renamed over another out at its next commit (auto_da_alloc), so the next durable write
    // anywhere would wait for this one after all: a scratch download replaces no file, the old one goes first.
    if (!durable && std::remove(QFile::encodeName(m_targetPath).constData()) != 0 && errno != ENOENT) {
        return FileSystem::failure(QStringLiteral("cannot remove the old download"), m_targetPath, errno);
    }
    if (!m_file->renameOver(m_targetPath)) {
        return FileSystem::failure(QStringLiteral("cannot move the download to"), m_targetPath, errno);
    }
    return durable ? FileSystem::syncDir(QFileInfo(m_targetPath).absolutePath()) : Result<void>::success();
}
