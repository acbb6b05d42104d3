#pragma once

#include "common/Result.h"

#include <QString>
#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Conversions between text and bytes that keep secrets in secure memory and reject malformed input.
namespace SecureBytes {

// UTF-8 of text, without leaving a plain copy of the bytes behind.
Botan::secure_vector<uint8_t> fromUtf8(const QString& text);

// Lower-case hexadecimal, two digits a byte, no prefix.
QString toHex(const uint8_t* data, size_t size);
template <typename Container> QString toHex(const Container& bytes) {
    return toHex(bytes.data(), bytes.size());
}
std::string toHexStd(const uint8_t* data, size_t size);

// Strict decoding: an even number of digits of either case and nothing else (no prefix, no blanks).
std::optional<Botan::secure_vector<uint8_t>> fromHex(std::string_view hex);
std::optional<Botan::secure_vector<uint8_t>> fromHex(const QString& hex);

// size bytes from the operating system's cryptographically secure random source.
Result<Botan::secure_vector<uint8_t>> random(size_t size);

// Equal length and equal content, in time that does not depend on where they differ.
bool equal(const Botan::secure_vector<uint8_t>& a, const Botan::secure_vector<uint8_t>& b);

} // namespace SecureBytes
