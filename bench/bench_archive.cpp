// Vault archive figures: zipping the box folder (durable, as export writes it) and reading an earlier version back
// from its archive (unpacked to disk, bounded, the box opened and decoded), as a restore does before it changes
// anything.
#include "SampleItems.h"
#include "archive/ArchiveRestore.h"
#include "archive/OrviManager.h"
#include "box/BoxStore.h"
#include "box/HiveManager.h"
#include "keys/Wallet.h"

#include <QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>

namespace {

// QCoro::waitFor needs a default-constructible value, which Result is not.
template <typename T> QCoro::Task<std::optional<T>> optionalOf(QCoro::Task<T> task) {
    co_return co_await std::move(task);
}

template <typename T> T await(QCoro::Task<T>&& task) {
    return *QCoro::waitFor(optionalOf(std::move(task)));
}

// The library may keep the pointer it is given, so the text outlives the call.
void skip(benchmark::State& state, const QString& message) {
    static std::string kept;
    kept = message.toStdString();
    state.SkipWithError(kept.c_str());
}

// A wallet of private key 1, made without scrypt: only its key is read here.
std::shared_ptr<const Wallet> benchWallet() {
    Wallet::Parts parts;
    parts.privateKey = Botan::secure_vector<uint8_t>(32, 0);
    parts.privateKey[31] = 1;
    parts.salt = std::vector<uint8_t>(32, 7);
    parts.derivedKey = Botan::secure_vector<uint8_t>(32, 9);
    parts.uuid = QUuid::createUuid();
    auto wallet = Wallet::fromParts(std::move(parts));
    return wallet.ok() ? std::make_shared<const Wallet>(std::move(wallet).value()) : nullptr;
}

// A folder "hive" holding a box of `count` items under the wallet's key, and its archive beside it; made once per size.
struct Version {
    QTemporaryDir dir;
    QString hive;
    QString archive;
    qint64 bytes = 0;
};

Version& version(int count, const Wallet& wallet) {
    static std::map<int, std::unique_ptr<Version>> cache;
    auto& slot = cache[count];
    if (!slot) {
        slot = std::make_unique<Version>();
        slot->hive = slot->dir.path() + QStringLiteral("/hive");
        QDir().mkpath(slot->hive);
        BoxStore store;
        store.init(slot->hive);
        (void)store.types().registerVaultRecords();
        Box* box = store.openBox(QString::fromLatin1(HiveManager::kItemsBox), wallet.privateKey()).value();
        std::vector<std::pair<BoxKey, HiveOrviItem>> items;
        for (int i = 0; i < count; ++i) {
            items.emplace_back(BoxKey(quint32(i)), SampleItems::loginItem(i));
        }
        (void)box->putMany(std::move(items));
        box->close();
        slot->archive = slot->dir.path() + QStringLiteral("/version.orvi");
        (void)OrviManager::createArchive(slot->hive, slot->archive);
        slot->bytes = QFileInfo(slot->archive).size();
    }
    return *slot;
}

void BM_CreateArchive(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto wallet = benchWallet();
    Version& made = version(count, *wallet);
    const QString target = made.dir.path() + QStringLiteral("/export.orvi");
    for (auto _ : state) {
        auto archived = OrviManager::createArchive(made.hive, target);
        if (!archived) {
            skip(state, archived.error());
            break;
        }
    }
    state.counters["MB"] = double(made.bytes) / 1e6;
}
BENCHMARK(BM_CreateArchive)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadVersion(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto wallet = benchWallet();
    Version& made = version(count, *wallet);
    for (auto _ : state) {
        QTemporaryDir scratch(made.dir.path() + QStringLiteral("/restore-XXXXXX"));
        auto read = await(ArchiveRestore::readArchive(made.archive, scratch.path(), wallet));
        if (!read || read.value().size() != size_t(count)) {
            skip(state, read ? QStringLiteral("the version lost items") : read.error());
            break;
        }
        // Letting go of the items and the scratch folder is the cost of finishing, not of reading.
        state.PauseTiming();
        read.value().clear();
        scratch.remove();
        state.ResumeTiming();
    }
    state.counters["items"] = count;
    state.counters["MB"] = double(made.bytes) / 1e6;
}
BENCHMARK(BM_ReadVersion)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
