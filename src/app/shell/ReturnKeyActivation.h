#pragma once

#include <QObject>

class QQuickWindow;

// Return and Enter activate the focused button, check box, menu entry or row as Space does. Qt Quick's buttons take
// only Space, while a keyboard user expects Return to press what has the focus. Text inputs, lists and any element
// that handles Return itself keep it.
class ReturnKeyActivation : public QObject {
    Q_OBJECT

public:
    // Watches the window's key events for as long as the window lives.
    static void install(QQuickWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ReturnKeyActivation(QQuickWindow& window);
    QQuickWindow& m_window;
};
