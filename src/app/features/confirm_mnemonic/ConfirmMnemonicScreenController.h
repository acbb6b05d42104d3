#pragma once

#include "shell/ScreenController.h"

// The seed confirmation: the phrase typed again must equal the shown one exactly before the vault key is derived.
class ConfirmMnemonicScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString seedError READ seedError NOTIFY textChanged)

public:
    explicit ConfirmMnemonicScreenController(QObject* parent = nullptr);

    QString text() const { return m_text; }
    // Line breaks are removed, as in every seed phrase field.
    void setText(const QString& text);
    QString seedError() const;

    Q_INVOKABLE void continuePressed();

signals:
    void textChanged();

private:
    QString m_expected;
    QString m_text;
    bool m_touched = false;
};
