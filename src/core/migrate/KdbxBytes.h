#pragma once

#include "common/Result.h"

#include <botan/hash.h>
#include <botan/secmem.h>

#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

// What the KeePass database reader's parts share: its byte type, its wording of damage, a bounded little-endian
// reader and a hash of several parts.
namespace kdbx {

using Bytes = Botan::secure_vector<uint8_t>;

inline QString damaged(const QString& what) {
    return QStringLiteral("The KeePass database is damaged: %1").arg(what);
}

// Reads little-endian integers from a bounded view; every read says whether the bytes were there.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t position() const { return m_pos; }
    size_t remaining() const { return m_size - m_pos; }

    template <typename T> std::optional<T> read() {
        if (remaining() < sizeof(T))
            return std::nullopt;
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= T(m_data[m_pos + i]) << (8 * i);
        m_pos += sizeof(T);
        return value;
    }

    const uint8_t* take(size_t count) {
        if (remaining() < count)
            return nullptr;
        const uint8_t* at = m_data + m_pos;
        m_pos += count;
        return at;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

template <typename T> T littleEndian(const uint8_t* bytes, size_t size) {
    T value = 0;
    for (size_t i = 0; i < size && i < sizeof(T); ++i)
        value |= T(bytes[i]) << (8 * i);
    return value;
}

inline Bytes hashOf(const char* algorithm, std::initializer_list<std::pair<const uint8_t*, size_t>> parts) {
    auto hash = Botan::HashFunction::create_or_throw(algorithm);
    for (const auto& [data, size] : parts)
        hash->update(data, size);
    return hash->final();
}

} // namespace kdbx
