/*
 * Turns a byte count into short text by picking a 1024-based unit, then printing a whole number or
 * a rounded fraction.
 */
#include "ByteSize.h"

#include <array>

QString ByteSize::format(qint64 bytes, int decimals) {
    static const std::array<QString, 6> units{QStringLiteral("B"),  QStringLiteral("KB"), QStringLiteral("MB"),
                                              QStringLiteral("GB"), QStringLiteral("TB"), QStringLiteral("PB")};
    // Negative counts also end here and print as plain bytes.
    if (bytes < 1024) {
        return QString::number(bytes) + QLatin1Char(' ') + units[0];
    }
    size_t unit = 0;
    qint64 divisor = 1;
    while (unit + 1 < units.size() && bytes / divisor >= 1024) {
        divisor *= 1024;
        ++unit;
    }
    // 2048 leaves no remainder and gives "2 KB"; 1536 leaves 512 and goes on to "1.50 KB".
    if (bytes % divisor == 0) {
        return QString::number(bytes / divisor) + QLatin1Char(' ') + units[unit];
    }
    const double value = static_cast<double>(bytes) / static_cast<double>(divisor);
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + units[unit];
}
