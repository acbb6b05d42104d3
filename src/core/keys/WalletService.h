#pragma once

#include "Wallet.h"
#include "common/Result.h"

#include <QString>
#include <botan/secmem.h>

#include <cstdint>
#include <memory>

// The vault key's derivation from the seed phrase, wallet creation, the wallet file's place and the loaded wallet's
// address. Created once at start-up and found in the service registry.
class WalletService {
public:
    // The first Ethereum account: the vault key's place below the seed's master key.
    static inline const QString vaultKeyPath = QStringLiteral("m/44'/60'/0'/0/0");
    static inline const QString fileName = QStringLiteral("wallet.json");

    // The registered service, or nullptr before start-up registered it.
    static WalletService* to();

    // The vault key of a seed phrase, taken exactly as typed (no passphrase, no trimming), as 64 lower-case hex digits.
    Result<QString> mnemonicToPrivateKeyHex(const QString& phrase) const;
    // The same key as 32 big-endian bytes (the key's integer value). Secret.
    Result<Botan::secure_vector<uint8_t>> mnemonicToPrivateKey(const QString& phrase) const;

    // A new wallet for 64 hex digits of private key, sealed with the password (scrypt N 8192, fresh salt/iv/uuid).
    Result<std::shared_ptr<const Wallet>> privateKeyHexToWallet(const QString& privateKeyHex,
                                                                const QString& password) const;

    // The wallet file in the main directory; empty while the directories are not set up.
    QString filePath() const;
    bool fileExists() const;

    // Of Globals::wallet; empty when no wallet is loaded.
    QString address() const;
    QString shortAddress() const;

    // Replaces the wallet file with the wallet (mode 0600, atomically). The bytes are first opened again with the
    // wallet's own password and must give back the same key, so a fault can never leave an unopenable file behind;
    // when they do not, the old file stays untouched.
    Result<void> writeWallet(const Wallet& wallet) const;
    // The bytes writeWallet stores, once opened again with the wallet's password and found to give back its key.
    Result<QByteArray> sealedFile(const Wallet& wallet) const;
};
