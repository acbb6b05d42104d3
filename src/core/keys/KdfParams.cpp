#include "KdfParams.h"

#include <botan/pwdhash.h>
#include <botan/scrypt.h>

#include <exception>

namespace {
constexpr uint64_t minDklen = 32;
constexpr uint64_t maxDklen = 1024;
constexpr uint64_t maxScryptMemory = uint64_t{1} << 30;
constexpr uint64_t maxPbkdf2Iterations = 10'000'000;
constexpr uint64_t maxScryptParallelism = 16;

bool isPowerOfTwo(uint64_t v) {
    return v >= 2 && (v & (v - 1)) == 0;
}

Result<void> checkScrypt(const KdfParams& k) {
    if (!isPowerOfTwo(k.n) || k.r == 0 || k.p == 0 || k.p > maxScryptParallelism || k.r > maxScryptMemory / 128) {
        return Result<void>::fail(QStringLiteral("The wallet file has invalid scrypt parameters."));
    }
    // scrypt keeps 128 * r * N bytes in memory at once.
    if (k.n > maxScryptMemory / (128 * k.r)) {
        return Result<void>::fail(
            QStringLiteral("The wallet file's scrypt parameters need more than 1 GiB of memory."));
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
    if (kind == Kind::scrypt) {
        return checkScrypt(*this);
    }
    if (c == 0 || c > maxPbkdf2Iterations) {
        return Result<void>::fail(QStringLiteral("The wallet file's PBKDF2 iteration count is out of range."));
    }
    return Result<void>::success();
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
