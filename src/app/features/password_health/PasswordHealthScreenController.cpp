/*
 * Rates the vault's passwords on a worker and hands the outcome to QML as sections of rows.
 * Construction, a settled box change and a direct call all lead to refresh(), which gives the
 * watcher a new future. The watcher's signals bring progress and the end of the check back to this
 * object, where finished() replaces m_report. Since findings() and the counters read that one
 * member, the previous report stays visible while a new check runs.
 */
#include "PasswordHealthScreenController.h"

#include "box/HiveManager.h"
#include "shared/ItemActions.h"
#include "shared/ItemKey.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

namespace {

// Milliseconds without a change before a check starts. Each change begins the wait anew, so
// changes at 0, 100 and 200 ms lead to one check at 500 ms.
constexpr int kSettleMs = 300;

QVariantMap row(const HealthFinding& finding, const QString& detail) {
    return {
        {QStringLiteral("title"), finding.item->title.isEmpty() ? QStringLiteral("(untitled)") : finding.item->title},
        {QStringLiteral("field"), finding.field},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("hiveKey"), ItemKey::from(finding.item->key).text()}};
}

QString detailOf(const HealthFinding& finding) {
    switch (finding.kind) {
    case HealthFinding::Kind::weak:
        return QStringLiteral("%1 · %2 bits")
            .arg(PasswordStrength::name(finding.strength.band))
            .arg(qRound(finding.strength.bits));
    case HealthFinding::Kind::reused:
        return QStringLiteral("Same password in %1 items (group %2)").arg(finding.sharedBy).arg(finding.group);
    case HealthFinding::Kind::old:
        return QStringLiteral("Not changed for %1 days").arg(finding.ageDays);
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind is not handled.
    return {};
}

} // namespace

PasswordHealthScreenController::PasswordHealthScreenController(QObject* parent) : ScreenController(parent) {
    m_box = HiveManager::items();
    // Without a box there are no changes to hear of; refresh() then reports the locked vault.
    if (m_box) {
        connect(m_box.data(), &Box::changed, this, [this] { m_settle.start(); });
    }
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &PasswordHealthScreenController::refresh);
    connect(&m_watcher, &QFutureWatcher<HealthReport>::progressValueChanged, this, [this](int value) {
        // The maximum can be 0 until the task announces its range, and max() keeps the divisor at
        // 1 or more. Step 3 of 12 gives 0.25.
        const int maximum = std::max(1, m_watcher.progressMaximum());
        m_progress = double(value) / maximum;
        emit progressChanged();
    });
    connect(&m_watcher, &QFutureWatcher<HealthReport>::finished, this, &PasswordHealthScreenController::finished);
    // After the screen set the clock, if it wants to.
    QTimer::singleShot(0, this, &PasswordHealthScreenController::refresh);
}

// The worker holds its own share of the items: it may finish after the screen is gone.
PasswordHealthScreenController::~PasswordHealthScreenController() {
    m_watcher.cancel();
}

void PasswordHealthScreenController::refresh() {
    if (!m_box) {
        setStatus(Status::Error, QStringLiteral("The vault is locked."));
        return;
    }
    // A check of an older state stops at its next step; the watcher hears only the new one from here on.
    m_watcher.cancel();
    m_progress = 0.0;
    emit progressChanged();
    setStatus(Status::Loading, QStringLiteral("Checking passwords…"));
    // The snapshot is shared and never changes: the worker reads it while the vault goes on changing.
    m_watcher.setFuture(HealthCheck::start(*m_box->snapshot(), clock()));
}

void PasswordHealthScreenController::finished() {
    // A cancelled future finishes too, and result() needs at least one result to return. In both
    // cases the old report stays.
    if (m_watcher.isCanceled() || m_watcher.future().resultCount() == 0) {
        return;
    }
    m_report = m_watcher.future().result();
    // Qt throttles progress signals, so the last step may not have been announced.
    m_progress = 1.0;
    emit progressChanged();
    emit reportChanged();
    // Empty means no passwords to check; a vault with passwords but no findings is Success.
    setStatus(m_report.passwords == 0 ? Status::Empty : Status::Success);
}

QVariantList PasswordHealthScreenController::findings() const {
    struct Section {
        HealthFinding::Kind kind;
        const char* title;
        const char* explanation;
    };
    // This order is the order QML receives. A kind without findings still gets its entry, with an
    // empty rows list.
    static const Section sections[] = {
        {HealthFinding::Kind::weak, "Weak passwords",
         "Rated Poor or Weak by zxcvbn (below 65 bits): within reach of a determined attacker."},
        {HealthFinding::Kind::reused, "Reused passwords", "The same password in two or more items."},
        {HealthFinding::Kind::old, "Old passwords", "Items not changed for a year or more."},
    };
    QVariantList list;
    for (const Section& section : sections) {
        QVariantList rows;
        for (const HealthFinding& finding : m_report.findings(section.kind)) {
            rows.append(row(finding, detailOf(finding)));
        }
        list.append(QVariantMap{{QStringLiteral("kind"), HealthFinding::kindName(section.kind)},
                                {QStringLiteral("title"), QString::fromUtf8(section.title)},
                                {QStringLiteral("explanation"), QString::fromUtf8(section.explanation)},
                                {QStringLiteral("rows"), rows}});
    }
    return list;
}
