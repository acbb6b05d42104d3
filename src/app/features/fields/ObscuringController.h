#pragma once

#include <QObject>
#include <QQmlEngine>

// One observable flag: whether a secret field hides its text. It starts true; each field owns its own.
class ObscuringController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each field creates its own PasswordFormFieldController or PINFormFieldController")
    Q_PROPERTY(bool obscured READ obscured WRITE setObscured NOTIFY obscuredChanged)
    // The eye glyph of the toggle button: f06e while hidden, f070 while shown.
    Q_PROPERTY(QString glyph READ glyph NOTIFY obscuredChanged)

public:
    explicit ObscuringController(QObject* parent = nullptr) : QObject(parent) {}

    bool obscured() const { return m_obscured; }
    void setObscured(bool obscured);
    QString glyph() const { return m_obscured ? QStringLiteral("\uf06e") : QStringLiteral("\uf070"); }
    Q_INVOKABLE void toggle() { setObscured(!m_obscured); }

signals:
    void obscuredChanged();

private:
    bool m_obscured = true;
};
