#pragma once

#include "migrate/KdbxBytes.h"
#include "migrate/KdbxReader.h"

#include <QByteArray>

#include <vector>

// The key side of a KeePass database: the credentials' composite key, the key derivation its header names, checked
// against the bounds before any work, and the derivation itself.
namespace kdbx {

// How the composite key becomes the transformed key, checked against the bounds before anything is derived.
struct Kdf {
    enum class Kind { aes, argon2d, argon2id } kind = Kind::aes;
    std::vector<uint8_t> seed; // AES-KDF seed or Argon2 salt
    quint64 rounds = 0;        // AES-KDF rounds or Argon2 passes
    quint64 memoryBytes = 0;
    quint32 parallelism = 1;
    std::vector<uint8_t> secret;
    std::vector<uint8_t> associated;
};

// The derivation a KDBX 4 variant dictionary names, bounded; fails on damage or on a cost past the bounds.
Result<Kdf> kdfFromDictionary(const uint8_t* data, size_t size);
Result<void> checkKdfBounds(const Kdf& kdf);
Bytes transformKey(const Kdf& kdf, const Bytes& composite);
bool isHex(QByteArrayView text);
// The key inside a KeePass XML key file, or nullopt when the file is not one (it is then hashed whole).
std::optional<Result<Bytes>> xmlKeyFileKey(const QByteArray& contents);
Result<Bytes> compositeKey(const KdbxCredentials& credentials);

} // namespace kdbx
