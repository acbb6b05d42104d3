#pragma once

#include <QString>

// The filters applied to typed and pasted text: each drops the characters it refuses and keeps the rest in order.
class InputFormatters {
public:
    using Filter = QString (*)(const QString&);

    // Drops every whitespace character (spaces, tabs, line breaks).
    static QString inputFormatterRestrictSpaces(const QString& text);
    // Keeps only the digits 0 to 9.
    static QString inputFormatterNumericOnly(const QString& text);
    // Keeps only the digits and "/" (the date field).
    static QString inputFormatterDate(const QString& text);
    // Drops line breaks (the seed-phrase field): words on adjacent lines run together.
    static QString inputFormatterNoLineBreaks(const QString& text);
};
