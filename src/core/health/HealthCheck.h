#pragma once

#include "health/PasswordStrength.h"
#include "health/VaultPasswords.h"

#include <QDateTime>
#include <QFuture>

#include <functional>
#include <vector>

// One password the health check found wanting, and why.
struct HealthFinding {
    enum class Kind { weak, reused, old };

    Kind kind = Kind::weak;
    ItemPtr item;
    QString field;
    PasswordStrength strength;
    // reused: how many items hold this password, and which of the report's groups of equal passwords it is in (from 1).
    int sharedBy = 0;
    int group = 0;
    // old: whole days since the item last changed.
    qint64 ageDays = 0;

    // "weak", "reused" or "old": the finding's name in every output.
    static QString kindName(Kind kind);
};

// What the health check found over a vault's passwords. Holds no password, only the items and their fields' labels.
struct HealthReport {
    // The passwords looked at, and the items they belong to.
    int passwords = 0;
    int items = 0;
    // Per password (weak, reused) or per item (old), in the vault's order.
    std::vector<HealthFinding> weak;
    std::vector<HealthFinding> reused;
    std::vector<HealthFinding> old;
    // The share of passwords with no finding at all (weak, reused, or in an old item), 0 to 100, rounded down; 100
    // when there is no password.
    int score = 100;

    const std::vector<HealthFinding>& findings(HealthFinding::Kind kind) const;
};

// Strength (zxcvbn), reuse and age of the vault's passwords, compared in memory only: no hash of a password is made or
// kept anywhere.
namespace HealthCheck {

// An item unchanged for this long is old.
constexpr int kOldAfterYears = 1;

// Goes on while progress(done, total) returns true; a report cut short is empty.
HealthReport run(const std::vector<ItemPtr>& items, const QDateTime& now,
                 const std::function<bool(int done, int total)>& progress = {});

// run() on a worker thread, with the items as they are now: progress goes through the future, and cancelling it stops
// the work.
QFuture<HealthReport> start(std::vector<ItemPtr> items, QDateTime now);

} // namespace HealthCheck
