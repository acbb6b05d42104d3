#pragma once

#include "KdfParams.h"
#include "common/Result.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <botan/secmem.h>

#include <array>
#include <cstdint>
#include <vector>

// An unlocked wallet: the vault key and everything needed to write its keystore file again, byte for byte.
// Salt, cipher vector and UUID are fixed when the wallet is made, so writing it twice gives the same file.
class Wallet {
public:
    using Iv = std::array<uint8_t, 16>;

    // Everything a wallet is made of. derivedKey must be kdf applied to password and salt; fromParts trusts it.
    struct Parts {
        Botan::secure_vector<uint8_t> privateKey;
        KdfParams kdf;
        std::vector<uint8_t> salt;
        Botan::secure_vector<uint8_t> password;
        Botan::secure_vector<uint8_t> derivedKey;
        Iv iv{};
        QUuid uuid;
    };

    // A new wallet for a 32-byte secp256k1 private key sealed with the password's UTF-8 bytes: scrypt N 8192 r 8 p 1,
    // and a fresh 32-byte salt, 16-byte vector and version-4 UUID from the system's secure random source.
    static Result<Wallet> create(Botan::secure_vector<uint8_t> privateKey, Botan::secure_vector<uint8_t> password);

    // Checks the shapes (valid key, 16-byte vector, derived key of dklen >= 32 bytes) and computes the address.
    static Result<Wallet> fromParts(Parts parts);

    // The 32-byte vault key (secp256k1 private key). Secret.
    const Botan::secure_vector<uint8_t>& privateKey() const { return m_parts.privateKey; }
    // "0x" + 40 hex digits in EIP-55 checksum case.
    const QString& address() const { return m_address; }
    // First 13 and last 13 characters of the address around "...".
    QString shortAddress() const;
    // The private key as 64 lower-case hex digits, for display and export only. Secret.
    QString privateKeyHex() const;

    const KdfParams& kdfParams() const { return m_parts.kdf; }
    const std::vector<uint8_t>& salt() const { return m_parts.salt; }
    // The password's UTF-8 bytes. Secret.
    const Botan::secure_vector<uint8_t>& password() const { return m_parts.password; }
    // The key derived from the password. Secret.
    const Botan::secure_vector<uint8_t>& derivedKey() const { return m_parts.derivedKey; }
    const Iv& iv() const { return m_parts.iv; }
    const QUuid& uuid() const { return m_parts.uuid; }

    // The keystore version 3 JSON text: no white space, keys in the fixed order. Costs microseconds, as the derived
    // key is kept. Empty only if the crypto library fails.
    QByteArray toKeystoreJson() const;

private:
    Wallet() = default;

    Parts m_parts;
    QString m_address;
};
