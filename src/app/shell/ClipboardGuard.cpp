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

ClipboardGuard::ClipboardGuard() {
    m_clearTimer.setSingleShot(true);
    m_clearTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clearTimer, &QTimer::timeout, this, &ClipboardGuard::clearNow);
    m_tickTimer.setInterval(kTickInterval);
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
    m_deadline = QDeadlineTimer(m_delay, Qt::PreciseTimer);
    m_clearTimer.start(m_delay);
    m_tickTimer.start();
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
    const qint64 remaining = std::max<qint64>(0, m_deadline.remainingTime());
    setSecondsLeft(int((remaining + 999) / 1000));
}

void ClipboardGuard::forget() {
    m_clearTimer.stop();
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
