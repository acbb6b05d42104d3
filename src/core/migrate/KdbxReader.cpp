/*
 * Opens a KeePass database of format 3.1 or 4 and yields its XML, its attachments where the format
 * keeps them outside the XML, and a function that decodes protected values. open reads the file
 * within a bound, has readHeader parse and check the outer header, derives the transformed key and
 * hands all three to openVersion4 or openVersion3. Version 4 verifies its MACs before it decrypts;
 * version 3 decrypts first and checks the plain text after. The returned function carries one
 * running key stream, so the caller must feed it the protected values in document order, leaving
 * none out.
 */
#include "migrate/KdbxReader.h"

#include "migrate/KdbxBytes.h"
#include "migrate/KdbxKey.h"

#include <botan/argon2.h>
#include <botan/base64.h>
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/hex.h>
#include <botan/mac.h>
#include <botan/stream_cipher.h>

#include <QFile>
#include <QXmlStreamReader>

#include <zlib.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace {

using namespace kdbx;

// Both signatures are read as little-endian numbers, so a database begins with the bytes 03 D9 A2
// 9A 67 FB 4B B5.
constexpr quint32 signature1 = 0x9AA2D903;
constexpr quint32 signature2 = 0xB54BFB67;
// Bounds a single field as well as the position where the header ends.
constexpr qint64 maxHeaderBytes = 1024 * 1024;

// The UUIDs a database names its cipher by.
constexpr std::array<uint8_t, 16> aes256Uuid = {0x31, 0xc1, 0xf2, 0xe6, 0xbf, 0x71, 0x43, 0x50,
                                                0xbe, 0x58, 0x05, 0x21, 0x6a, 0xfc, 0x5a, 0xff};
constexpr std::array<uint8_t, 16> chacha20Uuid = {0xd6, 0x03, 0x8a, 0x2b, 0x8b, 0x6f, 0x4c, 0xb5,
                                                  0xa5, 0x24, 0x33, 0x9a, 0x31, 0xdb, 0xb5, 0x9a};
// Known only so that readHeader can name the cipher and say what to do about it.
constexpr std::array<uint8_t, 16> twofishUuid = {0xad, 0x68, 0xf2, 0x9f, 0x57, 0x6f, 0x4b, 0xb9,
                                                 0xa3, 0x6a, 0xd4, 0x7a, 0xf9, 0x65, 0x34, 0x6c};

// The nonce KDBX 3.1 uses for its Salsa20 inner stream.
constexpr std::array<uint8_t, 8> salsaNonce = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};

enum class Cipher { aes256, chacha20 };
// The values are the ids the file stores; innerStream compares against them.
enum class InnerStream { salsa20 = 2, chacha20 = 3 };

// The decoder of the protected values: one stream over all of them, in document order, so every value must pass.
std::function<Result<Botan::secure_vector<char>>(QByteArrayView)>
unprotector(std::shared_ptr<Botan::StreamCipher> stream) {
    // The lambda holds the cipher by shared pointer, so copies of the function advance the same
    // stream. After a first value of 10 bytes, the next one is decoded with the key stream from
    // byte 10 on. A value that fails as base64 does not advance the stream, so values after it
    // would not decode to their text.
    return [stream](QByteArrayView base64) -> Result<Botan::secure_vector<char>> {
        Bytes bytes;
        try {
            bytes = Botan::base64_decode(base64.data(), size_t(base64.size()), true);
        } catch (const std::exception&) {
            return Failure{damaged(QStringLiteral("a protected value is not valid base64"))};
        }
        stream->cipher1(bytes.data(), bytes.size());
        return Botan::secure_vector<char>(bytes.begin(), bytes.end());
    };
}

