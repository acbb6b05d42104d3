#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// A SHA-1 digest, the key of the Pwned Passwords corpus. It stays in memory: only its first five hex digits are ever
// sent anywhere.
struct Sha1Digest {
    std::array<uint8_t, 20> bytes{};

    static Sha1Digest of(const QString& password);
    // 40 hex digits, either case; none for anything else.
    static std::optional<Sha1Digest> fromHex(const char* text, size_t length);
    // Upper-case hex, as the corpus writes it.
    QByteArray hex() const;
    // The five hex digits that name the digest's range in the online service.
    QByteArray prefix() const { return hex().left(5); }

    auto operator<=>(const Sha1Digest&) const = default;
};
