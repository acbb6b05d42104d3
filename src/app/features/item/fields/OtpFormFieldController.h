#pragma once

#include "otp/OtpUri.h"

#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include <functional>
#include <optional>

// The live code of one one-time-code field: the code of the URI being edited and its countdown, moved on the
// second, the next code in the last seconds, and the QR code of the URI on request. A counter-based code shows only
// the code handed to it (the item screen spends the counter).
class OtpFormFieldController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString uri READ uri WRITE setUri NOTIFY uriChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY uriChanged)
    Q_PROPERTY(bool counted READ counted NOTIFY uriChanged)
    Q_PROPERTY(int period READ period NOTIFY uriChanged)
    Q_PROPERTY(QString issuer READ issuer NOTIFY uriChanged)
    Q_PROPERTY(QString account READ account NOTIFY uriChanged)
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(QString nextCode READ nextCode NOTIFY codeChanged)
    Q_PROPERTY(bool showNext READ showNext NOTIFY codeChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY codeChanged)

public:
    explicit OtpFormFieldController(QObject* parent = nullptr);

    QString uri() const { return m_uri; }
    void setUri(const QString& uri);
    QString problem() const { return m_problem; }
    bool counted() const { return m_otp && m_otp->kind == OtpUri::Kind::hotp; }
    int period() const { return m_otp && !counted() ? int(m_otp->period) : 0; }
    QString issuer() const { return m_otp ? m_otp->issuer : QString(); }
    QString account() const { return m_otp ? m_otp->account : QString(); }
    QString code() const { return m_code; }
    QString nextCode() const { return m_nextCode; }
    bool showNext() const { return !m_nextCode.isEmpty() && m_secondsLeft <= kNextCodeSeconds; }
    int secondsLeft() const { return m_secondsLeft; }

    static constexpr int kNextCodeSeconds = 5;

    // Shows the counter-based code of formField, which its item screen takes (spending the counter).
    Q_INVOKABLE void showNextCountedCode(QObject* formField);
    // The QR code of the URI as a PNG data URL; empty when the URI is refused.
    Q_INVOKABLE QString qrDataUrl() const;

    // Seconds since 1970 as the field reads the time; tests fix it.
    void setClock(std::function<qint64()> clock);
    void tick();

signals:
    void uriChanged();
    void codeChanged();

private:
    QString m_uri;
    std::optional<OtpUri> m_otp;
    QString m_problem;
    QString m_code;
    QString m_nextCode;
    int m_secondsLeft = 0;
    QTimer m_timer;
    std::function<qint64()> m_clock;
};
