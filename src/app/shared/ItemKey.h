#pragma once

#include "records/BoxKey.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

// An item's key in the item box as the screens hand it around: QML receives it from the item list and gives it back
// to C++ unchanged, so no key is ever rebuilt from text by guessing its kind. Only a route parameter, which is text
// by contract, is read with fromRouteText.
class ItemKey {
    Q_GADGET
    QML_VALUE_TYPE(itemKey)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(bool valid READ valid)

public:
    ItemKey() = default;
    explicit ItemKey(BoxKey key) : m_key(std::move(key)) {}
    static ItemKey from(const std::optional<BoxKey>& key) { return key ? ItemKey(*key) : ItemKey(); }

    // The item screen's "hiveKey" parameter: the decimal text of the integer key the box gives every item.
    // Anything else is no key.
    static ItemKey fromRouteText(const QString& text);

    bool valid() const { return m_key.has_value(); }
    // Only for a valid key.
    const BoxKey& boxKey() const { return *m_key; }
    // The decimal text of an integer key, the text of a text key, empty for no key: for names, messages and the
    // route parameter.
    QString text() const;

    bool operator==(const ItemKey&) const = default;

private:
    std::optional<BoxKey> m_key;
};
