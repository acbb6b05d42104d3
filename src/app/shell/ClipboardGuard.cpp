#include "ClipboardGuard.h"

#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Often enough that the shown second changes within a quarter of a second of the real one.
constexpr std::chrono::milliseconds kTickInterval{250};

QByteArray digestOf(const QString& text) {
    // The UTF-16 bytes in place: no second copy of the secret is made to compare it.
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))),
        QCryptographicHash::Sha256);
}

std::chrono::milliseconds steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

QClipboard* systemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

ClipboardGuard& ClipboardGuard::instance() {
    static ClipboardGuard* guard = new ClipboardGuard();
    return *guard;
}

ClipboardGuard* ClipboardGuard::create(QQmlEngine*, QJSEngine*) {
    ClipboardGuard* guard = &instance();
    QQmlEngine::setObjectOwnership(guard, QQmlEngine::CppOwnership);
    return guard;
}

ClipboardGuard::ClipboardGuard() : m_clock(steadyNow) {
    m_tickTimer.setSingleShot(true);
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tickTimer, &QTimer::timeout, this, &ClipboardGuard::tick);
    if (QClipboard* clipboard = systemClipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &ClipboardGuard::onClipboardChanged);
    }
}

void ClipboardGuard::copySecret(const QString& text) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard) {
        return;
    }
    forget();
    auto* data = new QMimeData();
    data->setText(text);
    data->setData(kHintFormat, kHintSecret);
    clipboard->setMimeData(data);
    if (!clearingEnabled()) {
        return;
    }
    m_digest = digestOf(text);
    m_deadline = m_clock() + m_delay;
    tick();
}

bool ClipboardGuard::holdsOurSecret() const {
    const QClipboard* clipboard = systemClipboard();
    if (m_digest.isEmpty() || !clipboard) {
        return false;
    }
    const QMimeData* data = clipboard->mimeData();
    // Another password manager's secret of the same text would carry the hint too; a copy without the hint, even of
    // the same text, was made by somebody else and is theirs.
    return data && data->data(kHintFormat) == kHintSecret && digestOf(data->text()) == m_digest;
}

void ClipboardGuard::clearNow() {
    if (holdsOurSecret()) {
        if (QClipboard* clipboard = systemClipboard()) {
            clipboard->clear();
        }
    }
    forget();
}

QString ClipboardGuard::countdownMessage() const {
    if (m_secondsLeft <= 0) {
        return {};
    }
    return kCopiedMessage + QStringLiteral(" \u00b7 clears in %1 s").arg(m_secondsLeft);
}

bool ClipboardGuard::clearingEnabled() const {
    const PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    return !settings || settings->clearClipboard.get();
}

void ClipboardGuard::onClipboardChanged() {
    // Our own copy announces itself too; only content that is no longer ours ends the countdown.
    if (!m_digest.isEmpty() && !holdsOurSecret()) {
        forget();
    }
}

void ClipboardGuard::tick() {
    if (m_digest.isEmpty()) {
        return;
    }
    const std::chrono::milliseconds remaining = m_deadline - m_clock();
    if (remaining <= std::chrono::milliseconds::zero()) {
        clearNow();
        return;
    }
    setSecondsLeft(int((remaining.count() + 999) / 1000));
    m_tickTimer.start(std::min(kTickInterval, remaining));
}

void ClipboardGuard::setClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock(steadyNow);
}

void ClipboardGuard::forget() {
    m_tickTimer.stop();
    m_digest.clear();
    setSecondsLeft(0);
}

void ClipboardGuard::setSecondsLeft(int seconds) {
    if (seconds == m_secondsLeft) {
        return;
    }
    m_secondsLeft = seconds;
    emit secondsLeftChanged();
}
