#pragma once

#include "shared/SeedPhrase.h"
#include "shell/ScreenController.h"

#include <QStringList>

// The seed phrase screen: a generated phrase behind a blur, or an existing phrase typed in, and the two
// confirmations the user must give before going on. The phrase stays in memory only.
class MnemonicScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList words READ words NOTIFY phraseChanged)
    Q_PROPERTY(bool backedUp READ backedUp WRITE setBackedUp NOTIFY checksChanged)
    Q_PROPERTY(bool writtenDown READ writtenDown WRITE setWrittenDown NOTIFY checksChanged)
    Q_PROPERTY(bool canProceed READ canProceed NOTIFY checksChanged)
    Q_PROPERTY(int revealIndex READ revealIndex NOTIFY revealIndexChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString seedText READ seedText WRITE setSeedText NOTIFY seedTextChanged)
    Q_PROPERTY(QString seedError READ seedError NOTIFY seedTextChanged)

public:
    enum class Mode { Generate, Restore };
    Q_ENUM(Mode)

    explicit MnemonicScreenController(QObject* parent = nullptr);

    QStringList words() const { return m_phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts); }
    const QString& phrase() const { return m_phrase; }
    bool backedUp() const { return m_backedUp; }
    void setBackedUp(bool value);
    bool writtenDown() const { return m_writtenDown; }
    void setWrittenDown(bool value);
    bool canProceed() const { return m_backedUp && m_writtenDown; }
    int revealIndex() const { return m_revealIndex; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString seedText() const { return m_seedText; }
    // Line breaks typed or pasted into the field are removed, not replaced.
    void setSeedText(const QString& text);
    QString seedError() const { return m_seedTouched ? SeedPhrase::error(m_seedText, true) : QString(); }

    // Replaces the phrase; the check boxes and the reveal stay as they are.
    Q_INVOKABLE void generate();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void copyPhrase();
    Q_INVOKABLE void continuePressed();

signals:
    void phraseChanged();
    void checksChanged();
    void revealIndexChanged();
    void modeChanged();
    void seedTextChanged();

private:
    QString m_phrase;
    bool m_backedUp = false;
    bool m_writtenDown = false;
    int m_revealIndex = 0;
    Mode m_mode = Mode::Generate;
    QString m_seedText;
    bool m_seedTouched = false;
};
