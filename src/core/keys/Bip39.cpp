/*
 * Converts between entropy, seed phrases and the 64-byte seed. entropyToMnemonic and
 * mnemonicToEntropy are inverses that read and write the same bit stream, entropy first and
 * checksum after it, in groups of eleven bits. Both rely on one word list that is loaded on first
 * use and only read afterwards; when it could not be loaded it is empty, and both report a
 * failure. mnemonicToSeed uses neither the list nor the checksum, so a caller that needs a valid
 * phrase has to validate it separately.
 */
#include "Bip39.h"

#include "SecureBytes.h"
#include "common/Console.h"

#include <QFile>
#include <QHash>
#include <botan/hash.h>
#include <botan/pwdhash.h>

#include <exception>

namespace {

const Console console(QStringLiteral("Bip39"));

constexpr int bitsPerWord = 11;
constexpr size_t seedBytes = 64;
constexpr size_t seedRounds = 2048;

// The same list in both directions: words maps an index to its word for encoding, indexOf maps a
// word to its index for decoding. The two must agree.
struct WordList {
    QStringList words;
    QHash<QString, int> indexOf;
};

WordList loadWordList() {
    WordList list;
    QFile file(QStringLiteral(":/assets/data/bip39-english.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        console.wtf(QStringLiteral("the BIP-39 word list is missing from the resources"));
        return list;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // Trimming removes a carriage return left by the split at line feeds; the empty piece
        // after a final line feed is skipped.
        const QString word = QString::fromLatin1(line.trimmed());
        if (!word.isEmpty()) {
            // Inserted before the append, while the list size still equals the index this word is
            // about to get.
            list.indexOf.insert(word, static_cast<int>(list.words.size()));
            list.words.append(word);
        }
    }
    // Both sizes are tested because a repeated word would overwrite its hash entry: words could
    // still count 2048 while indexOf held fewer. A list that fails is dropped whole, as shifted
    // indices would encode wrong phrases.
    if (list.words.size() != Bip39::wordListSize || list.indexOf.size() != Bip39::wordListSize) {
        console.wtf(QStringLiteral("the BIP-39 word list has %1 distinct words, not 2048").arg(list.indexOf.size()));
        return {};
    }
    return list;
}

const WordList& words() {
    // The language makes this initialisation run once even when threads race for it. A failed load
    // is kept too, so it is not tried again while the program runs.
    static const WordList list = loadWordList();
    return list;
}

// The checksum is the first entropy/32 bits of SHA-256(entropy): at most 8 bits, so one byte suffices.
uint8_t checksumByte(const Botan::secure_vector<uint8_t>& entropy) {
    auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
    return sha256->process(entropy)[0];
}

bool validEntropySize(size_t size) {
    return size >= 16 && size <= 32 && size % 4 == 0;
}

} // namespace

const QStringList& Bip39::wordList() {
    return words().words;
}

Result<QString> Bip39::generate() {
    auto entropy = SecureBytes::random(vaultEntropyBytes);
    if (!entropy) {
        return Result<QString>(entropy.failure());
    }
    return entropyToMnemonic(entropy.value());
}

Result<QString> Bip39::entropyToMnemonic(const Botan::secure_vector<uint8_t>& entropy) {
    if (!validEntropySize(entropy.size())) {
        return Result<QString>::fail(QStringLiteral("BIP-39 entropy must be 16 to 32 bytes in steps of 4."));
    }
    const QStringList& list = wordList();
    if (list.isEmpty()) {
        return Result<QString>::fail(QStringLiteral("The BIP-39 word list is not available."));
    }
    try {
        Botan::secure_vector<uint8_t> bits(entropy);
        // A whole checksum byte is appended, but the loop reads just its leading bits: 4 for 16
        // bytes of entropy, 8 for 32.
        bits.push_back(checksumByte(entropy));
        // One checksum bit joins every 32 entropy bits: 16 bytes are 128 bits, with checksum 132,
        // which makes 12 words; 32 bytes make 264 bits and 24 words.
        const size_t wordCount = entropy.size() * 8 * 33 / 32 / bitsPerWord;
        QString phrase;
        for (size_t w = 0; w < wordCount; ++w) {
            int index = 0;
            for (size_t b = w * bitsPerWord; b < (w + 1) * bitsPerWord; ++b) {
                // Bits are taken from the most significant end. The second word starts at bit 11,
                // which is byte 1 shifted right by 4. Eleven bits give at most 2047, so the index
                // stays inside the list.
                index = index << 1 | ((bits[b / 8] >> (7 - b % 8)) & 1);
            }
            if (w > 0) {
                phrase += QLatin1Char(' ');
            }
            phrase += list[index];
        }
        return phrase;
    } catch (const std::exception& e) {
        return Result<QString>::fail(QStringLiteral("Could not make the seed phrase: ") + QString::fromUtf8(e.what()));
    }
}

Result<Botan::secure_vector<uint8_t>> Bip39::mnemonicToEntropy(const QString& phrase) {
    using R = Result<Botan::secure_vector<uint8_t>>;
    const WordList& list = words();
    if (list.words.isEmpty()) {
        return R::fail(QStringLiteral("The BIP-39 word list is not available."));
    }
    // Splitting on the single blank alone: a doubled, leading or trailing blank leaves an empty word, which is no
    // word of the list, so such a phrase is invalid.
    const QStringList parts = phrase.split(QLatin1Char(' '));
    const qsizetype count = parts.size();
    if (count < 12 || count > 24 || count % 3 != 0) {
        return R::fail(QStringLiteral("A seed phrase has 12, 15, 18, 21 or 24 words separated by single blanks."));
    }
    const size_t totalBits = static_cast<size_t>(count) * bitsPerWord;
    // The reverse of the sizes above: 12 words are 132 bits, of which 4 are checksum and 128 make
    // 16 bytes of entropy.
    const size_t checksumBits = totalBits / 33;
    const size_t entropyBytes = (totalBits - checksumBits) / 8;
    // The extra byte receives the checksum bits; with fewer than 8 of them its low bits stay zero.
    Botan::secure_vector<uint8_t> bits(entropyBytes + 1, 0);
    for (qsizetype w = 0; w < count; ++w) {
        // The default is -1 because 0 is the index of a real word.
        const int index = list.indexOf.value(parts[w], -1);
        if (index < 0) {
            // The word itself stays out of the message: it is part of a secret.
            return R::fail(
                QStringLiteral("Word %1 of the seed phrase is not in the BIP-39 English word list.").arg(w + 1));
        }
        for (int b = 0; b < bitsPerWord; ++b) {
            const size_t bit = static_cast<size_t>(w) * bitsPerWord + b;
            if ((index >> (bitsPerWord - 1 - b)) & 1) {
                bits[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            }
        }
    }
    Botan::secure_vector<uint8_t> entropy(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(entropyBytes));
    try {
        // Selects the checksum bits at the top of the byte: 4 bits give 0xF0, 8 give 0xFF. The
        // cast drops what the shift moves above the byte.
        const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - checksumBits));
        if ((checksumByte(entropy) & mask) != (bits[entropyBytes] & mask)) {
            return R::fail(QStringLiteral("The seed phrase checksum does not match."));
        }
    } catch (const std::exception& e) {
        return R::fail(QStringLiteral("Could not check the seed phrase: ") + QString::fromUtf8(e.what()));
    }
    return entropy;
}

Result<Botan::secure_vector<uint8_t>> Bip39::mnemonicToSeed(const QString& phrase, const QString& passphrase) {
    using R = Result<Botan::secure_vector<uint8_t>>;
    const Botan::secure_vector<uint8_t> password = SecureBytes::fromUtf8(phrase);
    // Without a passphrase the salt is just "mnemonic". A mistyped passphrase is not detected
    // here; it leads to a different seed.
    Botan::secure_vector<uint8_t> salt = SecureBytes::fromUtf8(QStringLiteral("mnemonic") + passphrase);
    try {
        auto pbkdf2 = Botan::PasswordHashFamily::create_or_throw("PBKDF2(SHA-512)")->from_params(seedRounds);
        Botan::secure_vector<uint8_t> seed(seedBytes);
        pbkdf2->derive_key(seed.data(), seed.size(), reinterpret_cast<const char*>(password.data()), password.size(),
                           salt.data(), salt.size());
        return seed;
    } catch (const std::exception& e) {
        return R::fail(QStringLiteral("Could not derive the seed: ") + QString::fromUtf8(e.what()));
    }
}
