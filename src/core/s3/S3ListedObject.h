#pragma once

#include <QDateTime>
#include <QString>

// One object of a listing.
struct S3ListedObject {
    QString key;
    qint64 size = 0;
    QDateTime lastModified;
    // Without the surrounding quotes.
    QString etag;
};
