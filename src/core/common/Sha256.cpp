#include "Sha256.h"

#include "FileSystem.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <botan/hash.h>
#include <botan/hex.h>

namespace Sha256 {

namespace {

std::unique_ptr<Botan::HashFunction> sha256() {
    return Botan::HashFunction::create_or_throw("SHA-256");
}

QByteArray hexOf(const Botan::secure_vector<uint8_t>& digest) {
    return QByteArray::fromStdString(Botan::hex_encode(digest, false));
}

} // namespace

QByteArray hex(QByteArrayView data) {
    auto hash = sha256();
    hash->update(reinterpret_cast<const uint8_t*>(data.data()), size_t(data.size()));
    return hexOf(hash->final());
}

Result<QByteArray> fileHex(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result<QByteArray>::fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    auto hash = sha256();
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0) {
            return Result<QByteArray>::fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        }
        if (read == 0) {
            break;
        }
        hash->update(reinterpret_cast<const uint8_t*>(block.constData()), size_t(read));
    }
    return hexOf(hash->final());
}

Result<QByteArray> descriptorHex(int fd, qint64 length) {
    auto hash = sha256();
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < length;) {
        const size_t size = size_t(std::min<qint64>(block.size(), length - done));
        if (!FileSystem::readAllAt(fd, block.data(), size, off_t(done))) {
            return FileSystem::failure(QStringLiteral("Could not read"), QStringLiteral("the held file"), errno);
        }
        hash->update(reinterpret_cast<const uint8_t*>(block.constData()), size);
        done += qint64(size);
    }
    return hexOf(hash->final());
}

} // namespace Sha256
