// The KeePass database reader: a .kdbx the user picks, from any program or from anyone. Its header is read and
// bounded before the key derivation; the derivation is Botan's and costs what the file asks, up to the reader's
// limits, which allow seconds a file. So that the fuzzer does more than derive keys, an input's AES-KDF rounds and
// Argon2 passes and memory are cut in place to a token amount before it is read. The seeds (written by
// tests/support/KdbxTestWriter.h under the password "fuzz" with Argon2 at 64 KiB and one pass) are already that
// cheap, so they and the inputs grown from them reach the blocks, the inflation and the inner header.
#include "fuzz_support.h"
#include "migrate/KdbxReader.h"

#include <cstring>

namespace {

uint64_t readLe(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

void writeLe(uint8_t* p, size_t n, uint64_t v) {
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Lowers the work a KDBX 4 variant dictionary asks for, in place.
void cutDictionary(uint8_t* p, size_t size) {
    size_t at = 2;
    while (at + 9 <= size) {
        const uint8_t type = p[at];
        if (type == 0)
            return;
        const uint64_t keyLength = readLe(p + at + 1, 4);
        if (keyLength > size || at + 5 + keyLength + 4 > size)
            return;
        const char* key = reinterpret_cast<const char*>(p + at + 5);
        const size_t valueAt = at + 5 + keyLength + 4;
        const uint64_t valueLength = readLe(p + at + 5 + keyLength, 4);
        if (valueLength > size || valueAt + valueLength > size)
            return;
        if (keyLength == 1 && (valueLength == 4 || valueLength == 8)) {
            const uint64_t value = readLe(p + valueAt, valueLength);
            if ((*key == 'R' || *key == 'I') && value > 64)
                writeLe(p + valueAt, valueLength, *key == 'R' ? 64 : 1);
            if (*key == 'M' && value > 64 * 1024)
                writeLe(p + valueAt, valueLength, 64 * 1024);
        }
        at = valueAt + valueLength;
    }
}

void cutWork(QByteArray& file) {
    auto* p = reinterpret_cast<uint8_t*>(file.data());
    const size_t size = size_t(file.size());
    if (size < 12)
        return;
    const bool v4 = readLe(p + 8, 4) >> 16 >= 4;
    size_t at = 12;
    const size_t lengthBytes = v4 ? 4 : 2;
    while (at + 1 + lengthBytes <= size) {
        const uint8_t id = p[at];
        const uint64_t length = readLe(p + at + 1, lengthBytes);
        const size_t valueAt = at + 1 + lengthBytes;
        if (length > size || valueAt + length > size || id == 0)
            return;
        if (id == 6 && length == 8 && readLe(p + valueAt, 8) > 64)
            writeLe(p + valueAt, 8, 64);
        if (id == 11)
            cutDictionary(p + valueAt, size_t(length));
        at = valueAt + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    FuzzSupport::Scratch scratch;
    QByteArray file = FuzzSupport::bytes(data, size);
    cutWork(file);
    const QString path = scratch.put(QStringLiteral("input.kdbx"), reinterpret_cast<const uint8_t*>(file.constData()),
                                     size_t(file.size()));
    if (path.isEmpty())
        return 0;
    KdbxCredentials credentials;
    credentials.password = {'f', 'u', 'z', 'z'};
    auto document = KdbxReader::open(path, credentials);
    if (document) {
        // Protected values decode, or refuse, one after another without a fault.
        const QByteArray& xml = document.value().xml;
        for (qsizetype at = xml.indexOf("Protected=\"True\">"); at >= 0;
             at = xml.indexOf("Protected=\"True\">", at + 1)) {
            const qsizetype start = at + 17;
            const qsizetype end = xml.indexOf('<', start);
            if (end < 0)
                break;
            (void)document.value().unprotect(QByteArrayView(xml).sliced(start, end - start));
        }
    } else if (document.error().isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
