/*
 * Matches the digests of the vault's passwords against a breach corpus, either in a local file or
 * through the online range client. Both scans first collapse the passwords into an ordered map so
 * that equal ones cost one look-up, then walk the original list again so that each item using a
 * breached password gets its own finding. A progress callback that returns false ends a scan with
 * a failure instead of a partial report.
 */
#include "breach/BreachScan.h"

#include "breach/PwnedRangeClient.h"

#include <QPromise>
#include <QtConcurrent>

#include <map>

std::vector<PasswordDigest> BreachScan::digests(const std::vector<ItemPtr>& items) {
    std::vector<PasswordDigest> found;
    for (const VaultPassword& password : VaultPasswords::of(items)) {
        found.push_back({password.item, password.field, Sha1Digest::of(password.password)});
    }
    return found;
}

Result<BreachReport> BreachScan::inFile(const PwnedFile& file, const std::vector<PasswordDigest>& passwords,
                                        const Progress& progress) {
    std::map<Sha1Digest, quint64> counts;
    for (const PasswordDigest& password : passwords) {
        counts.emplace(password.digest, 0);
    }
    // In hash order, so one look-up's reads land near the last one's.
    int done = 0;
    // Distinct digests, not passwords: three passwords of which two are equal give passwords 3 and
    // lookups 2, and if the shared one is breached, two findings.
    const int total = int(counts.size());
    for (auto& [digest, count] : counts) {
        // Asked before look-ups 0, 64, 128 and so on, so a stop takes effect after at most 64 more
        // look-ups.
        if (progress && done % 64 == 0 && !progress(done, total)) {
            return Result<BreachReport>::fail(QStringLiteral("the scan was stopped."));
        }
        auto found = file.count(digest);
        if (!found) {
            return found.failure();
        }
        count = found.value();
        ++done;
    }
    BreachReport report;
    report.passwords = int(passwords.size());
    report.lookups = total;
    for (const PasswordDigest& password : passwords) {
        if (const quint64 count = counts[password.digest]; count > 0) {
            report.breached.push_back({password.item, password.field, count});
        }
    }
    // The closing call only reports completion; its answer is ignored because the report is
    // already built.
    if (progress) {
        progress(total, total);
    }
    return report;
}

QFuture<Result<BreachReport>> BreachScan::startInFile(QString path, std::vector<ItemPtr> items) {
    return QtConcurrent::run(
        [](QPromise<Result<BreachReport>>& promise, QString path, std::vector<ItemPtr> items) {
            auto file = PwnedFile::open(path);
            if (!file) {
                promise.addResult(Result<BreachReport>(file.failure()));
                return;
            }
            promise.addResult(inFile(file.value(), digests(items), [&promise](int done, int total) {
                // An empty vault has total 0; the upper bound is still kept at 1.
                promise.setProgressRange(0, std::max(1, total));
                promise.setProgressValue(done);
                return !promise.isCanceled();
            }));
        },
        std::move(path), std::move(items));
}

// The passwords are taken by value because the coroutine outlives the caller's expression; client
// is a reference and must stay alive until the task ends.
QCoro::Task<Result<BreachReport>> BreachScan::online(PwnedRangeClient& client, std::vector<PasswordDigest> passwords,
                                                     Progress progress) {
    std::map<QByteArray, QHash<QByteArray, quint64>> ranges;
    for (const PasswordDigest& password : passwords) {
        ranges.emplace(password.digest.prefix(), QHash<QByteArray, quint64>());
    }
    int done = 0;
    const int total = int(ranges.size());
    for (auto& [prefix, seen] : ranges) {
        if (progress && !progress(done, total)) {
            co_return Result<BreachReport>::fail(QStringLiteral("the scan was stopped."));
        }
        auto answer = co_await client.range(prefix);
        if (!answer) {
            co_return answer.failure();
        }
        seen = std::move(answer).value();
        ++done;
    }
    BreachReport report;
    report.passwords = int(passwords.size());
    report.lookups = total;
    for (const PasswordDigest& password : passwords) {
        const QByteArray hex = password.digest.hex();
        // The 40-digit hash splits into the 5 digits that named the range and the 35 that key its
        // hash table. A suffix the service did not list yields 0 and so no finding.
        if (const quint64 count = ranges[hex.left(5)].value(hex.mid(5)); count > 0) {
            report.breached.push_back({password.item, password.field, count});
        }
    }
    if (progress) {
        progress(total, total);
    }
    co_return report;
}
