#pragma once

#include "Wallet.h"
#include "common/Result.h"

#include <QByteArray>
#include <QString>
#include <botan/secmem.h>

// Ethereum keystore version 3 (Web3 Secret Storage) files: AES-128-CTR under a scrypt or PBKDF2 key, Keccak-256 mac.
// Reading never changes the file and reports every problem as a failure, never as an exception.
class Keystore {
public:
    // The JSON text of the wallet: {"crypto":{...},"id":...,"version":3} without white space, keys in fixed order.
    // Empty only if the crypto library fails.
    static QByteArray encode(const Wallet& wallet);

    // Opens keystore JSON with the password's UTF-8 bytes: one key derivation plus microseconds of work.
    static Result<Wallet> read(const QByteArray& json, const Botan::secure_vector<uint8_t>& password);
    static Result<Wallet> read(const QByteArray& json, const QString& password);

    static Result<Wallet> readFile(const QString& path, const QString& password);
};
