#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

// One entry of a menu built in C++, as QML reads it (modelData.title, modelData.key, ...): a leading glyph, a title,
// an optional trailing mark and what the caller dispatches on when it is chosen. Menus are lists of these in a
// QVariantList, so a view's model reads each entry's properties directly.
struct MenuEntry {
    Q_GADGET
    QML_VALUE_TYPE(menuEntry)
    Q_PROPERTY(QVariant key MEMBER key)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QColor iconColor MEMBER iconColor)
    Q_PROPERTY(QString trailing MEMBER trailing)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(bool brand MEMBER brand)

public:
    // A sort attribute, a category name, an ItemAction, a screen's action name: whatever the menu's owner expects.
    QVariant key;
    QString title;
    QString icon;
    // Transparent: the glyph takes the text colour.
    QColor iconColor = Qt::transparent;
    QString trailing;
    bool enabled = true;
    // The glyph is a brand's logo, drawn from the brands font.
    bool brand = false;

    bool operator==(const MenuEntry&) const = default;

    // The entry as the QVariant a menu list holds.
    QVariant toVariant() const { return QVariant::fromValue(*this); }
    // An entry read back from a menu list; a default entry for anything else.
    static MenuEntry from(const QVariant& value) { return value.value<MenuEntry>(); }
};