// Inflates gzip within a bound: a small file that unpacks to gigabytes is refused as it grows past it.
Result<QByteArray> inflateBounded(const Bytes& compressed, qint64 limit) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return Failure{QStringLiteral("The KeePass database cannot be inflated")};
    QByteArray out;
    // zlib declares its input pointer without const but does not write through it.
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = uInt(compressed.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // Tested before each round, so output that has reached the limit while the stream has not
        // ended is refused, and the buffer never grows past the limit.
        if (out.size() >= limit) {
            inflateEnd(&stream);
            return Failure{QStringLiteral("The KeePass database unpacks to more than %1 MiB").arg(limit >> 20)};
        }
        // Grows by 1 MiB at a time and by less at the end: with 512 KiB left up to the limit, the
        // chunk is 512 KiB.
        const qint64 chunk = std::min<qint64>(limit - out.size(), qint64(1) << 20);
        const qsizetype before = out.size();
        out.resize(before + chunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = uInt(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts the buffer back to what was written: of a chunk of 1048576 bytes with 48576 unused,
        // 1000000 stay. The next round appends right behind them.
        out.resize(before + chunk - stream.avail_out);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            return Failure{damaged(QStringLiteral("its compressed content is corrupt"))};
        }
        // All input is used, there was still room for output, and the end was not reached, so
        // nothing more can come. With a full output buffer zlib may still hold bytes back, and the
        // loop goes on.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            return Failure{damaged(QStringLiteral("its compressed content is cut short"))};
        }
    }
    inflateEnd(&stream);
    return out;
}

// What readHeader gathers from the outer header. Once it succeeds, cipher and kdf are set, the
// master seed has 32 bytes and the IV fits the cipher; for 3.1 the start bytes have 32 bytes and
// the inner stream's key and id are set. The open functions dereference and compare these without
// checking again.
struct Header {
    int major = 0;
    std::optional<Cipher> cipher;
    bool gzip = false;
    std::vector<uint8_t> masterSeed;
    std::vector<uint8_t> iv;
    std::optional<Kdf> kdf;
    // KDBX 3.1 only
    std::vector<uint8_t> transformSeed;
    std::optional<quint64> transformRounds;
    Bytes protectedStreamKey;
    std::vector<uint8_t> streamStartBytes;
    std::optional<quint32> innerStreamId;
    size_t end = 0; // where the header stops in the file
};

