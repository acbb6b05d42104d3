#pragma once
// An unlocked wallet for tests that need one and not the cost of unlocking it.

#include "keys/Wallet.h"

#include <QUuid>

#include <memory>

// A real wallet (private key 1) without running scrypt: fromParts trusts the derived key it is given.
inline std::shared_ptr<const Wallet> testWallet() {
    Wallet::Parts parts;
    parts.privateKey = Botan::secure_vector<uint8_t>(32, 0);
    parts.privateKey[31] = 1;
    parts.salt = std::vector<uint8_t>(32, 7);
    parts.derivedKey = Botan::secure_vector<uint8_t>(32, 9);
    parts.uuid = QUuid::createUuid();
    auto wallet = Wallet::fromParts(std::move(parts));
    return wallet.ok() ? std::make_shared<const Wallet>(std::move(wallet).value()) : nullptr;
}
