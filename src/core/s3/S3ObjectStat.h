#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

// What the server reports about one stored object, without its content.
struct S3ObjectStat {
    QString key;
    qint64 size = 0;
    // Without the surrounding quotes.
    QString etag;
    QDateTime lastModified;
    QString contentType;
    // User metadata: the x-amz-meta-* headers, names lower-cased and without the prefix ("client").
    QMap<QString, QString> metadata;
};
