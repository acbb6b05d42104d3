#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// Every item drawn under root, depth first in declaration order: delegates of a Repeater or a view are children of
// their parent item on screen, not of any QObject that findChildren would search.
inline QList<QQuickItem*> itemsUnder(QQuickItem* root) {
    QList<QQuickItem*> found;
    if (!root) {
        return found;
    }
    for (QQuickItem* child : root->childItems()) {
        found << child << itemsUnder(child);
    }
    return found;
}

// The first visible element of that name under root, depth first; hidden branches are not searched.
inline QQuickItem* findVisible(QQuickItem* root, const QString& objectName) {
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (root->objectName() == objectName) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findVisible(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

// A left click at the element's centre, where a user aims.
inline void clickCentre(QQuickWindow* window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Waits until the element can be clicked where it is drawn: shown, enabled, and in the same place, size, scale and
// opacity (its ancestors' included) on the scene for three frames in a row. An opening popup, a dialog scaling in or
// a list scrolling towards a row moves its elements on every frame until it has come to rest. Frames are requested
// while waiting, so a scene with nothing left to animate is seen still at once; no fixed time is waited. False when
// the element is destroyed before it comes to rest.
inline bool waitStill(QQuickWindow* window, QQuickItem* item, int timeoutMs = 15000) {
    if (!window || !item) {
        return false;
    }
    const QPointer<QQuickItem> watched(item);
    struct Seen {
        QRectF rect;
        qreal opacity = -1;
        bool operator==(const Seen&) const = default;
    };
    Seen last;
    int stillFrames = 0;
    const auto sample = [&] {
        if (!watched || !watched->isVisible() || !watched->isEnabled()) {
            stillFrames = 0;
            return;
        }
        qreal opacity = 1;
        for (const QQuickItem* up = watched; up; up = up->parentItem()) {
            opacity *= up->opacity();
        }
        const Seen now{watched->mapRectToScene(watched->boundingRect()), opacity};
        stillFrames = now == last && opacity > 0 ? stillFrames + 1 : 0;
        last = now;
    };
    const QMetaObject::Connection frames = QObject::connect(window, &QQuickWindow::afterAnimating, sample);
    // An element destroyed meanwhile (a list rebuilt its rows) ends the wait at once: the caller looks it up again.
    const bool still = QTest::qWaitFor(
        [&] {
            window->update();
            return !watched || stillFrames >= 3;
        },
        timeoutMs);
    QObject::disconnect(frames);
    return still && watched;
}
