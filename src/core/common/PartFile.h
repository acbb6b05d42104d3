#pragma once

#include "common/Durability.h"
#include "common/FileSystem.h"
#include "common/Result.h"

#include <QFile>
#include <QString>

#include <optional>

// A download in progress: a hidden new file beside the target (FileSystem::NewFile::besides) that replaces the
// target only on commit. Dropped without commit, it removes itself and the target stays as it was.
class PartFile {
public:
    explicit PartFile(QString targetPath, Durability durability = Durability::durable);
    ~PartFile();

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the new file (mode 0600) in the target's folder, which must exist.
    Result<void> open();
    QIODevice& device() { return m_device; }

    // Flushes and renames over the target; durable, it syncs the data first and the folder after; scratch, it
    // removes the old target first instead.
    Result<void> commit();

private:
    QString m_targetPath;
    Durability m_durability;
    std::optional<FileSystem::NewFile> m_file;
    // Writes through to m_file's descriptor, which stays m_file's to close.
    QFile m_device;
};
