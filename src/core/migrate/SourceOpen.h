#pragma once

#include "ImportProgress.h"
#include "ImportedEntry.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Which reader a file is for, told from its content, and the one place a file becomes a source.
namespace SourceOpen {

// The format names a user may give, in the order detection tries them.
const QStringList& formats();
// The format of bytes, from their content; fails saying which formats there are when none fits.
Result<QString> detect(QByteArrayView bytes);
// Whether a format is opened with a password (asked only then).
bool needsPassword(const QString& format);

struct Secrets {
    QString password;
    QString keyFile;
};
// Reads the file at path as format (detected when empty). Bounded by ImportLimits::kMaxFileBytes before it is read.
// Reports the reading stage: a KeePass document as its entries are read (a database's only once its key is derived
// and its content decrypted), any other file at its start and its end.
Result<ImportedSource> open(const QString& path, QString format, const Secrets& secrets,
                            const ImportProgressSink& progress = {});

} // namespace SourceOpen
