#include "SecretText.h"

namespace SecretText {

void wipe(QString& text) {
    if (text.isDetached()) {
        // data() does not copy a buffer this string alone owns; the volatile writes are not optimised away.
        volatile char16_t* characters = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i) {
            characters[i] = u'\0';
        }
    }
    text.clear();
}

} // namespace SecretText
