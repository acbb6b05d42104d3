#include "StrictUtf8.h"

#include <QStringDecoder>

std::optional<QString> StrictUtf8::decode(QByteArrayView bytes) {
    // Stateless: a sequence cut off at the end is an error too, not something kept for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // The rest of what was read may be a secret.
        text.fill(QChar());
        return std::nullopt;
    }
    return text;
}

QString StrictUtf8::escaped(QByteArrayView bytes) {
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            text.append(QLatin1Char(c));
        } else {
            text.append(QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0')));
        }
    }
    return text;
}
