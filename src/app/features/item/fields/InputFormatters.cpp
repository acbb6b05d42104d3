/*
 * Cleans entered text by deleting every match of a pattern that names the refused characters; each
 * pattern is built once, on first use.
 */
#include "InputFormatters.h"

#include <QRegularExpression>

namespace {

QString dropMatches(const QString& text, const QRegularExpression& pattern) {
    // remove() works in place, so it needs a copy.
    QString result = text;
    return result.remove(pattern);
}

} // namespace

QString InputFormatters::inputFormatterRestrictSpaces(const QString& text) {
    // The Unicode option makes \s cover spaces outside ASCII, such as the no-break space.
    static const QRegularExpression whitespace(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    return dropMatches(text, whitespace);
}

QString InputFormatters::inputFormatterNumericOnly(const QString& text) {
    static const QRegularExpression notDigit(QStringLiteral("[^0-9]"));
    return dropMatches(text, notDigit);
}

QString InputFormatters::inputFormatterDate(const QString& text) {
    // Only characters are filtered, not their order: "12.03/2020" becomes "1203/2020".
    static const QRegularExpression notDateCharacter(QStringLiteral("[^0-9/]"));
    return dropMatches(text, notDateCharacter);
}

QString InputFormatters::inputFormatterNoLineBreaks(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    return dropMatches(text, lineBreak);
}
