/*
 * Computes SHA-256 digests as hexadecimal text for bytes in memory, an open descriptor or a path.
 * fileHex opens the file, takes its size and leaves the reading to descriptorHex, which feeds the
 * hash block by block. Failures to open or read come back in the Result.
 */
#include "Sha256.h"

#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <botan/hash.h>
#include <botan/hex.h>

namespace Sha256 {

namespace {

// Throws when Botan offers no SHA-256, so callers use the pointer without a null check.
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

Result<QByteArray> descriptorHex(int fd, qint64 length) {
    auto hash = sha256();
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < length;) {
        // The last block is cut to what remains: 2.5 MiB is read as 1, 1 and 0.5 MiB. A length of
        // 0 skips the loop and gives the digest of empty input.
        const size_t size = size_t(std::min<qint64>(block.size(), length - done));
        if (!FileSystem::readAllAt(fd, block.data(), size, off_t(done))) {
            return FileSystem::failure(QStringLiteral("Could not read"), QStringLiteral("the held file"), errno);
        }
        hash->update(reinterpret_cast<const uint8_t*>(block.constData()), size);
        done += qint64(size);
    }
    return hexOf(hash->final());
}

Result<QByteArray> fileHex(const QString& path) {
    const FileSystem::Fd fd = FileSystem::open(path, O_RDONLY);
    struct stat status {};
    // The size comes from the open descriptor, not the path, so it belongs to the file being read
    // even if the path is replaced meanwhile. Bytes appended after this point are not hashed.
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0) {
        return FileSystem::failure(QStringLiteral("cannot read"), path, errno);
    }
    return descriptorHex(fd.get(), qint64(status.st_size));
}

} // namespace Sha256
