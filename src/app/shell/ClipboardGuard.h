#pragma once

#include <QByteArray>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <functional>

// Puts secrets (item values, seed phrases) on the system clipboard marked so clipboard managers keep them out of
// their history, and takes them off again after the "clear clipboard" delay, when the vault locks and when the
// application quits: only while the clipboard still holds what was put there, never somebody else's content.
class ClipboardGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Whole seconds until the clipboard is cleared, rounded up; 0 while no clearing is due.
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    // The "Copied" notice's text while a clearing is due ("… · clears in 30 s"), else "".
    Q_PROPERTY(QString countdownMessage READ countdownMessage NOTIFY secondsLeftChanged)

public:
    static constexpr std::chrono::milliseconds kClearDelay = std::chrono::seconds(30);
    // The format KDE's Klipper and other clipboard managers read; its content "secret" asks them not to keep it.
    static inline const QString kHintFormat = QStringLiteral("x-kde-passwordManagerHint");
    static inline const QByteArray kHintSecret = QByteArrayLiteral("secret");
    // The "Copied" notice's message, to which the countdown is added.
    static inline const QString kCopiedMessage = QStringLiteral("Successfully copied to clipboard");

    static ClipboardGuard& instance();
    static ClipboardGuard* create(QQmlEngine*, QJSEngine*);

    // Places text with the secret hint and, with the "clear clipboard" setting on, starts the countdown to clearing
    // it. Any earlier countdown is dropped: only the latest secret is ours to clear.
    void copySecret(const QString& text);
    // Clears the clipboard if it still holds the secret put there last; the countdown ends either way.
    void clearNow();
    // Whether the clipboard still holds, unchanged, the secret put there last.
    bool holdsOurSecret() const;

    int secondsLeft() const { return m_secondsLeft; }
    QString countdownMessage() const;
    // Tests shorten the delay rather than wait half a minute.
    void setClearDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    std::chrono::milliseconds clearDelay() const { return m_delay; }
    // A monotonic time the countdown is measured on. Tests put in one they move, so the delay passes without being
    // sat out; an empty one brings back the steady clock.
    using Clock = std::function<std::chrono::milliseconds()>;
    void setClock(Clock clock);

signals:
    void secondsLeftChanged();

private:
    ClipboardGuard();

    bool clearingEnabled() const;
    void onClipboardChanged();
    void tick();
    void forget();
    void setSecondsLeft(int seconds);

    std::chrono::milliseconds m_delay = kClearDelay;
    // A digest rather than the text: the secret itself must not linger in this process for the whole delay.
    QByteArray m_digest;
    Clock m_clock;
    std::chrono::milliseconds m_deadline{0};
    // Wakes the countdown: every tick interval, and once more at the deadline itself.
    QTimer m_tickTimer;
    int m_secondsLeft = 0;
};
