#pragma once

#include "common/Result.h"

#include <QString>
#include <botan/secmem.h>

#include <cstdint>
#include <vector>

// The key derivation of a wallet file, with its cost parameters: scrypt (files made here) or PBKDF2-HMAC-SHA256.
struct KdfParams {
    enum class Kind { scrypt, pbkdf2 };

    Kind kind = Kind::scrypt;
    uint64_t n = 8192; // scrypt cost, a power of two
    uint64_t r = 8;    // scrypt block size
    uint64_t p = 1;    // scrypt parallelism
    uint64_t c = 0;    // PBKDF2 iterations
    uint64_t dklen = 32;

    // scrypt N 8192, r 8, p 1, 32 bytes: the parameters of every wallet file this vault writes.
    static KdfParams vaultDefault() { return {}; }

    // "scrypt" or "pbkdf2", as the file names them.
    QString name() const;

    // Refuses parameters no wallet file should have, without deriving anything: a derived key shorter than 32 bytes,
    // scrypt parameters that are malformed, more than 16 passes, more than 1 GiB of memory (128 * r * (N + p) bytes)
    // or more than 2^22 for N * r * p, PBKDF2 work beyond 10 million HMAC blocks (iterations * ceil(dklen / 32)).
    // A file could otherwise keep the loader busy for minutes or take the machine's memory.
    Result<void> check() const;

    // dklen bytes derived from the password bytes and salt. Checks the parameters first.
    Result<Botan::secure_vector<uint8_t>> derive(const Botan::secure_vector<uint8_t>& password,
                                                 const std::vector<uint8_t>& salt) const;

    bool operator==(const KdfParams&) const = default;
};
