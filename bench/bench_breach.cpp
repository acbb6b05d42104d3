// 10,000 passwords checked against a generated 1 GB sorted Pwned Passwords file, searched in place. Target: <= 2 s.
// The file is made in a temporary folder (ORVI_BENCH_DIR, else the system's) at start and removed at the end; half
// of the passwords are in it. BM_BreachScanColdStart also opens and checks the file each time.
#include "breach/BreachScan.h"
#include "breach/PwnedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// Times the lookup of a vault's passwords in a large sorted list of SHA-1 hashes, once as the bare
// search and once with opening and hashing included. The first benchmark to run builds the shared
// corpus: the items, their digests and a text file with some of those digests merged in. It lives
// in a function static, so later calls reuse it. The search relies on ascending hash order, which
// the generator keeps line by line without ever sorting the file.
constexpr int kPasswords = 10000;
constexpr qint64 kFileBytes = qint64(1) << 30;
// "HASH:COUNT\r\n" with a count of a few digits.
constexpr qint64 kLineBytes = 40 + 1 + 4 + 2;

struct Corpus {
    // Owns the folder on disk: resetting it deletes the file at path, while the items stay usable.
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    std::vector<ItemPtr> items;
};

std::vector<ItemPtr> vault() {
    std::vector<ItemPtr> items;
    for (int i = 0; i < kPasswords; ++i) {
        HiveOrviField field;
        field.type = QStringLiteral("password");
        field.data.label = QStringLiteral("Password");
        field.data.value = QStringLiteral("password number %1 of the bench").arg(i);
        items.push_back(std::make_shared<const HiveOrviItem>(
            HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Account %1").arg(i), {field})));
    }
    return items;
}

// Set when corpus() really builds, so main can recognise a run whose filter left out both
// benchmarks and does not write a gigabyte only to delete it.
bool g_made = false;

// Hashes spread evenly over the whole range, in order, with every other vault password's own hash merged in.
Corpus& corpus() {
    static Corpus made = [] {
        g_made = true;
        Corpus corpus;
        const QString base = qEnvironmentVariable("ORVI_BENCH_DIR", QDir::tempPath());
        corpus.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/orvi-bench-pwned-XXXXXX"));
        corpus.path = corpus.dir->filePath(QStringLiteral("pwned-passwords-sha1.txt"));
        corpus.items = vault();
        const std::vector<PasswordDigest> passwords = BreachScan::digests(corpus.items);
        std::vector<Sha1Digest> kept;
        for (size_t i = 0; i < passwords.size(); i += 2) {
            kept.push_back(passwords[i].digest);
        }
        std::sort(kept.begin(), kept.end());
        // At 47 bytes a line this gives 22,845,570 lines. Counts below 1000 make some lines
        // shorter, so the size comes out near the gigabyte, not exactly on it.
        const quint64 lines = quint64(kFileBytes / kLineBytes);
        const quint64 step = std::numeric_limits<quint64>::max() / lines;
        std::mt19937_64 random(11);
        FILE* out = std::fopen(QFile::encodeName(corpus.path).constData(), "wb");
        std::setvbuf(out, nullptr, _IOFBF, 1 << 22);
        size_t next = 0;
        char line[64];
        const auto write = [&](const Sha1Digest& digest, unsigned count) {
            static const char* hex = "0123456789ABCDEF";
            for (int i = 0; i < 20; ++i) {
                line[2 * i] = hex[digest.bytes[size_t(i)] >> 4];
                line[2 * i + 1] = hex[digest.bytes[size_t(i)] & 15];
            }
            // The longest possible tail, with a ten-digit count, takes 14 bytes including its
            // terminator, and 24 are free.
            const int tail = std::snprintf(line + 40, sizeof line - 40, ":%u\r\n", count);
            std::fwrite(line, 1, size_t(40 + tail), out);
        };
        for (quint64 i = 0; i < lines; ++i) {
            Sha1Digest digest;
            // Line i gets a random point in its own slice of the 64-bit range, from i * step to (i
            // + 1) * step - 1. The slices do not overlap, so the first eight bytes rise from line
            // to line and the other twelve can be random. The last slice still ends within 64
            // bits.
            const quint64 high = i * step + random() % step;
            for (int b = 0; b < 8; ++b) {
                // Highest byte first, so the hex text sorts like the number.
                digest.bytes[size_t(b)] = uint8_t(high >> (56 - 8 * b));
            }
            const quint64 low = random();
            for (int b = 0; b < 8; ++b) {
                digest.bytes[size_t(8 + b)] = uint8_t(low >> (56 - 8 * b));
            }
            const quint32 last = quint32(random());
            for (int b = 0; b < 4; ++b) {
                digest.bytes[size_t(16 + b)] = uint8_t(last >> (24 - 8 * b));
            }
            while (next < kept.size() && kept[next] < digest) {
                write(kept[next], 1000 + unsigned(next));
                ++next;
            }
            // On an exact match the generated line is dropped and next stays put. The vault hash
            // is then written when a larger digest comes, or by the loop after this one, so it
            // appears once.
            if (next < kept.size() && kept[next] == digest) {
                continue;
            }
            write(digest, 1 + unsigned(random() % 9000));
        }
        // Vault hashes above the last generated one still have to be written.
        while (next < kept.size()) {
            write(kept[next], 1000 + unsigned(next));
            ++next;
        }
        std::fclose(out);
        return corpus;
    }();
    return made;
}

void BM_BreachScan(benchmark::State& state) {
    Corpus& made = corpus();
    auto file = PwnedFile::open(made.path);
    if (!file) {
        state.SkipWithError(qPrintable(file.error()));
        return;
    }
    // Hashing stays outside the loop, so only the search is timed.
    const std::vector<PasswordDigest> passwords = BreachScan::digests(made.items);
    for (auto _ : state) {
        auto report = BreachScan::inFile(file.value(), passwords);
        if (!report) {
            state.SkipWithError(qPrintable(report.error()));
            return;
        }
        state.counters["breached"] = double(report.value().breached.size());
    }
    state.counters["file MB"] = double(file.value().size()) / (1 << 20);
}
BENCHMARK(BM_BreachScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the screen runs it: open and check the file, hash the vault's passwords, search, on the worker.
void BM_BreachScanColdStart(benchmark::State& state) {
    Corpus& made = corpus();
    for (auto _ : state) {
        QFuture<Result<BreachReport>> future = BreachScan::startInFile(made.path, made.items);
        future.waitForFinished();
        if (!future.result()) {
            state.SkipWithError(qPrintable(future.result().error()));
            return;
        }
        state.counters["breached"] = double(future.result().value().breached.size());
    }
}
BENCHMARK(BM_BreachScanColdStart)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The gigabyte goes with the temporary folder.
    if (g_made) {
        corpus().dir.reset();
    }
    return 0;
}
