#pragma once

#include "shared/PendingExport.h"
#include "shell/ScreenController.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

// The vault's tools in one list: theme, cloud sync, time machine, exports, seed phrase, lock and reset. Two of them
// run here: the theme switch and the wallet export, which copies the sealed key (wallet.json) out of the vault's
// folder as "<address>.wallet.json" after the password was proved. The copy waits in the temp folder only while the
// folder chooser is open and is removed whatever the outcome; a file of that name in the chosen folder is replaced
// only once the user agreed, and kept beside it with the time appended.
class SettingsScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(bool canExportVault READ canExportVault CONSTANT)
    // The "clear clipboard" setting: copied secrets leave the clipboard again after a while.
    Q_PROPERTY(bool clearClipboard READ clearClipboard NOTIFY clearClipboardChanged)
    // The "lock on screen lock" and "lock before sleep" settings: the vault locks with the desktop session.
    Q_PROPERTY(bool lockOnScreenLock READ lockOnScreenLock NOTIFY lockOnScreenLockChanged)
    Q_PROPERTY(bool lockBeforeSleep READ lockBeforeSleep NOTIFY lockBeforeSleepChanged)
    // The "start at login" setting, kept true to the desktop's autostart entry.
    Q_PROPERTY(bool startAtLogin READ startAtLogin NOTIFY startAtLoginChanged)
    // Browser integration on: the row that leads to its screen says so.
    Q_PROPERTY(bool browserIntegration READ browserIntegration NOTIFY browserIntegrationChanged)

public:
    explicit SettingsScreenController(QObject* parent = nullptr);
    ~SettingsScreenController() override;

    QString theme() const { return m_theme; }
    // The box is open and holds at least one item.
    bool canExportVault() const;

    // "system", "dark" or "light": stored, applied to every open screen at once, and the settings view closes.
    Q_INVOKABLE void changeTheme(const QString& mode);
    // Turning sync on without a storage opens the storage form instead; saving it turns sync on.
    Q_INVOKABLE void setSync(bool on);
    Q_INVOKABLE void openStorage();
    bool clearClipboard() const;
    Q_INVOKABLE void setClearClipboard(bool on);
    bool lockOnScreenLock() const;
    Q_INVOKABLE void setLockOnScreenLock(bool on);
    bool lockBeforeSleep() const;
    Q_INVOKABLE void setLockBeforeSleep(bool on);
    bool startAtLogin() const;
    // Writes or removes the autostart entry first; the setting follows only what the disk now holds.
    Q_INVOKABLE void setStartAtLogin(bool on);
    bool browserIntegration() const;
    // The time machine with cloud sync on, else the dialog "Sync Required".
    Q_INVOKABLE void openTimeMachine();
    Q_INVOKABLE void exportWallet();
    Q_INVOKABLE void folderChosen(const QUrl& folder);
    Q_INVOKABLE void folderCancelled();
    Q_INVOKABLE void replaceConfirmed();
    Q_INVOKABLE void replaceDeclined();
    // The seed phrase from the biometric store; when none comes from it (a device without biometrics), a dialog says
    // why and where the phrase can still be found.
    Q_INVOKABLE void showSeed();
    // Back to the unlock screen with the wallet forgotten.
    Q_INVOKABLE void lock();

    // Completes true once the copy waits for its folder.
    QCoro::Task<bool> exportWalletAsync();
    // Completes true once the copy is in the folder.
    QCoro::Task<bool> exportWalletTo(QString folder, bool replace);
    // "<address>.wallet.json".
    static QString walletFileName(const QString& address);

signals:
    void themeChanged();
    void clearClipboardChanged();
    void lockOnScreenLockChanged();
    void lockBeforeSleepChanged();
    void startAtLoginChanged();
    void browserIntegrationChanged();
    void folderRequested();
    void replaceRequested(const QString& target, const QString& keptAs);
    void seedShown(const QStringList& words);

private:
    QString m_theme;
    // The wallet's copy in the temp folder, while the folder chooser or the replace question is open.
    PendingExport m_export;
};
