/*
 * Turns a password and key file into the composite key, and reads, bounds and runs the key
 * derivation that makes the transformed key of it. kdfFromDictionary parses the parameters, picks
 * the derivation by UUID and passes the result through checkKdfBounds before handing it out;
 * transformKey then relies on those bounds. compositeKey goes through KdbxReader::keyFileKey,
 * which in turn tries xmlKeyFileKey first. The functions share no state: what one works out
 * reaches the next as a Kdf or a Bytes value.
 */
#include "migrate/KdbxKey.h"

#include <botan/argon2.h>
#include <botan/base64.h>
#include <botan/block_cipher.h>
#include <botan/hex.h>

#include <QFile>
#include <QXmlStreamReader>

#include <array>
#include <cctype>
#include <map>
#include <string>

namespace kdbx {

namespace {

// The UUIDs a database names its key derivation by.
constexpr std::array<uint8_t, 16> aesKdfUuid = {0xc9, 0xd9, 0xf3, 0x9a, 0x62, 0x8a, 0x44, 0x60,
                                                0xbf, 0x74, 0x0d, 0x08, 0xc1, 0x8a, 0x4f, 0xea};
constexpr std::array<uint8_t, 16> argon2dUuid = {0xef, 0x63, 0x6d, 0xdf, 0x8c, 0x29, 0x44, 0x4b,
                                                 0x91, 0xf7, 0xa9, 0xa4, 0x03, 0xe3, 0x0a, 0x0c};
constexpr std::array<uint8_t, 16> argon2idUuid = {0x9e, 0x29, 0x8b, 0x19, 0x56, 0xdb, 0x47, 0x73,
                                                  0xb2, 0x3d, 0xfc, 0x3e, 0xc6, 0xf0, 0xa1, 0xe6};

// One entry of a KDBX 4 variant dictionary: only the types the key derivation parameters use are kept.
struct Variant {
    // The type byte as it stood in the file; the parser stores whatever it meets, and the lookups
    // below decide whether type and length fit.
    uint8_t type = 0;
    std::vector<uint8_t> bytes;
};

// After the version come entries of a type byte, a 32-bit key length, the key, a 32-bit value
// length and the value, until a type byte of 0. Running out of bytes before that 0 is damage,
// while bytes after it are not looked at. Lengths are signed, so a negative one is refused before
// it is converted to size_t, where it would become huge.
Result<std::map<std::string, Variant>> readVariantDictionary(const uint8_t* data, size_t size) {
    Cursor in(data, size);
    auto version = in.read<quint16>();
    // Only the high byte has to match: 0x0101 is read like 0x0100, 0x0200 is refused.
    if (!version || (*version & 0xFF00) != 0x0100)
        return Failure{damaged(QStringLiteral("its key derivation parameters have an unknown version"))};
    std::map<std::string, Variant> entries;
    while (true) {
        auto type = in.read<uint8_t>();
        if (!type)
            return Failure{damaged(QStringLiteral("its key derivation parameters are cut short"))};
        if (*type == 0)
            return entries;
        auto keyLength = in.read<qint32>();
        const uint8_t* key = keyLength && *keyLength >= 0 ? in.take(size_t(*keyLength)) : nullptr;
        if (!key)
            return Failure{damaged(QStringLiteral("its key derivation parameters are cut short"))};
        auto valueLength = in.read<qint32>();
        const uint8_t* value = valueLength && *valueLength >= 0 ? in.take(size_t(*valueLength)) : nullptr;
        if (!value)
            return Failure{damaged(QStringLiteral("its key derivation parameters are cut short"))};
        // A key that occurs twice keeps its last value.
        entries[std::string(reinterpret_cast<const char*>(key), size_t(*keyLength))] =
            Variant{*type, std::vector<uint8_t>(value, value + *valueLength)};
    }
}

// Accepts a 32-bit (0x04) or a 64-bit (0x05) unsigned value and widens both to 64 bits. A value of
// another type, or whose length does not fit its type, counts as missing, so the caller reports it
// the same way.
std::optional<quint64> variantUnsigned(const std::map<std::string, Variant>& dict, const std::string& key) {
    auto it = dict.find(key);
    if (it == dict.end())
        return std::nullopt;
    const Variant& v = it->second;
    if ((v.type == 0x04 && v.bytes.size() == 4) || (v.type == 0x05 && v.bytes.size() == 8))
        return littleEndian<quint64>(v.bytes.data(), v.bytes.size());
    return std::nullopt;
}

// The pointer leads into the map, so it is valid only as long as the dictionary lives and is
// unchanged.
const std::vector<uint8_t>* variantBytes(const std::map<std::string, Variant>& dict, const std::string& key) {
    auto it = dict.find(key);
    if (it == dict.end() || it->second.type != 0x42)
        return nullptr;
    return &it->second.bytes;
}

} // namespace

// Both formats pass through here, KDBX 4 from kdfFromDictionary and 3.1 from readHeader. The
// header can be verified only with the transformed key, so these numbers are still unverified when
// the derivation has to run; the bounds are what keeps a file from asking for endless work or
// memory.
Result<void> checkKdfBounds(const Kdf& kdf) {
    const QString tooCostly = QStringLiteral("The KeePass database asks for a key derivation too costly to run (%1)");
    if (kdf.kind == Kdf::Kind::aes) {
        // transformKey uses the seed as an AES-256 key, which has to be 32 bytes.
        if (kdf.seed.size() != 32)
            return Failure{damaged(QStringLiteral("its key derivation seed is not 32 bytes"))};
        if (kdf.rounds > KdbxReader::maxAesKdfRounds)
            return Failure{tooCostly.arg(QStringLiteral("%1 rounds").arg(kdf.rounds))};
        return {};
    }
    if (kdf.seed.size() < 8 || kdf.seed.size() > 1024)
        return Failure{damaged(QStringLiteral("its Argon2 salt has an unusable length"))};
    if (kdf.secret.size() > 1024 || kdf.associated.size() > 1024)
        return Failure{damaged(QStringLiteral("its Argon2 parameters are too long"))};
    if (kdf.parallelism < 1 || kdf.parallelism > KdbxReader::maxArgon2Parallelism)
        return Failure{tooCostly.arg(QStringLiteral("parallelism %1").arg(kdf.parallelism))};
    // Argon2 needs at least 8 KiB for each lane: with a parallelism of 4 that is 32768 bytes.
    if (kdf.rounds < 1 || kdf.memoryBytes < 8 * 1024ULL * kdf.parallelism)
        return Failure{damaged(QStringLiteral("its Argon2 parameters are out of range"))};
    // The memory and pass limits are tested before the product, so it is formed only from values
    // within them. The product bounds the total work: 64 MiB with 10 passes counts as 65536 * 10 =
    // 655360 KiB.
    const quint64 memoryKiB = kdf.memoryBytes / 1024;
    if (kdf.memoryBytes > KdbxReader::maxArgon2MemoryBytes || kdf.rounds > KdbxReader::maxArgon2Iterations ||
        memoryKiB * kdf.rounds > KdbxReader::maxArgon2MemoryPasses / 1024)
        return Failure{
            tooCostly.arg(QStringLiteral("%1 MiB, %2 passes").arg(kdf.memoryBytes / (1024 * 1024)).arg(kdf.rounds))};
    return {};
}

Result<Kdf> kdfFromDictionary(const uint8_t* data, size_t size) {
    auto dict = readVariantDictionary(data, size);
    if (!dict)
        return dict.failure();
    const std::vector<uint8_t>* uuid = variantBytes(dict.value(), "$UUID");
    if (!uuid || uuid->size() != 16)
        return Failure{damaged(QStringLiteral("it names no key derivation"))};
    // A new Kdf has the kind aes, so the AES branch below has only the rounds to set.
    Kdf kdf;
    const auto seed = variantBytes(dict.value(), "S");
    if (!seed)
        return Failure{damaged(QStringLiteral("its key derivation has no salt"))};
    kdf.seed = *seed;
    if (std::equal(uuid->begin(), uuid->end(), aesKdfUuid.begin())) {
        auto rounds = variantUnsigned(dict.value(), "R");
        if (!rounds)
            return Failure{damaged(QStringLiteral("its AES key derivation has no rounds"))};
        kdf.rounds = *rounds;
    } else if (std::equal(uuid->begin(), uuid->end(), argon2dUuid.begin()) ||
               std::equal(uuid->begin(), uuid->end(), argon2idUuid.begin())) {
        kdf.kind =
            std::equal(uuid->begin(), uuid->end(), argon2dUuid.begin()) ? Kdf::Kind::argon2d : Kdf::Kind::argon2id;
        // All four must be there; none is given a default, since a guessed one would derive
        // another key and look like a wrong password.
        auto version = variantUnsigned(dict.value(), "V");
        auto memory = variantUnsigned(dict.value(), "M");
        auto iterations = variantUnsigned(dict.value(), "I");
        auto parallelism = variantUnsigned(dict.value(), "P");
        if (!version || !memory || !iterations || !parallelism)
            return Failure{damaged(QStringLiteral("its Argon2 parameters are incomplete"))};
        // The older 0x10 revision computes other keys; what is in use today is 0x13.
        if (*version != 0x13)
            return Failure{QStringLiteral("This KeePass database uses Argon2 version %1, which is not supported")
                               .arg(*version, 0, 16)};
        kdf.memoryBytes = *memory;
        kdf.rounds = *iterations;
        // Capped rather than cut to 32 bits: 0x100000001 would otherwise turn into 1 and pass the
        // bounds as a harmless value.
        kdf.parallelism = quint32(std::min<quint64>(*parallelism, 0xFFFFFFFFu));
        // The secret and the associated data are optional and stay empty when the dictionary has
        // none.
        if (const auto secret = variantBytes(dict.value(), "K"))
            kdf.secret = *secret;
        if (const auto associated = variantBytes(dict.value(), "A"))
            kdf.associated = *associated;
    } else {
        return Failure{QStringLiteral("This KeePass database uses a key derivation that is not supported")};
    }
    auto bounds = checkKdfBounds(kdf);
    if (!bounds)
        return bounds.failure();
    return kdf;
}

// Expects a Kdf that passed checkKdfBounds and a composite key of 32 bytes, as compositeKey
// returns it. The AES way encrypts the key in place as two independent 16-byte blocks, once a
// round, and hashes the outcome; the Argon2 way hashes the key with the seed as salt.
Bytes transformKey(const Kdf& kdf, const Bytes& composite) {
    Bytes out(32);
    if (kdf.kind == Kdf::Kind::aes) {
        auto aes = Botan::BlockCipher::create_or_throw("AES-256");
        aes->set_key(kdf.seed.data(), kdf.seed.size());
        Bytes block = composite;
        // Both halves of the key go through the cipher together: one call a round keeps AES-NI busy.
        for (quint64 i = 0; i < kdf.rounds; ++i)
            aes->encrypt_n(block.data(), block.data(), 2);
        return hashOf("SHA-256", {{block.data(), block.size()}});
    }
    // Botan numbers the variants 0 for Argon2d and 2 for Argon2id, and takes the memory in KiB
    // where the database gives bytes: 67108864 bytes are passed as 65536.
    const uint8_t mode = kdf.kind == Kdf::Kind::argon2d ? 0 : 2;
    Botan::argon2(out.data(), out.size(), reinterpret_cast<const char*>(composite.data()), composite.size(),
                  kdf.seed.data(), kdf.seed.size(), kdf.secret.data(), kdf.secret.size(), kdf.associated.data(),
                  kdf.associated.size(), mode, kdf.parallelism, size_t(kdf.memoryBytes / 1024), size_t(kdf.rounds));
    return out;
}

// True for an empty text as well, so callers check the length themselves. The cast matters because
// isxdigit is undefined for negative char values.
bool isHex(QByteArrayView text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Has three outcomes: nullopt when the contents are not well-formed XML with a KeyFile root, which
// lets keyFileKey go on to its other forms; a Failure when it is a key file whose key cannot be
// used; or the 32-byte key.
std::optional<Result<Bytes>> xmlKeyFileKey(const QByteArray& contents) {
    QXmlStreamReader xml(contents);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("KeyFile"))
        return std::nullopt;
    QString version;
    QString data;
    QString hash;
    // Data counts only once a Key element has begun.
    bool inKey = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("Key"))
                inKey = true;
            else if (xml.name() == QLatin1String("Version"))
                version = xml.readElementText().trimmed();
            else if (xml.name() == QLatin1String("Data") && inKey) {
                // The attribute has to be read first: readElementText moves the reader on to the
                // closing tag, where the attributes are gone.
                hash = xml.attributes().value(QLatin1String("Hash")).toString();
                data = xml.readElementText();
            }
        }
    }
    if (xml.hasError())
        return std::nullopt;
    // Version 1 files hold the key as base64, version 2 files as hexadecimal digits with an
    // optional checksum.
    if (version.startsWith(QLatin1String("1."))) {
        Bytes key;
        try {
            const std::string text = data.trimmed().toStdString();
            key = Botan::base64_decode(text.data(), text.size(), true);
        } catch (const std::exception&) {
            return Result<Bytes>(Failure{QStringLiteral("The key file's key is not valid base64")});
        }
        if (key.size() != 32)
            return Result<Bytes>(Failure{QStringLiteral("The key file's key is not 32 bytes")});
        return Result<Bytes>(std::move(key));
    }
    if (version.startsWith(QLatin1String("2."))) {
        QByteArray hex = data.toLatin1();
        // The digits may be written in groups and over several lines, so white space goes before
        // they are counted.
        hex.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
        if (hex.size() != 64 || !isHex(hex))
            return Result<Bytes>(Failure{QStringLiteral("The key file's key is not 64 hexadecimal digits")});
        Bytes key = Botan::hex_decode_locked(hex.constData(), size_t(hex.size()));
        // The checksum is the first 4 bytes of the key's SHA-256, thus 8 digits. hex_encode writes
        // capitals, so the file's text is raised to capitals before the comparison.
        if (!hash.isEmpty()) {
            const Bytes digest = hashOf("SHA-256", {{key.data(), key.size()}});
            if (Botan::hex_encode(digest.data(), 4).compare(hash.toUpper().toStdString()) != 0)
                return Result<Bytes>(Failure{QStringLiteral("The key file is damaged: its checksum does not match")});
        }
        return Result<Bytes>(std::move(key));
    }
    // A KeyFile that states no version ends here too.
    return Result<Bytes>(Failure{QStringLiteral("The key file has a version that is not supported")});
}

