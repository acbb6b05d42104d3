#include "ReturnKeyActivation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

ReturnKeyActivation::ReturnKeyActivation(QQuickWindow& window) : QObject(&window), m_window(window) {}

void ReturnKeyActivation::install(QQuickWindow& window) {
    window.installEventFilter(new ReturnKeyActivation(window));
}

bool ReturnKeyActivation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    QQuickItem* focused = m_window.activeFocusItem();
    // Every Qt Quick button (push, tool, check, radio, menu entry, delegate row) is an abstract button.
    if (!focused || !focused->inherits("QQuickAbstractButton")) {
        return false;
    }
    if (key->isAutoRepeat()) {
        return true;
    }
    // Pressed on the press and released on the release, as Space would be: the button's own pressed look and its
    // click on release follow.
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(watched, &space);
    return true;
}