// The header is a run of fields, each an id, a length and a value, ended by id 0. Fields may come
// in any order and a repeated one replaces the earlier. Values are checked here for form and cost
// only; whether the header is genuine shows later, in openVersion4 or openVersion3.
Result<Header> readHeader(const QByteArray& file) {
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    Cursor in(data, size_t(file.size()));
    auto sig1 = in.read<quint32>();
    auto sig2 = in.read<quint32>();
    auto version = in.read<quint32>();
    // A file too short for both signatures is no database; one that has them and then ends is a
    // damaged one.
    if (!sig1 || !sig2 || *sig1 != signature1 || *sig2 != signature2)
        return Failure{QStringLiteral("This is not a KeePass database")};
    if (!version)
        return Failure{damaged(QStringLiteral("it ends inside its header"))};
    Header header;
    // The major version is the upper half: 0x00040001 is 4.1, 0x00030001 is 3.1.
    header.major = int(*version >> 16);
    if (header.major != 3 && header.major != 4)
        return Failure{QStringLiteral("This KeePass database's format version %1.%2 is not supported")
                           .arg(header.major)
                           .arg(*version & 0xFFFF)};
    if (header.major == 3 && (*version & 0xFFFF) < 1)
        return Failure{QStringLiteral("KeePass databases of format 3.0 are not supported")};
    while (true) {
        auto id = in.read<uint8_t>();
        std::optional<quint32> size;
        // Format 3 gives a field's length in 16 bits, format 4 in 32.
        if (header.major == 3) {
            if (auto small = in.read<quint16>())
                size = *small;
        } else {
            size = in.read<quint32>();
        }
        // The size alone is tested before it is added to the position, so the sum is formed from
        // small numbers only.
        if (!id || !size || *size > maxHeaderBytes || in.position() + *size > size_t(maxHeaderBytes))
            return Failure{damaged(QStringLiteral("its header is cut short or too long"))};
        const uint8_t* field = in.take(*size);
        if (!field)
            return Failure{damaged(QStringLiteral("its header is cut short"))};
        const std::vector<uint8_t> value(field, field + *size);
        switch (*id) {
        case 0:
            // Taken after the closing field's own value, since the header's checksums cover that
            // field too.
            header.end = in.position();
            goto done;
        case 1: // comment
            break;
        case 2:
            if (value.size() != 16)
                return Failure{damaged(QStringLiteral("its cipher is not named by 16 bytes"))};
            if (std::equal(value.begin(), value.end(), aes256Uuid.begin()))
                header.cipher = Cipher::aes256;
            else if (std::equal(value.begin(), value.end(), chacha20Uuid.begin()))
                header.cipher = Cipher::chacha20;
            else if (std::equal(value.begin(), value.end(), twofishUuid.begin()))
                return Failure{QStringLiteral("This KeePass database is encrypted with Twofish, which is not "
                                              "supported: change its cipher to AES-256 or ChaCha20 in KeePassXC")};
            else
                return Failure{QStringLiteral("This KeePass database uses a cipher that is not supported")};
            break;
        case 3:
            // 0 stands for no compression, 1 for gzip.
            if (value.size() != 4 || littleEndian<quint32>(value.data(), 4) > 1)
                return Failure{damaged(QStringLiteral("its compression is unknown"))};
            header.gzip = littleEndian<quint32>(value.data(), 4) == 1;
            break;
        case 4:
            header.masterSeed = value;
            break;
        case 5:
            header.transformSeed = value;
            break;
        case 6:
            if (value.size() != 8)
                return Failure{damaged(QStringLiteral("its key derivation rounds are not 8 bytes"))};
            header.transformRounds = littleEndian<quint64>(value.data(), 8);
            break;
        case 7:
            header.iv = value;
            break;
        case 8:
            header.protectedStreamKey.assign(value.begin(), value.end());
            break;
        case 9:
            header.streamStartBytes = value;
            break;
        case 10:
            if (value.size() != 4)
                return Failure{damaged(QStringLiteral("its inner stream is not named by 4 bytes"))};
            header.innerStreamId = littleEndian<quint32>(value.data(), 4);
            break;
        case 11: {
            // Only format 4 names its derivation in a dictionary; format 3 uses fields 5 and 6.
            // The dictionary comes back already bounded, so a cost past the limits fails here,
            // before any key is derived.
            if (header.major < 4)
                break;
            auto kdf = kdfFromDictionary(value.data(), value.size());
            if (!kdf)
                return kdf.failure();
            header.kdf = std::move(kdf.value());
            break;
        }
        case 12: // public custom data: plugins' settings, nothing of the entries
            if (header.major < 4)
                return Failure{damaged(QStringLiteral("its header has an unknown field %1").arg(*id))};
            break;
        default:
            // KDBX 3.1's header is checked only through the hash inside the document: a field it does not know is
            // damage, not something to skip.
            if (header.major < 4)
                return Failure{damaged(QStringLiteral("its header has an unknown field %1").arg(*id))};
            break;
        }
    }
// What depends on several fields is checked only now, as the fields have no fixed order.
done:
    if (!header.cipher)
        return Failure{damaged(QStringLiteral("its header names no cipher"))};
    if (header.masterSeed.size() != 32)
        return Failure{damaged(QStringLiteral("its master seed is not 32 bytes"))};
    // AES in CBC mode takes an IV of one 16-byte block, ChaCha20 a 12-byte nonce.
    const size_t ivSize = *header.cipher == Cipher::aes256 ? 16 : 12;
    if (header.iv.size() != ivSize)
        return Failure{damaged(QStringLiteral("its encryption IV has the wrong length"))};
    if (header.major == 3) {
        if (!header.transformRounds)
            return Failure{damaged(QStringLiteral("its key derivation has no rounds"))};
        // Format 3.1 has only the AES derivation, which is the kind a new Kdf starts with. Putting
        // its two fields into a Kdf lets both formats share transformKey, and checkKdfBounds also
        // tests the seed's length, which was not checked when the field was read.
        Kdf kdf;
        kdf.seed = header.transformSeed;
        kdf.rounds = *header.transformRounds;
        auto bounds = checkKdfBounds(kdf);
        if (!bounds)
            return bounds.failure();
        header.kdf = std::move(kdf);
        if (header.streamStartBytes.size() != 32)
            return Failure{damaged(QStringLiteral("its stream start bytes are not 32 bytes"))};
        if (header.protectedStreamKey.empty() || header.protectedStreamKey.size() > 1024 || !header.innerStreamId)
            return Failure{damaged(QStringLiteral("its protected value stream is not set"))};
    } else if (!header.kdf) {
        return Failure{damaged(QStringLiteral("its header names no key derivation"))};
    }
    return header;
}

