#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Text from bytes that must be UTF-8. Ill-formed bytes are refused, never replaced with U+FFFD: two passwords that
// differ only in such bytes would otherwise become the same text and open the same vault.
namespace StrictUtf8 {

// The text of the bytes, or none when they are not well-formed UTF-8 (a stray or truncated sequence, an overlong
// form, a surrogate, a code point above U+10FFFF). A leading byte order mark is dropped, as QString::fromUtf8 does.
std::optional<QString> decode(QByteArrayView bytes);

// The bytes with everything outside printable ASCII written as \xNN, to name an argument in a message.
QString escaped(QByteArrayView bytes);

} // namespace StrictUtf8
