/*
 * Rates a vault's passwords in two passes over one list. The first gathers equal passwords under
 * one hash key, rating each distinct one once and counting the items that hold it; the second
 * needs those finished counts to tell which entries are reused, and adds the weak and old findings
 * and the score. The asynchronous form runs the same check on a worker thread, turning the
 * progress callback into future progress and cancellation.
 */
#include "health/HealthCheck.h"

#include <QHash>
#include <QPromise>
#include <QSet>
#include <QtConcurrent>

namespace {

// Progress is told every this many passwords: often enough for a bar to move, rarely enough to cost nothing.
constexpr int kProgressStep = 256;

// `entries` holds ascending indexes into the password list; group 0 means no number has been given
// yet.
struct SamePassword {
    PasswordStrength strength;
    std::vector<int> entries;
    int distinctItems = 0;
    int group = 0;
};

} // namespace

QString HealthFinding::kindName(Kind kind) {
    switch (kind) {
    case Kind::weak:
        return QStringLiteral("weak");
    case Kind::reused:
        return QStringLiteral("reused");
    case Kind::old:
        return QStringLiteral("old");
    }
    return {};
}

const std::vector<HealthFinding>& HealthReport::findings(HealthFinding::Kind kind) const {
    switch (kind) {
    case HealthFinding::Kind::reused:
        return reused;
    case HealthFinding::Kind::old:
        return old;
    case HealthFinding::Kind::weak:
        break;
    }
    return weak;
}

HealthReport HealthCheck::run(const std::vector<ItemPtr>& items, const QDateTime& now,
                              const std::function<bool(int, int)>& progress) {
    const std::vector<VaultPassword> passwords = VaultPasswords::of(items);
    const int total = int(passwords.size());
    // Equal passwords meet in memory; each distinct one is rated once.
    QHash<QString, SamePassword> same;
    same.reserve(total);
    for (int i = 0; i < total; ++i) {
        // With 600 passwords this reports at 0, 256 and 512, then once more after both passes; a
        // false return here drops the work and yields a default report.
        if (progress && i % kProgressStep == 0 && !progress(i, total)) {
            return {};
        }
        SamePassword& entry = same[passwords[size_t(i)].password];
        if (entry.entries.empty()) {
            entry.strength = PasswordStrength::of(passwords[size_t(i)].password);
        }
        // Only the last holder is compared, so an item's passwords must be adjacent in the list.
        // An item using one password in two fields counts once, which alone is not reuse.
        const bool newItem =
            entry.entries.empty() || passwords[size_t(entry.entries.back())].item != passwords[size_t(i)].item;
        entry.distinctItems += newItem ? 1 : 0;
        entry.entries.push_back(i);
    }

    HealthReport report;
    report.passwords = total;
    std::vector<bool> flagged(size_t(total), false);
    int groups = 0;
    const QDateTime oldBefore = now.addYears(-kOldAfterYears);
    const HiveOrviItem* previous = nullptr;
    for (int i = 0; i < total; ++i) {
        const VaultPassword& password = passwords[size_t(i)];
        SamePassword& entry = same[password.password];
        if (entry.strength.isWeak()) {
            report.weak.push_back({HealthFinding::Kind::weak, password.item, password.field, entry.strength});
            flagged[size_t(i)] = true;
        }
        if (entry.distinctItems >= 2) {
            // Groups are numbered when first met in this pass, so the numbers follow list order
            // without gaps.
            if (entry.group == 0) {
                entry.group = ++groups;
            }
            report.reused.push_back({HealthFinding::Kind::reused, password.item, password.field, entry.strength,
                                     entry.distinctItems, entry.group});
            flagged[size_t(i)] = true;
        }
        const QDateTime changed = VaultPasswords::changedTime(*password.item);
        if (changed.isValid() && changed <= oldBefore) {
            flagged[size_t(i)] = true;
            // An old item with three passwords gives one finding, under its first field, yet all
            // three entries are flagged and lower the score.
            if (password.item.get() != previous) {
                HealthFinding finding{HealthFinding::Kind::old, password.item, password.field, entry.strength};
                finding.ageDays = changed.daysTo(now);
                report.old.push_back(std::move(finding));
            }
        }
        if (password.item.get() != previous) {
            ++report.items;
            previous = password.item.get();
        }
    }
    const auto clean = std::count(flagged.begin(), flagged.end(), false);
    // Multiplying first keeps the integer division meaningful: 2 clean of 3 gives 200 / 3 = 66.
    report.score = total == 0 ? 100 : int(clean * 100 / total);
    if (progress) {
        progress(total, total);
    }
    return report;
}

QFuture<HealthReport> HealthCheck::start(std::vector<ItemPtr> items, QDateTime now) {
    return QtConcurrent::run(
        [](QPromise<HealthReport>& promise, std::vector<ItemPtr> items, QDateTime now) {
            // A provisional range from the item count; the first callback replaces it with the
            // password total.
            promise.setProgressRange(0, std::max<int>(1, int(items.size())));
            HealthReport report = run(items, now, [&promise](int done, int total) {
                promise.setProgressRange(0, std::max(1, total));
                promise.setProgressValue(done);
                return !promise.isCanceled();
            });
            promise.addResult(std::move(report));
        },
        std::move(items), std::move(now));
}