// The result is SHA-256 over the password's SHA-256 followed by the key file's key, each left out
// when not given. The order is part of the format. An empty password with hasPassword set still
// adds the hash of no bytes, so it gives another key than having no password.
Result<Bytes> compositeKey(const KdbxCredentials& credentials) {
    auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
    if (credentials.hasPassword) {
        const Bytes passwordHash = hashOf(
            "SHA-256", {{reinterpret_cast<const uint8_t*>(credentials.password.data()), credentials.password.size()}});
        sha256->update(passwordHash);
    }
    if (!credentials.keyFilePath.isEmpty()) {
        QFile file(credentials.keyFilePath);
        if (!file.open(QIODevice::ReadOnly))
            return Failure{QStringLiteral("The key file cannot be read: %1").arg(file.errorString())};
        if (file.size() > KdbxReader::maxKeyFileBytes)
            return Failure{QStringLiteral("The key file is too large to be a key file")};
        auto key = KdbxReader::keyFileKey(file.read(KdbxReader::maxKeyFileBytes + 1));
        if (!key)
            return key.failure();
        sha256->update(key.value());
    } else if (!credentials.hasPassword) {
        return Failure{QStringLiteral("A KeePass database needs a password, a key file or both")};
    }
    return sha256->final();
}

} // namespace kdbx
