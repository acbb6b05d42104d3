#pragma once

#include "common/Result.h"

#include <botan/secmem.h>

#include <cstdint>
#include <span>
#include <string_view>

// The keyed primitives the pairing and the session share, each wrapped so that Botan's exceptions end here.
namespace CryptoSupport {

// HKDF-SHA256(ikm, salt, info) of `size` bytes.
Result<Botan::secure_vector<uint8_t>> hkdf(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                                           std::string_view info, size_t size);
// HMAC-SHA256(key, message).
Result<Botan::secure_vector<uint8_t>> hmac(std::span<const uint8_t> key, std::span<const uint8_t> message);

} // namespace CryptoSupport
