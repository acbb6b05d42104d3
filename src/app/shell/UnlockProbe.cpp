#include "shell/UnlockProbe.h"

#include "shell/ResidentSize.h"

#include "box/HiveManager.h"
#include "common/Globals.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// The first visible item of that name, depth first over the items drawn: delegates and pages are children of the
// items that show them, not of any QObject that findChildren would search.
QQuickItem* findVisible(QQuickItem* root, const QString& objectName) {
    // An invisible item hides its children as well, so the whole subtree is skipped.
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

// Counts only the time the calling thread spends on the processor. It stands still while the
// thread waits, which lets tick() tell a busy thread from a blocked one.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

void UnlockProbe::startIfAsked(QQuickWindow& window) {
    const QString password = qEnvironmentVariable(qPrintable(kVariable));
    if (!password.isEmpty()) {
        // The window becomes the parent and deletes the probe with itself, so no pointer is kept
        // here.
        new UnlockProbe(window, password);
    }
}

UnlockProbe::UnlockProbe(QQuickWindow& window, QString password)
    : QObject(&window), m_window(&window), m_password(std::move(password)),
      m_query(qEnvironmentVariable(qPrintable(kSearchVariable))),
      m_traceStalls(qEnvironmentVariableIsSet("ORVI_BENCH_TRACE")) {
    // The recorded times count from here, not from the submission: submitted-ms 900 and
    // list-drawn-ms 1300 mean an unlock of 400 ms.
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    // With a tick due every millisecond, a longer gap between two ticks shows how long the event
    // loop was kept from running.
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &UnlockProbe::tick);
    connect(
        &window, &QQuickWindow::frameSwapped, this, [this] { m_firstFrameNs = m_clock.nsecsElapsed(); },
        Qt::SingleShotConnection);
    m_timer.start();
}

void UnlockProbe::tick() {
    const qint64 now = m_clock.nsecsElapsed();
    if (m_traceStalls && m_submittedNs >= 0 && now - m_lastTickNs > 8'000'000) {
        std::printf("stall %.1f at %.1f\n", (now - m_lastTickNs) / 1e6, m_lastTickNs / 1e6);
    }
    if (m_editing) {
        m_editStallNs = std::max(m_editStallNs, now - m_lastTickNs);
        m_lastTickNs = now;
        return;
    }
    if (m_searching) {
        m_searchStallNs = std::max(m_searchStallNs, now - m_lastTickNs);
        m_lastTickNs = now;
        searchTick(now);
        return;
    }
    const qint64 cpu = threadCpuNs();
    if (m_submittedNs >= 0) {
        m_longestStallNs = std::max(m_longestStallNs, now - m_lastTickNs);
        m_longestBusyNs = std::max(m_longestBusyNs, cpu - m_lastTickCpuNs);
    }
    m_lastTickNs = now;
    m_lastTickCpuNs = cpu;
    if (!m_window || m_waitingForFrame) {
        return;
    }
    if (m_submittedNs < 0) {
        // Nobody types a password within half a second of the window showing: start-up, and the work the unlock
        // screen starts ahead, are over by then, and belong to the start-up benchmark, not to this one.
        constexpr qint64 kReadingNs = 500'000'000;
        if (m_firstFrameNs < 0 || now - m_firstFrameNs < kReadingNs) {
            return;
        }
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
        if (m_traceStalls) {
            std::printf("wallet at %.1f\n", now / 1e6);
        }
    }
    // Drawn once the view holds every row of its model: a list reaches an empty view in steps.
    QQuickItem* list = findShowing(*m_window, "itemList");
    const QObject* model = list ? list->property("model").value<QObject*>() : nullptr;
    if (list && model && list->property("count").toInt() > 0 &&
        list->property("count").toInt() == model->property("count").toInt()) {
        m_waitingForFrame = true;
        connect(m_window, &QQuickWindow::frameSwapped, this, &UnlockProbe::listDrawn, Qt::SingleShotConnection);
        m_window->update();
    }
}

void UnlockProbe::listDrawn() {
    const qint64 drawn = m_clock.nsecsElapsed();
    m_longestStallNs = std::max(m_longestStallNs, drawn - m_lastTickNs);
    m_longestBusyNs = std::max(m_longestBusyNs, threadCpuNs() - m_lastTickCpuNs);
    std::printf("submitted-ms %.3f\nwallet-ms %.3f\nlist-drawn-ms %.3f\nlongest-stall-ms %.3f\nlongest-busy-ms "
                "%.3f\nrss-kb %lld\n",
                m_submittedNs / 1e6, (m_walletNs < 0 ? drawn : m_walletNs) / 1e6, drawn / 1e6, m_longestStallNs / 1e6,
                m_longestBusyNs / 1e6, ResidentSize::kilobytes());
    std::fflush(stdout);
    m_waitingForFrame = false;
    m_editing = true;
    m_lastTickNs = m_clock.nsecsElapsed();
    // Half a second later, with the list scrolled to its middle.
    if (QQuickItem* list = findShowing(*m_window, "itemList")) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, list->property("count").toInt() / 2),
                                  Q_ARG(int, 1));
    }
    QTimer::singleShot(500, this, &UnlockProbe::edit);
}

