#pragma once

#include "shell/ScreenController.h"

#include <qcoro/qcorotask.h>

// Unlocking the vault with its password (decrypted in a worker thread), or in password prompt mode, proving the
// password to another screen. Wrong passwords count against the attempts in unlock mode; the last one erases the
// local vault.
class UnlockScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordChanged)
    Q_PROPERTY(bool passwordPrompt READ passwordPrompt CONSTANT)
    Q_PROPERTY(int attemptsLeft READ attemptsLeft NOTIFY attemptsLeftChanged)
    Q_PROPERTY(bool canProceed READ canProceed NOTIFY passwordChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY passwordHiddenChanged)

public:
    static inline const QString kPasswordPromptMode = QStringLiteral("password_prompt");

    explicit UnlockScreenController(QObject* parent = nullptr);

    QString password() const { return m_password; }
    void setPassword(const QString& text);
    // Shown under the field; it never blocks an attempt.
    QString passwordError() const;
    bool passwordPrompt() const { return m_passwordPrompt; }
    int attemptsLeft() const { return m_attemptsLeft; }
    bool canProceed() const { return !m_password.isEmpty(); }
    bool passwordHidden() const { return m_passwordHidden; }
    void setPasswordHidden(bool hidden);

    Q_INVOKABLE void unlock();
    Q_INVOKABLE void cancel();
    QCoro::Task<void> unlockAsync();

signals:
    void passwordChanged();
    void attemptsLeftChanged();
    void passwordHiddenChanged();

private:
    QCoro::Task<void> onWrongPassword(QString error);
    void forgetPassword();

    QString m_password;
    bool m_touched = false;
    bool m_passwordPrompt = false;
    int m_attemptsLeft = 5;
    bool m_passwordHidden = true;
};
