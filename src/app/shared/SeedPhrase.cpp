/*
 * Turns typed text into an error message, settling emptiness before Bip39 validates the words.
 */
#include "SeedPhrase.h"

#include "keys/Bip39.h"

QString SeedPhrase::error(const QString& text, bool required) {
    if (text.isEmpty()) {
        return required ? QStringLiteral("Required") : QString();
    }
    return Bip39::validate(text) ? QString() : QStringLiteral("Invalid seed phrase");
}
