#include "Keccak256.h"

#include <botan/keccak.h>

Keccak256::Digest Keccak256::digest(const uint8_t* data, size_t size) {
    return digest(data, size, nullptr, 0);
}

Keccak256::Digest Keccak256::digest(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize) {
    // Botan's "Keccak-1600(256)" is the pre-standard Keccak that Ethereum kept; constructing it directly avoids a
    // by-name lookup on every call and cannot fail for 256 output bits.
    Botan::Keccak_1600 hash(256);
    hash.update(a, aSize);
    hash.update(b, bSize);
    Digest out{};
    hash.final(out.data());
    return out;
}
