#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// The look shared by every screen: whether the window is wide (the desktop layout) or narrow (the phone layout),
// the palette and the spacing steps. QML reads it as Theme.<name>; C++ that paints or colours an entry uses the
// static accessors, so a colour is written once.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor alert READ alert CONSTANT)
    Q_PROPERTY(QColor favorite READ favorite CONSTANT)
    Q_PROPERTY(QColor link READ link CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor onPrimaryHint READ onPrimaryHint CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(int spacingSmall READ spacingSmall CONSTANT)
    Q_PROPERTY(int spacing READ spacing CONSTANT)
    Q_PROPERTY(int spacingLarge READ spacingLarge CONSTANT)
    Q_PROPERTY(int menuIconGap READ menuIconGap CONSTANT)

public:
    static Theme& instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    // Follows Utils.windowWidth and its one breakpoint.
    bool wide() const;

    static QColor primary() { return QColor(0x2E, 0x7D, 0x32); }
    static QColor accent() { return QColor(0x43, 0xA0, 0x47); }
    static QColor success() { return accent(); }
    static QColor danger() { return QColor(0xE5, 0x39, 0x35); }
    // The offline bar: darker than danger, so white text on it stays readable.
    static QColor alert() { return QColor(0xD3, 0x2F, 0x2F); }
    static QColor favorite() { return QColor(0xE9, 0x1E, 0x63); }
    static QColor link() { return QColor(0x1E, 0x88, 0xE5); }
    // The SVG "grey", not Qt::gray.
    static QColor muted() { return QColor(0x80, 0x80, 0x80); }
    static QColor onPrimary() { return QColor(Qt::white); }
    static QColor onPrimaryHint() { return QColor(0xC8, 0xE6, 0xC9); }
    // Laid over a blurred secret.
    static QColor scrim() { return QColor(0x42, 0x42, 0x42); }

    static int spacingSmall() { return 8; }
    static int spacing() { return 12; }
    static int spacingLarge() { return 24; }
    // Between a menu entry's glyph and its title.
    static int menuIconGap() { return 15; }

    // Colours that differ between the dark and the light Material theme.
    Q_INVOKABLE static QColor divider(bool dark);
    Q_INVOKABLE static QColor chip(bool dark);
    Q_INVOKABLE static QColor secondaryText(bool dark);
    Q_INVOKABLE static QColor track(bool dark);
    Q_INVOKABLE static QColor wordChip(bool dark);

signals:
    void wideChanged();

private:
    Theme();
};