void UnlockProbe::edit() {
    QQuickItem* list = m_window ? findShowing(*m_window, "itemList") : nullptr;
    auto* model = list ? list->property("model").value<QAbstractItemModel*>() : nullptr;
    Box* box = HiveManager::items();
    if (!model || !box) {
        std::printf("no list to change\n");
        QCoreApplication::exit(1);
        return;
    }
    // An item from the middle of the box, saved as just changed: the list sorted by date moves it to its top.
    const std::vector<BoxKey> keys = box->keys();
    const std::vector<ItemPtr> values = box->values();
    // One index serves both vectors, so keys() and values() must list the box in the same order.
    // Five items give index 2; an empty box would have no valid index, but this phase starts only
    // after the list showed items.
    const size_t middle = values.size() / 2;
    HiveOrviItem changed = *values[middle];
    changed.metadata.updatedTime = QDateTime::currentDateTimeUtc();
    // The model may signal several times for one save; the flag lets only the first arm the wait
    // for a frame.
    const auto shown = [this] {
        if (!m_waitingForFrame) {
            m_waitingForFrame = true;
            connect(m_window, &QQuickWindow::frameSwapped, this, &UnlockProbe::editDrawn, Qt::SingleShotConnection);
            m_window->update();
        }
    };
    // Connected before the save, since the model may signal while put() is still running.
    m_editShown = {connect(model, &QAbstractItemModel::dataChanged, this, shown),
                   connect(model, &QAbstractItemModel::modelReset, this, shown)};
    m_editNs = m_clock.nsecsElapsed();
    m_editStallNs = 0;
    const Result<void> saved = box->put(keys[middle], std::move(changed));
    m_savedNs = m_clock.nsecsElapsed();
    // Restarting the gap here keeps the time inside put() out of edit-stall-ms; save-ms reports it
    // instead.
    m_lastTickNs = m_savedNs;
    if (!saved) {
        std::printf("the change was not saved: %s\n", qPrintable(saved.error()));
        QCoreApplication::exit(1);
    }
}

void UnlockProbe::editDrawn() {
    const qint64 drawn = m_clock.nsecsElapsed();
    m_editStallNs = std::max(m_editStallNs, drawn - m_lastTickNs);
    // Both times start at m_editNs, so edit-ms includes save-ms: 12 ms to save and 30 ms until
    // drawn leave 18 ms for the view.
    std::printf("save-ms %.3f\nedit-ms %.3f\nedit-stall-ms %.3f\n", (m_savedNs - m_editNs) / 1e6,
                (drawn - m_editNs) / 1e6, m_editStallNs / 1e6);
    std::fflush(stdout);
    // Otherwise a model change during the search would arm editDrawn() again.
    for (const QMetaObject::Connection& connection : m_editShown) {
        disconnect(connection);
    }
    m_editing = false;
    m_waitingForFrame = false;
    if (m_query.isEmpty()) {
        m_timer.stop();
        QCoreApplication::exit(0);
        return;
    }
    m_searching = true;
    m_lastTickNs = m_clock.nsecsElapsed();
}

void UnlockProbe::searchTick(qint64 now) {
    if (!m_window || m_waitingForFrame) {
        return;
    }
    QQuickItem* field = findShowing(*m_window, "searchField");
    if (!field) {
        // The start time also marks the button as clicked, so later ticks just wait for the field
        // to appear.
        if (m_searchStartNs < 0) {
            // The search button's own handler opens the page, as a click would.
            if (QQuickItem* button = findShowing(*m_window, "searchButton")) {
                m_searchStartNs = now;
                QMetaObject::invokeMethod(button, "clicked");
            }
        }
        return;
    }
    // A letter every 40 ms, 25 a second: faster than people type, so the searches overlap when one takes longer.
    if (m_typed < m_query.size()) {
        // The pause runs from the end of the previous letter's handling: a key sent at 1000 ms and
        // handled by 1003 ms is followed no earlier than 1043 ms.
        if (m_lastKeyNs >= 0 && now - m_lastKeyNs < 40'000'000) {
            return;
        }
        // The window passes key events to the item with active focus, so the field takes it again
        // before each letter.
        field->forceActiveFocus();
        const QString letter(m_query[m_typed++]);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, letter);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, letter);
        QCoreApplication::sendEvent(m_window, &press);
        QCoreApplication::sendEvent(m_window, &release);
        m_lastKeyNs = m_clock.nsecsElapsed();
        if (m_traceStalls) {
            std::printf("key at %.1f\n", m_lastKeyNs / 1e6);
        }
        return;
    }
    // Done when the page's delegate holds the whole query and has its results: no search is under way.
    QQuickItem* page = findShowing(*m_window, "searchPage");
    const QObject* delegate = page ? page->property("delegate").value<QObject*>() : nullptr;
    if (!delegate || delegate->property("query").toString() != m_query || delegate->property("searching").toBool()) {
        return;
    }
    m_waitingForFrame = true;
    connect(m_window, &QQuickWindow::frameSwapped, this, &UnlockProbe::searchDrawn, Qt::SingleShotConnection);
    m_window->update();
}

void UnlockProbe::searchDrawn() {
    const qint64 drawn = m_clock.nsecsElapsed();
    m_timer.stop();
    m_searchStallNs = std::max(m_searchStallNs, drawn - m_lastTickNs);
    // search-ms runs from the last letter to the drawn results, while the stall is the longest gap
    // of the whole search phase, typing included.
    std::printf("search-stall-ms %.3f\nsearch-ms %.3f\n", m_searchStallNs / 1e6, (drawn - m_lastKeyNs) / 1e6);
    std::fflush(stdout);
    QCoreApplication::exit(0);
}
