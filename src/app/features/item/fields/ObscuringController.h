#pragma once

#include "shell/Icons.h"

#include <QObject>
#include <QQmlEngine>

// One observable flag: whether a secret field hides its text. It starts true; each field owns its own.
class ObscuringController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each field creates its own PasswordFormFieldController or PINFormFieldController")
    Q_PROPERTY(bool obscured READ obscured WRITE setObscured NOTIFY obscuredChanged)
    // The glyph of the toggle button: an eye while hidden, a crossed eye while shown.
    Q_PROPERTY(QString glyph READ glyph NOTIFY obscuredChanged)

public:
    explicit ObscuringController(QObject* parent = nullptr) : QObject(parent) {}

    bool obscured() const { return m_obscured; }
    void setObscured(bool obscured);
    QString glyph() const { return m_obscured ? Icons::eye() : Icons::eyeSlash(); }
    Q_INVOKABLE void toggle() { setObscured(!m_obscured); }

signals:
    void obscuredChanged();

private:
    bool m_obscured = true;
};
