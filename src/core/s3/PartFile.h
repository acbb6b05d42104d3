#pragma once

#include "common/Result.h"

#include <QString>
#include <QTemporaryFile>

// A download in progress: a hidden temporary file beside the target that replaces the target only on commit.
// Dropped without commit, it removes itself and the target stays as it was.
class PartFile {
public:
    explicit PartFile(QString targetPath);

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the temporary file (mode 0600) in the target's folder, which must exist.
    Result<void> open();
    QIODevice& device() { return m_file; }

    // Flushes, fdatasyncs, renames over the target and syncs the folder, so the target is durable.
    Result<void> commit();

private:
    QString m_targetPath;
    QTemporaryFile m_file;
};
