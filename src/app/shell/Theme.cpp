#include "Theme.h"

#include "Utils.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

Theme::Theme() {
    // The platform theme sets the application's font at start and again when the desktop's setting changes.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    updateFontScale();
    // Utils announces every pixel of a resize; the layout only cares when the breakpoint is crossed.
    connect(&Utils::instance(), &Utils::windowWidthChanged, this, [this, wasWide = wide()]() mutable {
        if (wide() != wasWide) {
            wasWide = wide();
            emit wideChanged();
        }
    });
}

Theme& Theme::instance() {
    static Theme* theme = new Theme();
    return *theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    Theme* theme = &instance();
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

bool Theme::wide() const {
    return Utils::isWide(Utils::instance().windowWidth());
}

qreal Theme::fontScaleFor(const QFont& font, qreal logicalDpi) {
    const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * logicalDpi / 72;
    return std::clamp(pixels / kDesignBodyPx, 1.0, kMaxFontScale);
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationFontChange) {
        updateFontScale();
    }
    return QObject::eventFilter(watched, event);
}

void Theme::updateFontScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal scale = fontScaleFor(QGuiApplication::font(), screen ? screen->logicalDotsPerInch() : 96);
    if (!qFuzzyCompare(scale, m_fontScale)) {
        m_fontScale = scale;
        emit fontScaleChanged();
    }
}

void Theme::setDark(bool dark) {
    if (dark != m_dark) {
        m_dark = dark;
        emit darkChanged();
    }
}

QColor Theme::divider(bool dark) {
    return dark ? QColor(0xFF, 0xFF, 0xFF, 0x33) : QColor(0x00, 0x00, 0x00, 0x1F);
}

QColor Theme::chip(bool dark) {
    return dark ? QColor(0x42, 0x42, 0x42) : QColor(0xE0, 0xE0, 0xE0);
}

QColor Theme::secondaryText(bool dark) {
    return dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x61, 0x61, 0x61);
}

QColor Theme::track(bool dark) {
    return dark ? QColor(0x55, 0x55, 0x55) : QColor(0xDD, 0xDD, 0xDD);
}

// Material's own dim is a light wash in the dark theme, which turns the dark window behind a dialog pale grey and
// the dialog, darker than it, into a hole; the dark theme dims with black instead.
QColor Theme::dim(bool dark) {
    return dark ? QColor(0x00, 0x00, 0x00, 0x99) : QColor(0x30, 0x30, 0x30, 0x99);
}

QColor Theme::wordChip(bool dark) {
    return dark ? QColor(0x37, 0x47, 0x4F) : QColor(0xE8, 0xF5, 0xE9);
}
