#pragma once

#include "common/Result.h"

#include <QString>
#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>

// Ethereum account addresses: "0x" + 40 hex digits in EIP-55 mixed-case checksum form, and their short form.
class EthAddress {
public:
    static constexpr size_t addressBytes = 20;

    // The last 20 bytes of Keccak-256 over the 64-byte uncompressed public key (without its 04 prefix).
    static Result<QString> fromPrivateKey(const Botan::secure_vector<uint8_t>& privateKey);

    // EIP-55 form of 20 address bytes.
    static QString checksummed(const uint8_t* address20);

    // EIP-55 form of "0x" + 40 hex digits in any case.
    static Result<QString> toChecksumAddress(const QString& hexAddress);

    // The first 13 characters, "...", the last 13; empty stays empty, and an address too short to shorten is kept.
    static QString shortAddress(const QString& address);
};
