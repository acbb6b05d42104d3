/*
 * Drives the list of one-time codes: a timer calls tick() just after each second, which either
 * moves the model to the current time or, when the item box has another snapshot, rebuilds the
 * rows through reload(). The search text goes through reload() too. copyAsync() takes a row's code
 * to the clipboard, asking for the password first where the item needs it. The model's rows always
 * come from m_snapshot, filtered by m_query.
 */
#include "OtpScreenController.h"

#include "box/HiveManager.h"
#include "shared/ItemActions.h"
#include "shell/Utils.h"

#include <QDateTime>

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(1000);

} // namespace

OtpScreenController::OtpScreenController(QObject* parent)
    : ScreenController(parent), m_clock([] { return QDateTime::currentSecsSinceEpoch(); }) {
    m_timer.setInterval(kTickInterval);
    // A code must change on the second it changes, not up to a second late: the timer is kept on the wall clock's
    // second by re-arming it from the time of day after each tick.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        tick();
        const qint64 ms = QDateTime::currentMSecsSinceEpoch() % 1000;
        // At 300 ms past the second this waits 705 ms. The extra 5 ms put the tick just inside the
        // new second, where the clock in whole seconds has already moved on.
        m_timer.start(int(1000 - ms) + 5);
    });
    tick();
    m_timer.start(int(1000 - QDateTime::currentMSecsSinceEpoch() % 1000) + 5);
}

void OtpScreenController::setQuery(const QString& query) {
    if (query == m_query) {
        return;
    }
    m_query = query;
    emit queryChanged();
    reload();
}

void OtpScreenController::setClock(std::function<qint64()> clock) {
    m_clock = std::move(clock);
    tick();
}

void OtpScreenController::reload() {
    const Box* box = HiveManager::items();
    m_snapshot = box && box->isOpen() ? box->snapshot() : nullptr;
    const int before = m_model.rowCount();
    m_model.reset(m_snapshot ? *m_snapshot : std::vector<ItemPtr>{}, m_query);
    // reset() leaves the model's time alone, so the new rows need the current one.
    m_model.tick(m_clock());
    if (m_model.rowCount() != before) {
        emit countChanged();
    }
    if (m_model.rowCount() > 0) {
        setStatus(Status::Success);
    } else {
        setStatus(Status::Empty,
                  m_query.trimmed().isEmpty()
                      ? QStringLiteral("No one-time codes yet. Add a \"One-time code\" field to an item.")
                      : QStringLiteral("No one-time code matches \"%1\".").arg(m_query.trimmed()));
    }
}

// Snapshots are compared by pointer, so an unchanged box costs no rebuild. With the box closed
// both are null, and the status check still forces a reload until the screen reads Empty.
void OtpScreenController::tick() {
    const Box* box = HiveManager::items();
    const auto snapshot = box && box->isOpen() ? box->snapshot() : nullptr;
    if (snapshot != m_snapshot || (!snapshot && status() != Status::Empty)) {
        reload();
        return;
    }
    m_model.tick(m_clock());
}

void OtpScreenController::copy(int row) {
    (void)copyAsync(row);
}

QCoro::Task<void> OtpScreenController::copyAsync(int row) {
    // The controller can be destroyed during the password prompt, so self is tested before any
    // member is touched again.
    QPointer self{this};
    const OtpFields::Entry* found = m_model.entry(row);
    if (!found) {
        co_return;
    }
    if (!found->otp) {
        setStatus(Status::Error, found->item->title + QStringLiteral(": ") + found->problem);
        co_return;
    }
    // Copied because a reload during the prompt would leave found dangling.
    const QString identifier = found->item->identifier;
    if (found->item->isProtected && !m_model.isUnlocked(identifier)) {
        const bool proved = co_await ItemActions::unlock();
        if (!self || !proved) {
            co_return;
        }
        m_model.unlockItem(identifier);
    }
    // The rows may have been rebuilt while the password was asked for: find the same code again.
    const OtpFields::Entry* entry = m_model.entry(row);
    if (!entry || entry->item->identifier != identifier) {
        co_return;
    }
    // Fetched only after the prompt, as the box may have been closed in the meantime.
    Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        co_return;
    }
    const bool counted = entry->otp && entry->otp->kind == OtpUri::Kind::hotp;
    QString code;
    // A counter-based code already on show is copied again as it stands, so repeated copies don't
    // spend further counters.
    if (counted && !m_model.isHidden(row)) {
        code = m_model.data(m_model.index(row), OtpListModel::CodeRole).toString();
    } else {
        auto taken = OtpFields::take(*box, *entry, m_clock());
        if (!taken) {
            setStatus(Status::Error, taken.error());
            co_return;
        }
        code = taken.value();
        if (counted) {
            m_model.reveal(row, code);
        }
    }
    Utils::copySecret(code);
    emit copied(row);
    // Comes after copied(), because a reload here could shift the rows and make the row number
    // stale.
    tick();
}
