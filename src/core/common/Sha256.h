#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

// SHA-256 through Botan, which uses the processor's SHA instructions: several times faster than Qt's own hash on
// the megabytes of a vault archive, which every sync and publication hashes.
namespace Sha256 {

// Lower-case hexadecimal digest.
QByteArray hex(QByteArrayView data);
// The file is read in blocks, never whole into memory.
Result<QByteArray> fileHex(const QString& path);
// The first length bytes of the open file, read by position: the descriptor's offset is left alone.
Result<QByteArray> descriptorHex(int fd, qint64 length);

} // namespace Sha256
