#pragma once

#include "shell/ScreenController.h"

#include <qcoro/qcorotask.h>

// Runs the first cloud synchronisation after unlocking, shows its progress, and lets the user retry or skip
// syncing for the rest of the run after an error.
class SyncingScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progressValue READ progressValue NOTIFY progressValueChanged)
    // After a failure: the technical text behind the plain sentence (statusMessage) and whether the storage's
    // settings are the likely cause (none, refused, missing bucket ...), so the screen offers the form first.
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY errorChanged)
    Q_PROPERTY(bool settingsProblem READ settingsProblem NOTIFY errorChanged)

public:
    explicit SyncingScreenController(QObject* parent = nullptr);

    double progressValue() const;
    QString errorDetail() const { return m_errorDetail; }
    bool settingsProblem() const { return m_settingsProblem; }
    // The storage form, coming back here to sync once saved.
    Q_INVOKABLE void openStorage();

    // Starts one synchronisation; "/" follows on success.
    Q_INVOKABLE void sync();
    // Skips syncing until the program ends and goes to the vault browser.
    Q_INVOKABLE void cancel();

signals:
    void progressValueChanged();
    void errorChanged();

private:
    QCoro::Task<void> syncAsync();
    void fail(const QString& sentence, const QString& detail, bool settingsProblem);

    QString m_errorDetail;
    bool m_settingsProblem = false;
};
