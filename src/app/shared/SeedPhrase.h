#pragma once

#include <QString>

// The check every screen that takes a seed phrase applies to what the user typed.
class SeedPhrase {
public:
    SeedPhrase() = delete;

    // "Required" for an empty required text, "Invalid seed phrase" for text that is not a BIP-39 phrase, else empty.
    static QString error(const QString& text, bool required);
};
