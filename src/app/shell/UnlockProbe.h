#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>

class QQuickWindow;

// For the unlock benchmark (bench/unlock_to_list.py) only: with ORVI_BENCH_UNLOCK set to the vault's password, the
// application types it into the unlock screen half a second after the window first showed, and submits it, then prints
// when the wallet opened, when the first frame showing the vault's whole list was swapped (a list reaches an empty view
// in steps: the frame after the last), the longest the user-interface thread went without running its event loop in
// between, and its resident size. A timer that asks to run every millisecond measures the stalls: a gap between two
// of its runs is time the thread spent elsewhere; the thread's processor time over the same gap tells how much of it
// was this thread's own work. Then, with the list
// scrolled to its middle, it saves one item of the box as just changed, and prints how long the save took, the time
// from the save to the changed list drawn and the longest stall after the save until then. With
// ORVI_BENCH_SEARCH set to a query as well, it then opens the search page, types the query letter by letter as a quick
// typist would and prints the longest stall from the search button to the drawn results of the whole query, and the
// time from the last letter to those results, before it quits. ORVI_BENCH_TRACE set too prints every stall over half a
// frame, and when it began, to find where they happen.
class UnlockProbe : public QObject {
public:
    static inline const QString kVariable = QStringLiteral("ORVI_BENCH_UNLOCK");
    static inline const QString kSearchVariable = QStringLiteral("ORVI_BENCH_SEARCH");

    // Starts the probe when the variable is set; it lives as long as the window.
    static void startIfAsked(QQuickWindow& window);

private:
    UnlockProbe(QQuickWindow& window, QString password);
    void tick();
    void listDrawn();
    void edit();
    void editDrawn();
    // One step of the search: open the page, type the next letter, or wait for the results.
    void searchTick(qint64 now);
    void searchDrawn();

    QPointer<QQuickWindow> m_window;
    QString m_password;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    qint64 m_longestStallNs = 0;
    // The thread's own processor time at the last tick, and the most it used between two ticks: the part of a stall
    // this process computed, as against time it waited (for the render thread, or for a processor other programs
    // held).
    qint64 m_lastTickCpuNs = 0;
    qint64 m_longestBusyNs = 0;
    qint64 m_firstFrameNs = -1;
    qint64 m_submittedNs = -1;
    qint64 m_walletNs = -1;
    bool m_waitingForFrame = false;
    // The search, when asked for: started once the list is drawn.
    bool m_editing = false;
    qint64 m_editNs = -1;
    qint64 m_savedNs = -1;
    qint64 m_editStallNs = 0;
    // The list model's signals that show the change, one of which comes.
    std::array<QMetaObject::Connection, 2> m_editShown;
    QString m_query;
    bool m_searching = false;
    qsizetype m_typed = 0;
    qint64 m_searchStartNs = -1;
    qint64 m_lastKeyNs = -1;
    qint64 m_searchStallNs = 0;
    bool m_traceStalls = false;
};
