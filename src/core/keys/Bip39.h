#pragma once

#include "common/Result.h"

#include <QString>
#include <QStringList>
#include <botan/secmem.h>

#include <cstdint>

// BIP-39 mnemonics over the English word list: generation, validation, entropy and seed.
// Phrases are taken byte for byte: words separated by single blanks, never trimmed or normalised.
class Bip39 {
public:
    static constexpr int wordListSize = 2048;
    static constexpr int vaultWordCount = 24;
    static constexpr int vaultEntropyBytes = 32;

    // The 2048 English words in index order; empty only if the compiled-in list is missing or damaged.
    static const QStringList& wordList();

    // A new 24-word phrase from 256 bits of the operating system's secure random source.
    static Result<QString> generate();

    // The phrase for 16, 20, 24, 28 or 32 bytes of entropy.
    static Result<QString> entropyToMnemonic(const Botan::secure_vector<uint8_t>& entropy);

    // The entropy of a valid phrase: 12, 15, 18, 21 or 24 known words, single blanks, matching checksum.
    static Result<Botan::secure_vector<uint8_t>> mnemonicToEntropy(const QString& phrase);

    static bool validate(const QString& phrase) { return mnemonicToEntropy(phrase).ok(); }

    // The 64-byte seed: PBKDF2-HMAC-SHA512 over the UTF-8 phrase, salt "mnemonic" + passphrase, 2048 rounds.
    // The phrase is not validated here: any text yields a seed, and different spacing yields a different seed.
    static Result<Botan::secure_vector<uint8_t>> mnemonicToSeed(const QString& phrase, const QString& passphrase = {});
};