// Decrypts in place in the payload it was given, which shrinks by the padding in the AES case. The
// failure carries no text because its meaning differs by format, so the callers word it. ChaCha20
// has no padding: a wrong key yields garbage here, not a failure.
Result<Bytes> decryptPayload(Cipher cipher, const Bytes& key, const std::vector<uint8_t>& iv, Bytes payload) {
    try {
        auto mode = Botan::Cipher_Mode::create_or_throw(cipher == Cipher::aes256 ? "AES-256/CBC/PKCS7" : "ChaCha(20)",
                                                        Botan::DECRYPTION);
        mode->set_key(key);
        mode->start(iv.data(), iv.size());
        mode->finish(payload);
    } catch (const Botan::Exception&) {
        // Bad padding: with an authenticated header this means damage, in 3.1 most often a wrong key.
        return Failure{QString()};
    }
    return payload;
}

// Builds the cipher behind the protected values, for both formats. ChaCha20 takes its key from the
// first 32 bytes of the SHA-512 and its nonce from the next 12, leaving 20 unused; Salsa20 uses
// the SHA-256 as its key and the fixed nonce. An unknown id gives nullptr, which the callers
// report as unsupported.
std::unique_ptr<Botan::StreamCipher> innerStream(quint32 id, const Bytes& key) {
    if (id == quint32(InnerStream::chacha20)) {
        const Bytes hash = hashOf("SHA-512", {{key.data(), key.size()}});
        auto cipher = Botan::StreamCipher::create_or_throw("ChaCha(20)");
        cipher->set_key(hash.data(), 32);
        cipher->set_iv(hash.data() + 32, 12);
        return cipher;
    }
    if (id == quint32(InnerStream::salsa20)) {
        const Bytes hash = hashOf("SHA-256", {{key.data(), key.size()}});
        auto cipher = Botan::StreamCipher::create_or_throw("Salsa20");
        cipher->set_key(hash);
        cipher->set_iv(salsaNonce.data(), salsaNonce.size());
        return cipher;
    }
    return nullptr;
}

// Gives each block a MAC key of its own: the SHA-512 of the index in 8 little-endian bytes, then
// the database's HMAC key. For index 1 the bytes are 01 followed by seven zeros.
Bytes blockHmacKey(quint64 index, const Bytes& hmacKey) {
    uint8_t le[8];
    for (int i = 0; i < 8; ++i)
        le[i] = uint8_t(index >> (8 * i));
    return hashOf("SHA-512", {{le, 8}, {hmacKey.data(), hmacKey.size()}});
}

// The parts are fed one after the other, which equals the MAC of their concatenation without
// copying them together.
Bytes hmacSha256(const Bytes& key, std::initializer_list<std::pair<const uint8_t*, size_t>> parts) {
    auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
    mac->set_key(key);
    for (const auto& [data, size] : parts)
        mac->update(data, size);
    return mac->final();
}

// Takes the same time wherever the bytes differ. Both pointers must have size bytes behind them,
// so callers check lengths first.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
    return Botan::constant_time_compare(a, b, size);
}

