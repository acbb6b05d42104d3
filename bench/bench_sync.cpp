// Synchronisation figures: the item merge alone (linear in the items of both sides) and, when
// ORVI_TEST_S3_ENDPOINT names a running S3 server (s3rver), whole syncs of a 10,000-item vault and their two halves.
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/DefaultS3Config.h"
#include "keys/Wallet.h"
#include "keys/WalletService.h"
#include "s3/ItemMerge.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "settings/PersistenceService.h"

#include <QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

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

const QDateTime kMorning = QDateTime(QDate(2025, 1, 2), QTime(9, 0), Qt::UTC);

// A login-like item of about 1 KB, as users keep them.
HiveOrviItem sampleItem(int i) {
    std::vector<HiveOrviField> fields;
    for (const char* id : {"username", "password", "website", "email", "note"}) {
        HiveOrviField field;
        field.identifier = QString::fromLatin1(id);
        field.type = QStringLiteral("textField");
        field.data.label = QString::fromLatin1(id).toUpper();
        field.data.value =
            QStringLiteral("value of %1 for item %2 with some more text").arg(QString::fromLatin1(id)).arg(i);
        fields.push_back(field);
    }
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Item %1").arg(i), fields);
    item.metadata.updatedTime = kMorning.addSecs(i);
    return item;
}

// Two sides of `count` items each, half of them the same identifiers with other change times.
struct Sides {
    std::vector<ItemPtr> server;
    std::vector<ItemPtr> local;
};

Sides makeSides(int count) {
    std::mt19937 random(7);
    Sides sides;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_shared<HiveOrviItem>(sampleItem(i));
        auto local = std::make_shared<HiveOrviItem>(sampleItem(i));
        if (i % 2 == 0) {
            local->identifier = server->identifier;
            local->metadata.updatedTime = kMorning.addSecs(std::uniform_int_distribution<int>(0, 2 * count)(random));
        }
        sides.server.push_back(std::move(server));
        sides.local.push_back(std::move(local));
    }
    return sides;
}

