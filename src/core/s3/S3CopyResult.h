#pragma once

#include <QDateTime>
#include <QString>

// The new object that a server-side copy made.
struct S3CopyResult {
    // Without the surrounding quotes.
    QString etag;
    QDateTime lastModified;
};