// Behind the header lie its SHA-256, its HMAC and then the blocks of the encrypted content. The
// content is decrypted only after every block has passed its MAC.
Result<KdbxDocument> openVersion4(const QByteArray& file, const Header& header, const Bytes& transformed) {
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    Cursor in(data, size_t(file.size()));
    in.take(header.end);
    const uint8_t* storedHash = in.take(32);
    const uint8_t* storedHmac = in.take(32);
    if (!storedHash || !storedHmac)
        return Failure{damaged(QStringLiteral("its header checksum is missing"))};
    // The plain hash needs no key, so it is checked first: a mismatch here means damage, and a MAC
    // that then fails points to the credentials.
    const Bytes headerHash = hashOf("SHA-256", {{data, header.end}});
    if (!sameBytes(headerHash.data(), storedHash, 32))
        return Failure{damaged(QStringLiteral("its header checksum does not match"))};
    // The closing 0x01 byte is part of the format, as are the order of the parts and the choice of
    // SHA-512; the cipher key further down comes from the same seed and transformed key by SHA-256
    // without it.
    const Bytes hmacKey = hashOf("SHA-512", {{header.masterSeed.data(), header.masterSeed.size()},
                                             {transformed.data(), transformed.size()},
                                             {reinterpret_cast<const uint8_t*>("\x01"), 1}});
    // The header's MAC uses the highest 64-bit index, while the blocks count up from 0.
    const Bytes headerMac = hmacSha256(blockHmacKey(~quint64(0), hmacKey), {{data, header.end}});
    if (!sameBytes(headerMac.data(), storedHmac, 32))
        return Failure{KdbxReader::wrongCredentials};

    Bytes payload;
    // The blocks' data cannot exceed what is left of the file, so the buffer is not reallocated
    // while they are gathered.
    payload.reserve(in.remaining());
    for (quint64 index = 0;; ++index) {
        // A block is a 32-byte MAC, a 32-bit size and the data. The pointers are tested together
        // below, since a read that fails leaves nothing usable after it.
        const uint8_t* mac = in.take(32);
        auto size = in.read<qint32>();
        const uint8_t* block = size && *size >= 0 ? in.take(size_t(*size)) : nullptr;
        if (!mac || !block)
            return Failure{damaged(QStringLiteral("block %1 is cut short").arg(index))};
        uint8_t le[12];
        for (int i = 0; i < 8; ++i)
            le[i] = uint8_t(index >> (8 * i));
        for (int i = 0; i < 4; ++i)
            le[8 + i] = uint8_t(quint32(*size) >> (8 * i));
        // The MAC covers index, size and data, so blocks cannot be swapped or resized unnoticed.
        // For block 2 of 1048576 bytes the prefix is 02 and seven zeros, then 00 00 10 00.
        const Bytes expected = hmacSha256(blockHmacKey(index, hmacKey), {{le, 12}, {block, size_t(*size)}});
        if (!sameBytes(expected.data(), mac, 32))
            return Failure{damaged(QStringLiteral("block %1 fails its integrity check").arg(index))};
        // The empty block ends the content, and only after its MAC has been checked: a file cut
        // off between two blocks therefore fails instead of passing as a shorter one.
        if (*size == 0)
            break;
        payload.insert(payload.end(), block, block + *size);
    }

    const Bytes cipherKey = hashOf(
        "SHA-256", {{header.masterSeed.data(), header.masterSeed.size()}, {transformed.data(), transformed.size()}});
    // The MACs have already proved the key right, so a failure here is reported as damage and not
    // as wrong credentials.
    auto plain = decryptPayload(*header.cipher, cipherKey, header.iv, std::move(payload));
    if (!plain)
        return Failure{damaged(QStringLiteral("its encrypted content does not decrypt"))};
    Bytes content = std::move(plain.value());
    // In format 4 the compression covers the inner header as well, so inflating has to come before
    // it is read. The compressed text is wiped before its buffer is reused, and the inflated copy
    // is overwritten once it has been taken over.
    if (header.gzip) {
        auto inflated = inflateBounded(content, KdbxReader::maxXmlBytes);
        if (!inflated)
            return inflated.failure();
        Botan::secure_scrub_memory(content.data(), content.size());
        content.assign(inflated.value().cbegin(), inflated.value().cend());
        inflated.value().fill('\0');
    }

    KdbxDocument document;
    document.version = 4;
    Cursor inner(content.data(), content.size());
    std::optional<quint32> streamId;
    Bytes streamKey;
    // The inner header is again a run of fields, an id byte and a 32-bit size each, ended by id 0.
    // That last field's value is taken too, which leaves the cursor at the first byte of the XML.
    while (true) {
        auto id = inner.read<uint8_t>();
        auto size = inner.read<qint32>();
        const uint8_t* field = size && *size >= 0 ? inner.take(size_t(*size)) : nullptr;
        if (!id || !field)
            return Failure{damaged(QStringLiteral("its inner header is cut short"))};
        if (*id == 0)
            break;
        // Other ids are passed over, and an id 1 of another size leaves the stream unset, which
        // fails below. An attachment's first byte holds flags and is dropped: a field of 11 bytes
        // gives 10 bytes of content. Attachments keep the order of the file.
        if (*id == 1 && *size == 4)
            streamId = littleEndian<quint32>(field, 4);
        else if (*id == 2)
            streamKey.assign(field, field + *size);
        else if (*id == 3 && *size >= 1)
            document.attachments.append(QByteArray(reinterpret_cast<const char*>(field + 1), *size - 1));
    }
    if (!streamId || streamKey.empty())
        return Failure{damaged(QStringLiteral("its protected value stream is not set"))};
    std::shared_ptr<Botan::StreamCipher> stream = innerStream(*streamId, streamKey);
    if (!stream)
        return Failure{QStringLiteral("This KeePass database protects its values with a cipher that is not supported")};
    // The XML is all that remains after the inner header. QByteArray makes its own copy here, so
    // wiping the content on the next line does not touch it.
    document.xml =
        QByteArray(reinterpret_cast<const char*>(content.data() + inner.position()), qsizetype(inner.remaining()));
    Botan::secure_scrub_memory(content.data(), content.size());
    document.unprotect = unprotector(std::move(stream));
    return document;
}

