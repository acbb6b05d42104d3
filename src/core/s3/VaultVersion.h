#pragma once

#include <QDateTime>
#include <QString>

// One earlier version of the vault kept in the bucket.
struct VaultVersion {
    // The object key, to hand to S3Service::restoreVersion.
    QString key;
    // UTC: the moment the bucket stored this copy. For a generation the sync set aside before an upload, the vault
    // looked like this up to that moment.
    QDateTime time;
    qint64 bytes = 0;

    bool operator==(const VaultVersion&) const = default;
};
