#pragma once

#include "common/Result.h"

#include <QString>
#include <botan/secmem.h>

// RFC 4648 base32, as authenticator secrets are written: upper or lower case, spaces anywhere, '=' padding optional.
namespace Base32 {

// The longest text decode() reads; beyond it the text is refused before any work.
inline constexpr qsizetype kMaxTextLength = 1024;

// The bytes of text; fails naming the first character that is not base32, or a text that holds no byte.
Result<Botan::secure_vector<uint8_t>> decode(QStringView text);

// Upper case, without padding.
QString encode(const Botan::secure_vector<uint8_t>& bytes);

} // namespace Base32
