#pragma once

#include "shell/ScreenController.h"

#include <qcoro/qcorotask.h>

// The vault password: checks both fields, seals the vault key into wallet.json, opens the item box and greets the
// user. The key and the phrase arrive as route parameters and never leave memory except sealed in the wallet file.
class CreatePasswordScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordChanged)
    Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY confirmationChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool confirmationHidden READ confirmationHidden WRITE setConfirmationHidden NOTIFY hiddenChanged)

public:
    explicit CreatePasswordScreenController(QObject* parent = nullptr);

    QString password() const { return m_password; }
    void setPassword(const QString& text);
    QString confirmation() const { return m_confirmation; }
    void setConfirmation(const QString& text);
    QString passwordError() const { return m_validate ? validated(m_password) : QString(); }
    QString confirmationError() const { return m_validate ? validated(m_confirmation) : QString(); }
    bool passwordHidden() const { return m_passwordHidden; }
    void setPasswordHidden(bool hidden);
    bool confirmationHidden() const { return m_confirmationHidden; }
    void setConfirmationHidden(bool hidden);

    // Both fields get the same new generated password, shown in clear.
    Q_INVOKABLE void generate();
    Q_INVOKABLE void confirm();
    // Completes once the vault is created (true) or the form stays (false).
    QCoro::Task<bool> confirmAsync();

signals:
    void passwordChanged();
    void confirmationChanged();
    void hiddenChanged();

private:
    static QString validated(const QString& text);
    void fail(const QString& step, const QString& error);

    QString m_privateKeyHex;
    QString m_password;
    QString m_confirmation;
    bool m_passwordHidden = true;
    bool m_confirmationHidden = true;
    bool m_validate = false;
};
