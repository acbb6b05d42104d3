#pragma once

#include "s3/S3ListedObject.h"

#include <QString>

#include <optional>

enum class S3ContentType { file, directory };

// One entry of a bucket listing as the screens show it: an object or a folder (a common prefix or a marker).
struct S3Content {
    // The last path segment ("b" for the prefix "a/b/").
    QString name;
    // The full object key, or the full prefix of a folder.
    QString path;
    qint64 size = 0;
    S3ContentType type = S3ContentType::file;
    // What the listing reported; absent for prefixes and for the vault object's own handle.
    std::optional<S3ListedObject> object;

    // ".orvi" for "a/b.orvi"; empty when the last segment has no dot after its first character.
    QString fileExtension() const;
    bool isVaultFile() const;
    // How long ago the listed object was written ("5 minutes ago"); empty without a listed object.
    QString updatedTimeAgo() const;

    // The last non-empty segment of a key or prefix.
    static QString lastSegment(const QString& path);
};
