#include "KdfParams.h"

#include <botan/pwdhash.h>
#include <botan/scrypt.h>

#include <exception>

namespace {
constexpr uint64_t minDklen = 32;
constexpr uint64_t maxDklen = 1024;
constexpr uint64_t maxScryptParallelism = 16;
// Limits with room above the costliest settings the common wallets write, so that a file cannot keep the loader
// busy for minutes or take the machine's memory: geth's standard scrypt (N 2^18, r 8, p 1) needs 256 MiB, and both it
// and eth-keyfile's (N 2^18, r 1, p 8) do N * r * p = 2^21 block mixes.
constexpr uint64_t maxScryptMemory = uint64_t{1} << 30;
constexpr uint64_t maxScryptWork = uint64_t{1} << 22;
// PBKDF2 runs its iterations once for every 32 bytes of derived key: 10^7 blocks is 10^7 iterations at dklen 32.
constexpr uint64_t maxPbkdf2Blocks = 10'000'000;
constexpr uint64_t pbkdf2BlockSize = 32;

bool isPowerOfTwo(uint64_t v) {
    return v >= 2 && (v & (v - 1)) == 0;
}

Result<void> checkScrypt(const KdfParams& k) {
    if (!isPowerOfTwo(k.n) || k.r == 0 || k.p == 0 || k.p > maxScryptParallelism || k.r > maxScryptMemory / 128) {
        return Result<void>::fail(QStringLiteral("The wallet file has invalid scrypt parameters."));
    }
    // scrypt holds N blocks of 128 * r bytes and, beside them, p such blocks of its own input. Divisions instead of
    // products, which could overflow; n + p cannot, as n is a power of two below 2^64 and p at most 16.
    if (k.n + k.p > maxScryptMemory / (128 * k.r)) {
        return Result<void>::fail(
            QStringLiteral("The wallet file's scrypt parameters need more than 1 GiB of memory."));
    }
    if (k.n > maxScryptWork / (k.r * k.p)) {
        return Result<void>::fail(QStringLiteral("The wallet file's scrypt parameters need too much work: N * r * p is "
                                                 "above %1.")
                                      .arg(maxScryptWork));
    }
    return Result<void>::success();
}

Result<void> checkPbkdf2(const KdfParams& k) {
    if (k.c == 0) {
        return Result<void>::fail(QStringLiteral("The wallet file's PBKDF2 iteration count is out of range."));
    }
    const uint64_t blocks = (k.dklen + pbkdf2BlockSize - 1) / pbkdf2BlockSize;
    if (k.c > maxPbkdf2Blocks / blocks) {
        return Result<void>::fail(QStringLiteral("The wallet file's PBKDF2 parameters need too much work: iterations "
                                                 "* ceil(dklen / 32) is above %1.")
                                      .arg(maxPbkdf2Blocks));
    }
    return Result<void>::success();
}
} // namespace

QString KdfParams::name() const {
    return kind == Kind::scrypt ? QStringLiteral("scrypt") : QStringLiteral("pbkdf2");
}

Result<void> KdfParams::check() const {
    if (dklen < minDklen || dklen > maxDklen) {
        return Result<void>::fail(QStringLiteral("The wallet file's derived key length must be 32 to 1024 bytes."));
    }
    return kind == Kind::scrypt ? checkScrypt(*this) : checkPbkdf2(*this);
}

Result<Botan::secure_vector<uint8_t>> KdfParams::derive(const Botan::secure_vector<uint8_t>& password,
                                                        const std::vector<uint8_t>& salt) const {
    using R = Result<Botan::secure_vector<uint8_t>>;
    if (auto checked = check(); !checked) {
        return R(checked.failure());
    }
    const char* pw = reinterpret_cast<const char*>(password.data());
    Botan::secure_vector<uint8_t> key(static_cast<size_t>(dklen));
    try {
        if (kind == Kind::scrypt) {
            Botan::scrypt(key.data(), key.size(), pw, password.size(), salt.data(), salt.size(), static_cast<size_t>(n),
                          static_cast<size_t>(r), static_cast<size_t>(p));
        } else {
            auto pbkdf2 = Botan::PasswordHashFamily::create_or_throw("PBKDF2(SHA-256)")->from_params(c);
            pbkdf2->derive_key(key.data(), key.size(), pw, password.size(), salt.data(), salt.size());
        }
    } catch (const std::exception& e) {
        return R::fail(QStringLiteral("Could not derive the wallet key: ") + QString::fromUtf8(e.what()));
    }
    return key;
}
