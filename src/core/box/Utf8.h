#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// UTF-8 as the value encoding carries texts. Input is checked as strictly as the other installations' decoders
// check it: stray continuation bytes, overlong forms, encoded surrogates, code points above U+10FFFF and
// truncated sequences are all refused.
namespace Utf8 {

bool valid(const uint8_t* s, size_t n);
// The text of n bytes of UTF-8 into out; false for invalid input.
bool decode(const uint8_t* s, size_t n, QString& out);
// Encodes the UTF-16 units at s into out, which must hold 3 bytes per unit, and returns the bytes written. A lone
// surrogate becomes U+FFFD, as every UTF-8 encoder of the other installations writes it.
size_t encode(const char16_t* s, size_t units, uint8_t* out);

} // namespace Utf8
