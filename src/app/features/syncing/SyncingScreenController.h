#pragma once

#include "shell/ScreenController.h"

#include <qcoro/qcorotask.h>

// Runs the first cloud synchronisation after unlocking, shows its progress, and lets the user retry or skip
// syncing for the rest of the run after an error.
class SyncingScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progressValue READ progressValue NOTIFY progressValueChanged)

public:
    explicit SyncingScreenController(QObject* parent = nullptr);

    double progressValue() const;

    // Starts one synchronisation; "/" follows on success.
    Q_INVOKABLE void sync();
    // Skips syncing until the program ends and goes to the vault browser.
    Q_INVOKABLE void cancel();

signals:
    void progressValueChanged();

private:
    QCoro::Task<void> syncAsync();
};
