/*
 * Builds wallets and checks their parts before handing one out. Creation draws fresh random
 * values, derives a key from password and salt, and passes everything to fromParts, which
 * validates it, computes the address and fills the object. The remaining methods only read that
 * finished state and leave formatting and encoding to other classes.
 */
#include "Wallet.h"

#include "EthAddress.h"
#include "Keystore.h"
#include "Secp256k1.h"
#include "SecureBytes.h"

#include <algorithm>

namespace {
constexpr size_t saltBytes = 32;
constexpr size_t uuidBytes = 16;

Result<QUuid> randomUuidV4() {
    auto bytes = SecureBytes::random(uuidBytes);
    if (!bytes) {
        return Result<QUuid>(bytes.failure());
    }
    auto& b = bytes.value();
    // Six of the 128 random bits are overwritten here and in the next line, which leaves 122. The
    // low half of this byte survives: 0xA7 becomes 0x47, and in byte 8 0xFF becomes 0xBF.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(QByteArrayView(b.data(), static_cast<qsizetype>(b.size())));
}
} // namespace

Result<Wallet> Wallet::create(Botan::secure_vector<uint8_t> privateKey, Botan::secure_vector<uint8_t> password) {
    // Tested before the random draws and the costly key derivation, so a bad key fails at once.
    if (!Secp256k1::isValidPrivateKey(privateKey)) {
        return Result<Wallet>::fail(QStringLiteral("The private key is not a valid 32-byte secp256k1 key."));
    }
    auto salt = SecureBytes::random(saltBytes);
    auto iv = SecureBytes::random(std::tuple_size_v<Iv>);
    auto uuid = randomUuidV4();
    if (!salt || !iv || !uuid) {
        return Result<Wallet>::fail(QStringLiteral("The secure random source failed."));
    }
    Parts parts;
    parts.privateKey = std::move(privateKey);
    parts.kdf = KdfParams::vaultDefault();
    parts.salt.assign(salt.value().begin(), salt.value().end());
    parts.password = std::move(password);
    std::copy(iv.value().begin(), iv.value().end(), parts.iv.begin());
    parts.uuid = uuid.value();
    // Reads the password and salt from parts, so both must be in place by now.
    auto derived = parts.kdf.derive(parts.password, parts.salt);
    if (!derived) {
        return Result<Wallet>(derived.failure());
    }
    parts.derivedKey = std::move(derived).value();
    return fromParts(std::move(parts));
}

Result<Wallet> Wallet::fromParts(Parts parts) {
    if (auto checked = parts.kdf.check(); !checked) {
        return Result<Wallet>(checked.failure());
    }
    // Follows check(), so dklen itself has already been accepted when the length is compared with
    // it.
    if (parts.derivedKey.size() != parts.kdf.dklen) {
        return Result<Wallet>::fail(QStringLiteral("The derived key does not have the length its parameters give."));
    }
    // QUuid yields a null value for text or bytes it cannot convert, so a caller's failed
    // conversion is stopped here.
    if (parts.uuid.isNull()) {
        return Result<Wallet>::fail(QStringLiteral("A wallet needs a UUID."));
    }
    // Has to read the private key before parts is moved into the wallet below.
    auto address = EthAddress::fromPrivateKey(parts.privateKey);
    if (!address) {
        return Result<Wallet>(address.failure());
    }
    Wallet wallet;
    wallet.m_parts = std::move(parts);
    wallet.m_address = std::move(address).value();
    return wallet;
}

QString Wallet::shortAddress() const {
    return EthAddress::shortAddress(m_address);
}

QString Wallet::privateKeyHex() const {
    return SecureBytes::toHex(m_parts.privateKey);
}

QByteArray Wallet::toKeystoreJson() const {
    return Keystore::encode(*this);
}