// KDBX 3.1 authenticates its header only through the SHA-256 of it that the document keeps in Meta.
Result<void> checkHeaderHash(const QByteArray& xml, const QByteArray& header) {
    // Tells a KeePass document from other content by its first character, with or without a UTF-8
    // byte order mark.
    const QByteArrayView text = QByteArrayView(xml).trimmed();
    if (!text.startsWith('<') && !text.startsWith("\xEF\xBB\xBF<"))
        return Failure{damaged(QStringLiteral("its content is not a KeePass document"))};
    const qsizetype metaEnd = xml.indexOf("</Meta>");
    // The hash is looked for by text search, and one found after Meta's end is not taken for the
    // header's. When Meta holds none there is nothing to compare and the check passes.
    const qsizetype at = xml.indexOf("<HeaderHash>");
    if (at < 0 || (metaEnd >= 0 && at > metaEnd))
        return {};
    // sizeof counts the closing null byte, so 1 is taken off: the tag is 12 characters long.
    const qsizetype valueAt = at + qsizetype(sizeof("<HeaderHash>") - 1);
    const qsizetype end = xml.indexOf("</HeaderHash>", valueAt);
    // 32 bytes are 44 characters of base64; the limit of 64 leaves room for white space around
    // them.
    if (end < 0 || end - valueAt > 64)
        return Failure{damaged(QStringLiteral("its header checksum is unreadable"))};
    const QByteArray stored = QByteArray::fromBase64(xml.mid(valueAt, end - valueAt).trimmed());
    const Bytes actual =
        hashOf("SHA-256", {{reinterpret_cast<const uint8_t*>(header.constData()), size_t(header.size())}});
    // The length is tested first because sameBytes reads 32 bytes from both sides.
    if (stored.size() != 32 || !sameBytes(actual.data(), reinterpret_cast<const uint8_t*>(stored.constData()), 32))
        return Failure{damaged(QStringLiteral("its header checksum does not match"))};
    return {};
}

// Everything after the header is one encrypted payload. Its plain text starts with the 32 bytes
// the header announced, followed by numbered blocks with a hash each; the blocks joined give the
// XML, compressed or not.
Result<KdbxDocument> openVersion3(const QByteArray& file, const Header& header, const Bytes& transformed) {
    const Bytes cipherKey = hashOf(
        "SHA-256", {{header.masterSeed.data(), header.masterSeed.size()}, {transformed.data(), transformed.size()}});
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    Bytes payload(data + header.end, data + file.size());
    auto plain = decryptPayload(*header.cipher, cipherKey, header.iv, std::move(payload));
    // A wrong key shows as bad padding or as start bytes that do not match; the format has no other check.
    if (!plain || plain.value().size() < 32 || !sameBytes(plain.value().data(), header.streamStartBytes.data(), 32))
        return Failure{KdbxReader::wrongCredentials};
    const Bytes& content = plain.value();
    // The start bytes have been compared above; the blocks begin right behind them.
    Cursor in(content.data() + 32, content.size() - 32);
    Bytes blocks;
    blocks.reserve(content.size());
    // A block is a 32-bit index, a SHA-256, a 32-bit size and the data. Each hash covers only its
    // own data, so it is the index, counted from 0, that reveals a block missing or out of place.
    for (quint32 expectedIndex = 0;; ++expectedIndex) {
        auto index = in.read<quint32>();
        const uint8_t* hash = in.take(32);
        auto size = in.read<qint32>();
        const uint8_t* block = size && *size >= 0 ? in.take(size_t(*size)) : nullptr;
        if (!index || !hash || !block)
            return Failure{damaged(QStringLiteral("block %1 is cut short").arg(expectedIndex))};
        if (*index != expectedIndex)
            return Failure{damaged(QStringLiteral("block %1 is out of order").arg(expectedIndex))};
        // A size of 0 marks the end, and such a block must carry 32 zero bytes in place of a hash.
        if (*size == 0) {
            const uint8_t zeros[32] = {};
            if (!sameBytes(hash, zeros, 32))
                return Failure{damaged(QStringLiteral("its last block is not empty"))};
            break;
        }
        const Bytes actual = hashOf("SHA-256", {{block, size_t(*size)}});
        if (!sameBytes(actual.data(), hash, 32))
            return Failure{damaged(QStringLiteral("block %1 fails its integrity check").arg(expectedIndex))};
        blocks.insert(blocks.end(), block, block + *size);
    }
    KdbxDocument document;
    document.version = 3;
    // Either way the XML is held to maxXmlBytes: while it is inflated, or by its size when it is
    // stored plain.
    if (header.gzip) {
        auto inflated = inflateBounded(blocks, KdbxReader::maxXmlBytes);
        if (!inflated)
            return inflated.failure();
        document.xml = std::move(inflated.value());
    } else {
        if (qint64(blocks.size()) > KdbxReader::maxXmlBytes)
            return Failure{QStringLiteral("The KeePass database is too large")};
        document.xml = QByteArray(reinterpret_cast<const char*>(blocks.data()), qsizetype(blocks.size()));
    }
    Botan::secure_scrub_memory(blocks.data(), blocks.size());
    // The header's hash is kept inside the XML, so it can be compared only now, against the file's
    // bytes from its start to the end of the header.
    auto headerCheck = checkHeaderHash(document.xml, QByteArray(file.constData(), qsizetype(header.end)));
    if (!headerCheck)
        return headerCheck.failure();
    // The id can be dereferenced because readHeader refuses a 3.1 header without one.
    std::shared_ptr<Botan::StreamCipher> stream = innerStream(*header.innerStreamId, header.protectedStreamKey);
    if (!stream)
        return Failure{QStringLiteral("This KeePass database protects its values with a cipher that is not supported")};
    document.unprotect = unprotector(std::move(stream));
    return document;
}

} // namespace

