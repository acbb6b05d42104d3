#include "shell/UnlockProbe.h"

#include "common/Globals.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>

namespace {

// The first visible item of that name, depth first over the items drawn: delegates and pages are children of the
// items that show them, not of any QObject that findChildren would search.
QQuickItem* findVisible(QQuickItem* root, const QString& objectName) {
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (root->objectName() == objectName) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findVisible(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

QQuickItem* findShowing(QQuickWindow& window, const char* objectName) {
    return findVisible(window.contentItem(), QString::fromLatin1(objectName));
}

long long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

} // namespace

void UnlockProbe::startIfAsked(QQuickWindow& window) {
    const QString password = qEnvironmentVariable(qPrintable(kVariable));
    if (!password.isEmpty()) {
        new UnlockProbe(window, password);
    }
}

UnlockProbe::UnlockProbe(QQuickWindow& window, QString password)
    : QObject(&window), m_window(&window), m_password(std::move(password)) {
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &UnlockProbe::tick);
    m_timer.start();
}

void UnlockProbe::tick() {
    const qint64 now = m_clock.nsecsElapsed();
    if (m_submittedNs >= 0) {
        m_longestStallNs = std::max(m_longestStallNs, now - m_lastTickNs);
    }
    m_lastTickNs = now;
    if (!m_window || m_waitingForFrame) {
        return;
    }
    if (m_submittedNs < 0) {
        QQuickItem* field = findShowing(*m_window, "unlockPasswordField");
        if (!field) {
            return;
        }
        // Typed as a person types it, so the screen sees exactly what it sees then; Return submits.
        field->forceActiveFocus();
        for (const QChar c : m_password) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(m_window, &press);
            QCoreApplication::sendEvent(m_window, &release);
        }
        m_submittedNs = m_clock.nsecsElapsed();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &enter);
        return;
    }
    if (m_walletNs < 0 && Globals::wallet) {
        m_walletNs = now;
    }
    QQuickItem* list = findShowing(*m_window, "itemList");
    if (list && list->property("count").toInt() > 0) {
        m_waitingForFrame = true;
        connect(m_window, &QQuickWindow::frameSwapped, this, &UnlockProbe::finish, Qt::SingleShotConnection);
        m_window->update();
    }
}

void UnlockProbe::finish() {
    const qint64 drawn = m_clock.nsecsElapsed();
    m_timer.stop();
    m_longestStallNs = std::max(m_longestStallNs, drawn - m_lastTickNs);
    std::printf("submitted-ms %.3f\nwallet-ms %.3f\nlist-drawn-ms %.3f\nlongest-stall-ms %.3f\nrss-kb %lld\n",
                m_submittedNs / 1e6, (m_walletNs < 0 ? drawn : m_walletNs) / 1e6, drawn / 1e6, m_longestStallNs / 1e6,
                residentKb());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}
