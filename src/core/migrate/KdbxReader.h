#pragma once

#include "common/Result.h"

#include <botan/secmem.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

#include <functional>

// A KeePass database opened with its credentials: the inner XML document and a decoder for its protected values.
struct KdbxCredentials {
    Botan::secure_vector<char> password;
    bool hasPassword = true;
    QString keyFilePath;
};

struct KdbxDocument {
    QByteArray xml; // the inner KeePass XML, gzip already inflated (bounded)
    // Decodes the next Protected="True" value (base64 text as it stands in the XML), in document order.
    std::function<Result<Botan::secure_vector<char>>(QByteArrayView base64)> unprotect;
    int version = 4;            // 3 for KDBX 3.1, 4 for KDBX 4.x
    QByteArrayList attachments; // KDBX 4 inner-header binaries (the other side only counts them)
};

namespace KdbxReader {

// What a database may cost before anything is derived or decrypted: a hostile file is refused on these alone.
inline constexpr qint64 maxFileBytes = 256LL * 1024 * 1024;
inline constexpr qint64 maxXmlBytes = 512LL * 1024 * 1024;
inline constexpr qint64 maxKeyFileBytes = 16LL * 1024 * 1024;
inline constexpr quint64 maxArgon2MemoryBytes = 1024ULL * 1024 * 1024;
// Memory times passes: 1 GiB for 4 passes, or 64 MiB for 64, is a few seconds here; beyond that a file is refused.
inline constexpr quint64 maxArgon2MemoryPasses = 4096ULL * 1024 * 1024;
inline constexpr quint64 maxArgon2Iterations = 1000;
inline constexpr quint32 maxArgon2Parallelism = 64;
inline constexpr quint64 maxAesKdfRounds = 300'000'000;

inline const QString wrongCredentials = QStringLiteral("The password or key file is wrong");

Result<KdbxDocument> open(const QString& path, const KdbxCredentials& credentials);

// The key a key file contributes to the composite key (exposed for the tests of the key file forms).
Result<Botan::secure_vector<uint8_t>> keyFileKey(const QByteArray& contents);

} // namespace KdbxReader
