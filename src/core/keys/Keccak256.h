#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Keccak-256 as Ethereum uses it: the original Keccak padding byte 0x01, not SHA3-256's 0x06.
class Keccak256 {
public:
    using Digest = std::array<uint8_t, 32>;

    static Digest digest(const uint8_t* data, size_t size);
    // The digest of a followed by b, without building the concatenation.
    static Digest digest(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize);
};
