/*
 * Converts item keys to text and route text back to keys.
 */
#include "ItemKey.h"

ItemKey ItemKey::fromRouteText(const QString& text) {
    bool isNumber = false;
    // The flag decides, not the number: "0" is a key, while "abc" also yields 0 but is none.
    const uint number = text.toUInt(&isNumber);
    return isNumber ? ItemKey(BoxKey(quint32(number))) : ItemKey();
}

QString ItemKey::text() const {
    if (!m_key) {
        return {};
    }
    if (const auto* number = std::get_if<quint32>(&*m_key)) {
        return QString::number(*number);
    }
    return std::get<QString>(*m_key);
}
