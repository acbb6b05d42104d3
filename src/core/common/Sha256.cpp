#include "Sha256.h"

#include <QFile>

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

} // namespace Sha256
