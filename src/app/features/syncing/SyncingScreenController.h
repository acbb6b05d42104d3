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
    // After a failure on the storage's vault itself: it cannot be read, so replacing it is the way on.
    Q_PROPERTY(bool serverCopyUnreadable READ serverCopyUnreadable NOTIFY errorChanged)
    // After a failure to keep a copy of the storage's vault before replacing it: the user may go on without one.
    Q_PROPERTY(bool backupFailed READ backupFailed NOTIFY errorChanged)

public:
    explicit SyncingScreenController(QObject* parent = nullptr);

    double progressValue() const;
    QString errorDetail() const { return m_errorDetail; }
    bool settingsProblem() const { return m_settingsProblem; }
    bool serverCopyUnreadable() const { return m_serverCopyUnreadable; }
    bool backupFailed() const { return m_backupFailed; }
    // The storage form, coming back here to sync once saved.
    Q_INVOKABLE void openStorage();

    // Starts one synchronisation; "/" follows on success.
    Q_INVOKABLE void sync();
    // Skips syncing until the program ends and goes to the vault browser.
    Q_INVOKABLE void cancel();
    // After the user confirmed: replaces the storage's unreadable vault with this device's (the unreadable one is kept
    // as a backup there); "/" follows on success.
    Q_INVOKABLE void replaceServerCopy();
    // After the user confirmed: syncs once more, uploading even if no copy of the storage's vault can be kept.
    Q_INVOKABLE void syncWithoutBackup();

signals:
    void progressValueChanged();
    void errorChanged();

private:
    enum class Run { sync, syncWithoutBackup, replaceServerCopy };
    QCoro::Task<void> syncAsync(Run run);
    void fail(const QString& sentence, const QString& detail, bool settingsProblem);

    QString m_errorDetail;
    bool m_settingsProblem = false;
    bool m_serverCopyUnreadable = false;
    bool m_backupFailed = false;
};
