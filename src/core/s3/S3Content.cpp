/*
 * Derives what the screens show from an entry's path and listed object, without any request.
 */
#include "S3Content.h"

#include "common/RelativeTime.h"

QString S3Content::lastSegment(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    // For "a/b/" end is 3 and slash is 1, so one character from index 2 is taken: "b". Without a
    // slash, slash is -1 and the segment starts at 0.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

QString S3Content::fileExtension() const {
    const QString segment = lastSegment(path);
    // A leading dot names a hidden file (".bashrc"), not an extension.
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : segment.mid(dot);
}

bool S3Content::isVaultFile() const {
    return fileExtension() == QLatin1String(".orvi");
}

QString S3Content::updatedTimeAgo() const {
    return object ? RelativeTime::ago(object->lastModified) : QString();
}
