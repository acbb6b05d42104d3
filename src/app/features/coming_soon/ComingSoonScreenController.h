#pragma once

#include "shell/ScreenController.h"

// The stand-in of a route whose screen is not built yet: its title and a way out.
class ComingSoonScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    explicit ComingSoonScreenController(QObject* parent = nullptr);

    QString title() const { return m_title; }
    // Back to the previous route. Leaving the syncing stand-in counts as cancelling the sync, as the real
    // screen's Close does, so the guard does not send the user there again in this run.
    Q_INVOKABLE void leave();

private:
    QString m_route;
    QString m_title;
};
