/*
 * Leads from a seed phrase or hex key to a wallet, and from a wallet to its file. A phrase becomes
 * a seed, then the key at vaultKeyPath, whose hex form is what privateKeyHexToWallet accepts.
 * Writing settles the path, has sealedFile encode and reopen the wallet, and only then replaces
 * the file. The address methods read Globals::wallet, so their answers change with the wallet held
 * there.
 */
#include "WalletService.h"

#include "Bip32.h"
#include "Bip39.h"
#include "Keystore.h"
#include "SecureBytes.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"

#include <QFileInfo>

namespace {
const Console console(QStringLiteral("WalletService"));
constexpr int privateKeyHexDigits = 64;
} // namespace

WalletService* WalletService::to() {
    return ServiceRegistry::global().find<WalletService>();
}

Result<Botan::secure_vector<uint8_t>> WalletService::mnemonicToPrivateKey(const QString& phrase) const {
    auto seed = Bip39::mnemonicToSeed(phrase);
    if (!seed) {
        return seed;
    }
    return Bip32::privateKeyAt(seed.value(), vaultKeyPath);
}

Result<QString> WalletService::mnemonicToPrivateKeyHex(const QString& phrase) const {
    auto key = mnemonicToPrivateKey(phrase);
    if (!key) {
        return Result<QString>(key.failure());
    }
    return SecureBytes::toHex(key.value());
}

Result<std::shared_ptr<const Wallet>> WalletService::privateKeyHexToWallet(const QString& privateKeyHex,
                                                                           const QString& password) const {
    using R = Result<std::shared_ptr<const Wallet>>;
    // The length is tested separately because fromHex takes any even number of digits, even none.
    // A "0x" prefix makes 66 characters and fails here; the key's numeric range is left to
    // Wallet::create.
    auto key = privateKeyHex.size() == privateKeyHexDigits ? SecureBytes::fromHex(privateKeyHex) : std::nullopt;
    if (!key) {
        return R::fail(QStringLiteral("A private key is 64 hexadecimal digits."));
    }
    // Runs the scrypt derivation within this call, so the calling thread waits for it.
    auto wallet = Wallet::create(std::move(*key), SecureBytes::fromUtf8(password));
    if (!wallet) {
        return R(wallet.failure());
    }
    return std::make_shared<const Wallet>(std::move(wallet).value());
}

QString WalletService::filePath() const {
    // Without this guard an uninitialised main directory would put the wallet at the file system's root.
    if (OrviPaths::main().isEmpty()) {
        return {};
    }
    return OrviPaths::main() + QLatin1Char('/') + fileName;
}

bool WalletService::fileExists() const {
    const QString path = filePath();
    // Without a main directory the answer is false, the same as for a missing file.
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString WalletService::address() const {
    return Globals::wallet ? Globals::wallet->address() : QString();
}

QString WalletService::shortAddress() const {
    return Globals::wallet ? Globals::wallet->shortAddress() : QString();
}

Result<QByteArray> WalletService::sealedFile(const Wallet& wallet) const {
    QByteArray json = wallet.toKeystoreJson();
    // Derives the key anew from the password instead of using the wallet's kept derivedKey, so a
    // kept key that does not belong to the password is caught as well.
    auto reopened = Keystore::read(json, wallet.password());
    // The order matters: value() may be used only once reopened is known to have succeeded. Empty
    // JSON from a failed encoding also ends here.
    if (!reopened || !SecureBytes::equal(reopened.value().privateKey(), wallet.privateKey())) {
        console.error(QStringLiteral("refusing to write a wallet file that does not open again"));
        return Result<QByteArray>::fail(QStringLiteral("The wallet file could not be verified; the old file is kept."));
    }
    return json;
}

Result<void> WalletService::writeWallet(const Wallet& wallet) const {
    const QString path = filePath();
    if (path.isEmpty()) {
        return Result<void>::fail(QStringLiteral("The application's directories are not set up."));
    }
    // Comes before anything touches the disk, so a failure returns with the old file as it was.
    auto json = sealedFile(wallet);
    if (!json) {
        return json.failure();
    }
    return FileSystem::writeFileAtomically(path, json.value(), 0600);
}
