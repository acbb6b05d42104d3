#pragma once

#include "common/Durability.h"

#include "common/Result.h"

#include <QString>
#include <QTemporaryFile>

// A download in progress: a hidden temporary file beside the target that replaces the target only on commit.
// Dropped without commit, it removes itself and the target stays as it was.
class PartFile {
public:
    explicit PartFile(QString targetPath, Durability durability = Durability::durable);

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the temporary file (mode 0600) in the target's folder, which must exist.
    Result<void> open();
    QIODevice& device() { return m_file; }

    // Flushes and renames over the target; durable, it syncs the data first and the folder after; scratch, it
    // removes the old target first instead.
    Result<void> commit();

private:
    QString m_targetPath;
    Durability m_durability;
    QTemporaryFile m_file;
};