namespace KdbxReader {

// Tries the forms from the most specific to the least: an XML key file, 32 raw bytes, 64
// hexadecimal digits, and any other file by its SHA-256. Each gives 32 bytes. An XML key file with
// an unusable key fails outright and is not hashed. The lengths are exact: 64 digits and a line
// break are 65 bytes, so such a file is hashed whole.
Result<Botan::secure_vector<uint8_t>> keyFileKey(const QByteArray& contents) {
    if (auto fromXml = xmlKeyFileKey(contents))
        return std::move(*fromXml);
    if (contents.size() == 32)
        return Bytes(contents.cbegin(), contents.cend());
    if (contents.size() == 64 && isHex(contents))
        return Botan::hex_decode_locked(contents.constData(), 64);
    return hashOf("SHA-256", {{reinterpret_cast<const uint8_t*>(contents.constData()), size_t(contents.size())}});
}

Result<KdbxDocument> open(const QString& path, const KdbxCredentials& credentials) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("The KeePass database cannot be read: %1").arg(file.errorString())};
    if (file.size() > maxFileBytes)
        return Failure{QStringLiteral("The KeePass database is larger than %1 MiB").arg(maxFileBytes >> 20)};
    // Asks for one byte more than allowed, because the size reported before may not match what is
    // read, as with a file that is still growing. Getting that extra byte shows the file is too
    // large.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes)
        return Failure{QStringLiteral("The KeePass database is larger than %1 MiB").arg(maxFileBytes >> 20)};

    // The header comes before the credentials, so a file that is no database, or one not
    // supported, is named as such before the key file is read or a derivation runs.
    auto header = readHeader(bytes);
    if (!header)
        return header.failure();
    auto composite = compositeKey(credentials);
    if (!composite)
        return composite.failure();
    // Botan reports a missing algorithm or refused parameters by throwing, and a large Argon2
    // memory request can fail to be allocated; callers get these as a Failure.
    try {
        // The derivation is there to dereference: readHeader does not succeed without one,
        // whichever the format.
        const Bytes transformed = transformKey(*header.value().kdf, composite.value());
        if (header.value().major == 4)
            return openVersion4(bytes, header.value(), transformed);
        return openVersion3(bytes, header.value(), transformed);
    } catch (const std::exception& e) {
        return Failure{QStringLiteral("The KeePass database cannot be opened: %1").arg(QString::fromUtf8(e.what()))};
    }
}

} // namespace KdbxReader
