// The health check of a 10,000-item vault: zxcvbn on each distinct password, reuse and age. Target: <= 1 s.
// BM_Strength times zxcvbn alone on the same passwords, to show what the rest of the check adds.
#include "health/HealthCheck.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times a health check over a generated vault, called directly and through a worker thread,
// against strength scoring alone. The benchmarks share one vault, built on first use outside the
// timed loop and kept for the process. A fixed seed and a fixed present moment give the same
// passwords, ages and trashed flags on each run, so figures can be compared. The sequence of
// random draws defines the data: adding or moving one changes the items that follow.
constexpr int kItems = 10000;
// Passed to the check as the present, so ages do not drift with the clock.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);

// What people keep: random passwords of 12 to 24 characters, words with digits, passphrases, and some reused.
QString password(std::mt19937& random, const std::vector<QString>& earlier) {
    static const QString alphabet =
        QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#$%&*+-=?@^_");
    static const QStringList words{"summer", "dragon",  "monkey", "sunshine", "football", "princess", "correct",
                                   "horse",  "battery", "staple", "orange",   "welcome",  "shadow",   "master"};
    // Of ten kinds, 0 repeats an earlier password, 1 and 2 give a word with a number, 3 a
    // four-word phrase and 4 to 9 random characters. The first call has nothing to repeat, so kind
    // 0 then falls through to the word case.
    const int kind = int(random() % 10);
    if (kind == 0 && !earlier.empty()) {
        // The pick may itself be a repeat, so one password can end up shared by more than two
        // items.
        return earlier[random() % earlier.size()];
    }
    if (kind <= 2) {
        return words[int(random() % words.size())] + QString::number(random() % 3000) + QLatin1Char('!');
    }
    if (kind == 3) {
        QStringList phrase;
        for (int i = 0; i < 4; ++i) {
            phrase << words[int(random() % words.size())];
        }
        return phrase.join(QLatin1Char('-'));
    }
    QString text;
    const int length = 12 + int(random() % 13);
    for (int i = 0; i < length; ++i) {
        text += alphabet[int(random() % alphabet.size())];
    }
    return text;
}

const std::vector<ItemPtr>& vault() {
    static const std::vector<ItemPtr> items = [] {
        std::mt19937 random(7);
        std::vector<QString> passwords;
        std::vector<ItemPtr> made;
        made.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            passwords.push_back(password(random, passwords));
            HiveOrviField username;
            username.type = QStringLiteral("textField");
            username.data.label = QStringLiteral("Username");
            username.data.value = QStringLiteral("user%1@example.org").arg(i);
            HiveOrviField secret;
            secret.type = QStringLiteral("password");
            secret.data.label = QStringLiteral("Password");
            secret.data.value = passwords.back();
            HiveOrviItem item =
                HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Account %1").arg(i), {username, secret});
            // Puts the last change 0 to 999 days before kNow.
            item.metadata.updatedTime = kNow.addDays(-qint64(random() % 1000));
            item.trashed = random() % 50 == 0;
            made.push_back(std::make_shared<const HiveOrviItem>(std::move(item)));
        }
        return made;
    }();
    return items;
}

void BM_HealthCheck(benchmark::State& state) {
    const std::vector<ItemPtr>& items = vault();
    for (auto _ : state) {
        HealthReport report = HealthCheck::run(items, kNow);
        benchmark::DoNotOptimize(report);
        state.counters["passwords"] = report.passwords;
        state.counters["weak"] = double(report.weak.size());
        state.counters["reused"] = double(report.reused.size());
        state.counters["old"] = double(report.old.size());
    }
}
BENCHMARK(BM_HealthCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the worker thread, as the screen runs it, progress included.
void BM_HealthCheckOnWorker(benchmark::State& state) {
    const std::vector<ItemPtr>& items = vault();
    for (auto _ : state) {
        QFuture<HealthReport> future = HealthCheck::start(items, kNow);
        future.waitForFinished();
        benchmark::DoNotOptimize(future.result());
    }
}
// Wall-clock time is needed here: the calling thread mostly waits while the worker computes, so
// its own CPU time would show almost nothing.
BENCHMARK(BM_HealthCheckOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StrengthOnly(benchmark::State& state) {
    const std::vector<VaultPassword> passwords = VaultPasswords::of(vault());
    for (auto _ : state) {
        double bits = 0;
        for (const VaultPassword& password : passwords) {
            // The sum has no meaning of its own; it gives each score a use, so the optimiser
            // cannot drop the work.
            bits += PasswordStrength::of(password.password).bits;
        }
        benchmark::DoNotOptimize(bits);
    }
}
BENCHMARK(BM_StrengthOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
