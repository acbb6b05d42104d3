#pragma once

#include "shell/ScreenController.h"

#include <QStringList>

// The vault browser's frame until the browser itself is built: the items' titles and the sync button's state.
class MainScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList titles READ titles NOTIFY titlesChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(int unsyncedChanges READ unsyncedChanges NOTIFY titlesChanged)
    Q_PROPERTY(bool syncEnabled READ syncEnabled CONSTANT)

public:
    explicit MainScreenController(QObject* parent = nullptr);

    QStringList titles() const { return m_titles; }
    bool syncing() const { return false; }
    int unsyncedChanges() const;
    bool syncEnabled() const;

    // Reads the titles of the open item box.
    Q_INVOKABLE void load();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void lock();

signals:
    void titlesChanged();
    void syncingChanged();

private:
    QStringList m_titles;
};
