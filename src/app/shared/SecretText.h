#pragma once

#include <QString>

// Letting go of a password or a seed phrase held in a QString: freeing its buffer would leave the characters in the
// heap until the memory is reused.
namespace SecretText {

// Overwrites the characters in place and empties the text. A buffer still shared with another QString (a QML
// property's copy) cannot be overwritten from here without making yet another copy: this one is then only released.
void wipe(QString& text);

} // namespace SecretText
