/*
 * Carries the window's size from one run to the next and decides whether a close request goes
 * through. Resizes are collected in m_pendingSize and written to the settings when the timer runs
 * out. A close request is either allowed or answered with closeGuardRequested, and forceClose()
 * then lets the following request pass. Without a settings service, sizes fall back to defaults,
 * nothing is stored and closing is not held up.
 */
#include "WindowSession.h"

#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"

#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

WindowSession::WindowSession(QObject* parent)
    : QObject(parent), m_persistence(ServiceRegistry::global().findShared<PersistenceService>()) {
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeSettleMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, &WindowSession::storeWindowSize);
}

WindowSession* WindowSession::to() {
    return ServiceRegistry::global().find<WindowSession>();
}

WindowSession* WindowSession::create(QQmlEngine*, QJSEngine*) {
    WindowSession* session = to();
    if (!session) {
        // Only reached when QML runs without start-up (a component test): register one so every reader agrees.
        ServiceRegistry::global().put<WindowSession>(std::make_shared<WindowSession>(nullptr));
        session = to();
    }
    QQmlEngine::setObjectOwnership(session, QQmlEngine::CppOwnership);
    return session;
}

void WindowSession::onInit() {
    // The desktop window reports its close button here (App.qml's onClosing) instead of closing.
    m_closeIntercepted = true;
}

void WindowSession::restoreSize(QQuickWindow& window) {
    const PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    const double width = settings ? settings->windowWidth.get() : 1200.0;
    const double height = settings ? settings->windowHeight.get() : 800.0;
    const QScreen* screen = window.screen();
    const int available = screen ? screen->availableGeometry().height() : kMinHeight;
    // The minimum is set before resize(), which reads it back as the lower bound. With 1080 pixels
    // available, a stored height of 800 is raised to 850; with 768 available, both the minimum and
    // the height become 768. The width has only its lower bound of 400.
    window.setMinimumSize(QSize(kMinWidth, std::min(kMinHeight, available)));
    window.resize(std::max(kMinWidth, int(width)), std::min(std::max(int(height), window.minimumHeight()), available));
}

void WindowSession::onWindowResized(int width, int height) {
    m_pendingSize = QSize(width, height);
    // Starting a running timer begins its interval again, so only the last size of a drag reaches
    // storeWindowSize().
    m_resizeTimer.start();
}

void WindowSession::storeWindowSize() {
    // A default QSize is invalid, so nothing is written before a first resize was reported.
    if (!m_persistence || !m_pendingSize.isValid()) {
        return;
    }
    m_console.warning(
        QStringLiteral("window resized: Size(%1, %2)").arg(m_pendingSize.width()).arg(m_pendingSize.height()));
    const auto width = m_persistence->windowWidth.set(m_pendingSize.width());
    const auto height = m_persistence->windowHeight.set(m_pendingSize.height());
    // Both values are set before either result is looked at, so a failure on the width does not
    // keep the height from being tried.
    if (!width.ok() || !height.ok()) {
        m_console.error(QStringLiteral("window size not stored"));
    }
}

int WindowSession::vaultChangesCount() const {
    return m_persistence ? m_persistence->vaultChangesCount.get() : 0;
}

bool WindowSession::syncEnabled() const {
    return m_persistence && m_persistence->sync.get();
}

bool WindowSession::onWindowClose(bool dialogOpen) {
    // Any one of these lets the window close: no takeover of the close button, a forced close, a
    // dialog already open, no waiting changes, or sync switched off.
    if (!m_closeIntercepted || m_forceClose || dialogOpen || vaultChangesCount() < 1 || !syncEnabled()) {
        return true;
    }
    emit closeGuardRequested(QStringLiteral("Unsynced Changes"), closeGuardText());
    return false;
}

void WindowSession::forceClose() {
    // Set before the signal, since a directly connected handler may close the window at once and
    // come back through onWindowClose().
    m_forceClose = true;
    emit windowCloseRequested();
}

QString WindowSession::closeGuardText() const {
    return QStringLiteral("There are ") + QString::number(vaultChangesCount()) +
           QStringLiteral(" unsynced changes you may want to sync first before exiting.");
}
