/*
 * Builds a complete password-protected database in memory and returns its bytes. write() works in
 * one pass: it draws random seeds, lays out the plain header, derives the cipher and HMAC keys
 * from the password and those seeds, then builds the XML, compresses it, encrypts it and frames it
 * in authenticated blocks. The helpers above it keep no state between calls. Order matters: the
 * header must be complete before it is hashed, and protected values must be encrypted in the order
 * the document lists them.
 */
#pragma once

// Writes small KDBX 4 databases with the key derivations and ciphers keepassxc-cli will not choose from the command
// line (Argon2d, Argon2id, ChaCha20). The tests then have keepassxc-cli read them back, so the tool, not this
// writer, decides whether they are real databases.

#include <botan/argon2.h>
#include <botan/auto_rng.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/mac.h>
#include <botan/stream_cipher.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

namespace KdbxTestWriter {

enum class Kdf { argon2d, argon2id };
enum class Cipher { aes256, chacha20 };

struct Options {
    Kdf kdf = Kdf::argon2d;
    Cipher cipher = Cipher::aes256;
    // In bytes, as the header stores it; write() divides by 1024 for Botan, so the default becomes
    // 1024 KiB and any remainder is dropped.
    quint64 memoryBytes = 1024 * 1024;
    quint64 iterations = 2;
    QByteArray password;
};

// A value of the document that the writer protects with the inner stream.
struct Field {
    QString key;
    QString value;
    bool protect = false;
};

using Entry = QList<Field>;

// Lowest byte first whatever the host's byte order: 0x00040000 goes out as 00 00 04 00.
inline void putU32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char(v >> (8 * i)));
}
inline void putU64(QByteArray& out, quint64 v) {
    for (int i = 0; i < 8; ++i)
        out.append(char(v >> (8 * i)));
}
inline QByteArray bytes(const Botan::secure_vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}
inline QByteArray hash(const char* name, const QByteArray& data) {
    auto h = Botan::HashFunction::create_or_throw(name);
    h->update(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    return bytes(h->final());
}
inline QByteArray hmac(const QByteArray& key, const QByteArray& data) {
    auto m = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
    m->set_key(reinterpret_cast<const uint8_t*>(key.constData()), size_t(key.size()));
    m->update(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    return bytes(m->final());
}
inline QByteArray random(size_t n) {
    Botan::AutoSeeded_RNG rng;
    return bytes(rng.random_vec(n));
}
inline QByteArray gzip(const QByteArray& data) {
    z_stream s{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Asked after deflateInit2, so the bound fits those settings and a single Z_FINISH call has
    // room for the whole stream; total_out then trims the buffer.
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}
inline QByteArray xmlEscape(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

inline QByteArray write(const Options& options, const QList<Entry>& entries) {
    const QByteArray masterSeed = random(32);
    const QByteArray salt = random(32);
    // CBC needs an IV of one 16-byte AES block; ChaCha20 takes a 12-byte nonce here.
    const QByteArray iv = random(options.cipher == Cipher::aes256 ? 16 : 12);
    const QByteArray streamKey = random(64);

    QByteArray kdf;
    kdf.append('\x00').append('\x01');
    // A type byte, then key and value, each after its own length: "V" becomes 04, 01 00 00 00, 56,
    // 04 00 00 00, 13 00 00 00.
    auto item = [&kdf](uint8_t type, const QByteArray& key, const QByteArray& value) {
        kdf.append(char(type));
        putU32(kdf, quint32(key.size()));
        kdf.append(key);
        putU32(kdf, quint32(value.size()));
        kdf.append(value);
    };
    const QByteArray argon2d = QByteArray::fromHex("ef636ddf8c29444b91f7a9a403e30a0c");
    const QByteArray argon2id = QByteArray::fromHex("9e298b1956db4773b23dfc3ec6f0a1e6");
    item(0x42, "$UUID", options.kdf == Kdf::argon2d ? argon2d : argon2id);
    QByteArray u32, u64m, u64i;
    putU32(u32, 0x13);
    item(0x04, "V", u32);
    item(0x42, "S", salt);
    putU64(u64m, options.memoryBytes);
    item(0x05, "M", u64m);
    putU64(u64i, options.iterations);
    item(0x05, "I", u64i);
    QByteArray p;
    // One lane, as passed to Botan::argon2 below. Variant, salt, memory and iterations must agree
    // with that call too, or a reader derives another key.
    putU32(p, 1);
    item(0x04, "P", p);
    kdf.append('\x00');

    QByteArray header;
    putU32(header, 0x9AA2D903);
    putU32(header, 0xB54BFB67);
    putU32(header, 0x00040000);
    auto field = [&header](uint8_t id, const QByteArray& value) {
        header.append(char(id));
        putU32(header, quint32(value.size()));
        header.append(value);
    };
    field(2, QByteArray::fromHex(options.cipher == Cipher::aes256 ? "31c1f2e6bf714350be5805216afc5aff"
                                                                  : "d6038a2b8b6f4cb5a524339a31dbb59a"));
    QByteArray gzipFlag;
    putU32(gzipFlag, 1);
    field(3, gzipFlag);
    field(4, masterSeed);
    field(7, iv);
    field(11, kdf);
    // Id 0 ends the header; a field added after it would not be read as part of the header.
    field(0, "\r\n\r\n");

    // The key: SHA-256 of the password's SHA-256, through Argon2.
    const QByteArray composite = hash("SHA-256", hash("SHA-256", options.password));
    Botan::secure_vector<uint8_t> transformed(32);
    // Botan numbers the variants 0 for Argon2d and 2 for Argon2id.
    Botan::argon2(transformed.data(), 32, composite.constData(), size_t(composite.size()),
                  reinterpret_cast<const uint8_t*>(salt.constData()), size_t(salt.size()), nullptr, 0, nullptr, 0,
                  options.kdf == Kdf::argon2d ? 0 : 2, 1, size_t(options.memoryBytes / 1024),
                  size_t(options.iterations));
    const QByteArray cipherKey = hash("SHA-256", masterSeed + bytes(transformed));
    const QByteArray hmacKey = hash("SHA-512", masterSeed + bytes(transformed) + QByteArray(1, '\x01'));
    auto blockKey = [&hmacKey](quint64 index) {
        QByteArray le;
        putU64(le, index);
        return hash("SHA-512", le + hmacKey);
    };

    auto stream = Botan::StreamCipher::create_or_throw("ChaCha(20)");
    const QByteArray streamHash = hash("SHA-512", streamKey);
    // Of the 64 hash bytes, the first 32 are the key, the next 12 the nonce, and the last 20 go
    // unused.
    stream->set_key(reinterpret_cast<const uint8_t*>(streamHash.constData()), 32);
    stream->set_iv(reinterpret_cast<const uint8_t*>(streamHash.constData()) + 32, 12);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KeePassFile><Meta>"
                     "<Generator>test</Generator></Meta><Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID>"
                     "<Name>Root</Name>";
    int n = 0;
    for (const Entry& entry : entries) {
        QByteArray uuid(16, '\0');
        // Numbered from 1, so the first entry's UUID ends in 01 and the sixteenth's in 10.
        uuid[15] = char(++n);
        xml += "<Entry><UUID>" + uuid.toBase64() + "</UUID>";
        for (const Field& f : entry) {
            xml += "<String><Key>" + xmlEscape(f.key) + "</Key>";
            if (f.protect) {
                QByteArray plain = f.value.toUtf8();
                // Encrypts in place and advances the keystream shared by all entries: after a
                // 5-byte value, the next protected one starts at keystream byte 5. The Base64
                // result needs no XML escaping.
                stream->cipher1(reinterpret_cast<uint8_t*>(plain.data()), size_t(plain.size()));
                xml += "<Value Protected=\"True\">" + plain.toBase64() + "</Value>";
            } else {
                xml += "<Value>" + xmlEscape(f.value) + "</Value>";
            }
            xml += "</String>";
        }
        xml += "</Entry>";
    }
    xml += "</Group></Root></KeePassFile>";

    QByteArray inner;
    // Same id, length, value layout as the outer header, but compressed and encrypted with the
    // XML, so the stream key is not in plain view. The 3 names ChaCha20 and must match the stream
    // cipher above.
    inner.append('\x01');
    putU32(inner, 4);
    putU32(inner, 3);
    inner.append('\x02');
    putU32(inner, quint32(streamKey.size()));
    inner.append(streamKey);
    inner.append('\x00');
    putU32(inner, 0);
    Botan::secure_vector<uint8_t> payload;
    const QByteArray compressed = gzip(inner + xml);
    payload.assign(compressed.cbegin(), compressed.cend());
    auto mode = Botan::Cipher_Mode::create_or_throw(
        options.cipher == Cipher::aes256 ? "AES-256/CBC/PKCS7" : "ChaCha(20)", Botan::ENCRYPTION);
    mode->set_key(reinterpret_cast<const uint8_t*>(cipherKey.constData()), size_t(cipherKey.size()));
    mode->start(reinterpret_cast<const uint8_t*>(iv.constData()), size_t(iv.size()));
    // Replaces the payload with its ciphertext. CBC pads by 1 to 16 bytes, so 32 bytes become 48;
    // ChaCha20 keeps the length.
    mode->finish(payload);

    QByteArray file = header;
    file += hash("SHA-256", header);
    // The header's key uses the highest 64-bit index, which the data blocks, counted from 0, never
    // reach.
    file += hmac(blockKey(~quint64(0)), header);
    const QByteArray encrypted = bytes(payload);
    // All the ciphertext goes in one block; the empty block after it marks the end and carries its
    // own HMAC.
    const QList<QByteArray> blocks = {encrypted, QByteArray()};
    for (quint64 index = 0; index < quint64(blocks.size()); ++index) {
        QByteArray sized;
        putU64(sized, index);
        putU32(sized, quint32(blocks[index].size()));
        file += hmac(blockKey(index), sized + blocks[index]);
        // Skips the 8 index bytes and stores only the length. The HMAC still covers the index,
        // which a reader counts for itself, so a block moved to another position fails its check.
        file += sized.mid(8);
        file += blocks[index];
    }
    return file;
}

} // namespace KdbxTestWriter
