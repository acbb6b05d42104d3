#pragma once

#include "common/Result.h"

#include <QCoroTask>

#include <QString>

#include <functional>
#include <optional>

// The vault archive that goes to a server, for an S3 sync and an IPFS publication alike: the open vault's files at
// one moment, zipped (and the box hashed, when asked) by a worker, since a large vault takes longer than a frame,
// while the vault stays open to the user.
struct UploadArchive {
    QString path;
    // The SHA-256 (hex) of the box file in the archive; empty unless asked for.
    QString boxHash;

    enum class BoxHash { skip, compute };
    // Runs on the worker before anything is zipped, so it must hold values only: a failure stops the archive, and
    // false says there is nothing to upload.
    using Gate = std::function<Result<bool>()>;

    // The archive at path (replaced), or none when the gate said so. Needs the vault's box open.
    static QCoro::Task<Result<std::optional<UploadArchive>>> make(QString path, Gate gate = {},
                                                                  BoxHash boxHash = BoxHash::skip);
};