void BM_MergeItems(benchmark::State& state) {
    const Sides sides = makeSides(int(state.range(0)));
    for (auto _ : state) {
        ItemMerge::Outcome outcome = ItemMerge::merge(sides.server, sides.local);
        benchmark::DoNotOptimize(outcome.items.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_MergeItems)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One device with a vault of `count` items, synchronised once, against the server of ORVI_TEST_S3_ENDPOINT.
struct SyncedDevice {
    QTemporaryDir dir;
    std::shared_ptr<S3Service> s3;
    std::shared_ptr<S3Sync> s3sync;
    QString error;

    explicit SyncedDevice(int count) {
        const QString endpoint = qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT");
        if (endpoint.isEmpty()) {
            error = QStringLiteral("ORVI_TEST_S3_ENDPOINT is not set");
            return;
        }
        const QString file = dir.filePath(QStringLiteral("s3.json"));
        QFile json(file);
        json.open(QIODevice::WriteOnly);
        json.write(QStringLiteral(R"({"key":"S3RVER","secret":"S3RVER","bucket":"%1","endpoint":"%2"})")
                       .arg(qEnvironmentVariable("ORVI_TEST_S3_BUCKET", QStringLiteral("orvi-test")), endpoint)
                       .toUtf8());
        json.close();
        qputenv(DefaultS3Config::kEnvironmentVariable, QFile::encodeName(file));

        QByteArray key(32, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
        auto wallet = WalletService().privateKeyHexToWallet(QString::fromLatin1(key.toHex()), "Corr3ct!Horse");
        if (!OrviPaths::init(dir.path()) || !HiveManager::init() || !wallet) {
            error = QStringLiteral("cannot set up the vault");
            return;
        }
        Globals::wallet = wallet.value();
        auto& registry = ServiceRegistry::global();
        auto persistence = std::make_shared<PersistenceService>(dir.path());
        (void)persistence->syncConfirmed.set(true);
        registry.put<PersistenceService>(persistence);
        registry.put<ConfigService>(std::make_shared<ConfigService>());
        s3 = std::make_shared<S3Service>();
        s3->setRequestTimeout(std::chrono::seconds(60));
        registry.put<S3Service>(s3);
        s3sync = std::make_shared<S3Sync>(s3);
        if (!HiveManager::openBoxes()) {
            error = QStringLiteral("cannot open the box");
            return;
        }
        std::vector<std::pair<BoxKey, HiveOrviItem>> items;
        for (int i = 0; i < count; ++i) {
            items.emplace_back(BoxKey(quint32(i)), sampleItem(i));
        }
        (void)HiveManager::items()->putMany(std::move(items));
        auto first = await(s3sync->sync());
        if (!first) {
            error = first.error();
        }
    }

    // One item changed since the last sync: the merge then rewrites the whole box.
    void editOneItem() {
        HiveOrviItem item = *HiveManager::items()->values().front();
        item.title += QLatin1Char('!');
        item.metadata.updatedTime = QDateTime::currentDateTimeUtc();
        (void)HiveManager::items()->save(item);
    }
};

// ORVI_BENCH_SYNC_ITEMS sets the vault's size (10,000 unless set).
SyncedDevice& device() {
    static SyncedDevice synced(qEnvironmentVariableIntValue("ORVI_BENCH_SYNC_ITEMS") > 0
                                   ? qEnvironmentVariableIntValue("ORVI_BENCH_SYNC_ITEMS")
                                   : 10000);
    return synced;
}

// The longest the event loop went without a turn while it runs: what a user feels as a frozen window (16 ms is one
// frame).
class StallProbe {
public:
    StallProbe() {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { turn(); });
        m_clock.start();
        m_timer.start();
    }
    void turn() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double longestMs() {
        turn();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// range(0): 1 when one item changed locally before each sync; range(1): 1 to watch the event loop, whose timer
// takes a core from the sync's workers, so the time is read from the runs without it.
void BM_Sync10k(benchmark::State& state) {
    SyncedDevice& synced = device();
    if (!synced.error.isEmpty()) {
        skip(state, synced.error);
        return;
    }
    double longestStall = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            synced.editOneItem();
            state.ResumeTiming();
        }
        std::optional<StallProbe> probe;
        if (state.range(1) == 1) {
            probe.emplace();
        }
        auto result = await(synced.s3sync->sync());
        if (probe) {
            longestStall = std::max(longestStall, probe->longestMs());
        }
        if (!result || !result.value()) {
            skip(state, result ? QStringLiteral("sync did not run") : result.error());
            break;
        }
    }
    state.counters["items"] = double(HiveManager::items()->length());
    if (state.range(1) == 1) {
        state.counters["longest_stall_ms"] = longestStall;
    }
}
BENCHMARK(BM_Sync10k)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The halves of a sync: download, extract and merge; then backup, archive, upload and prune.
void BM_DownSync10k(benchmark::State& state) {
    SyncedDevice& synced = device();
    if (!synced.error.isEmpty()) {
        skip(state, synced.error);
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        synced.editOneItem();
        state.ResumeTiming();
        auto result = await(synced.s3sync->downSync());
        if (!result) {
            skip(state, result.error());
            break;
        }
    }
}
BENCHMARK(BM_DownSync10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_UpSync10k(benchmark::State& state) {
    SyncedDevice& synced = device();
    if (!synced.error.isEmpty()) {
        skip(state, synced.error);
        return;
    }
    for (auto _ : state) {
        auto result = await(synced.s3sync->upSync());
        if (!result) {
            skip(state, result.error());
            break;
        }
    }
}
BENCHMARK(BM_UpSync10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The engine's log would time the terminal; ORVI_LOG=1 keeps it, to see where a sync spends its time.
    if (qEnvironmentVariableIsEmpty("ORVI_LOG")) {
        QLoggingCategory::setFilterRules(QStringLiteral("orvi=false"));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    HiveManager::closeBoxes();
    Globals::wallet.reset();
    ServiceRegistry::global().clear();
    return 0;
}
