// Box store figures: open (read, verify, decrypt, decode), durable save of one item, compaction.
#include "SampleItems.h"
#include "box/BoxStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <map>

namespace {

const std::vector<uint8_t> kKey(32, 7);

// One prepared box file per size, written once and reused by every iteration.
struct PreparedBox {
    QTemporaryDir dir;
    qint64 bytes = 0;
};

enum Shape { wide, login };

HiveOrviItem sampleItem(int i, Shape shape = wide) {
    return shape == login ? SampleItems::loginItem(i) : SampleItems::wideItem(i);
}

PreparedBox& prepared(int count, Shape shape = wide) {
    static std::map<std::pair<int, Shape>, std::unique_ptr<PreparedBox>> cache;
    auto& slot = cache[{count, shape}];
    if (!slot) {
        slot = std::make_unique<PreparedBox>();
        BoxStore store;
        store.init(slot->dir.path());
        (void)store.types().registerVaultRecords();
        Box* box = store.openBox(QStringLiteral("items"), kKey).value();
        std::vector<std::pair<BoxKey, HiveOrviItem>> items;
        for (int i = 0; i < count; ++i) {
            items.emplace_back(BoxKey(quint32(i)), sampleItem(i, shape));
        }
        (void)box->putMany(std::move(items));
        box->close();
        slot->bytes = QFileInfo(slot->dir.path() + QStringLiteral("/items.hive")).size();
    }
    return *slot;
}

void BM_OpenBox(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto shape = static_cast<Shape>(state.range(1));
    PreparedBox& box = prepared(count, shape);
    double heapPerItem = 0;
    for (auto _ : state) {
        // mallinfo2 walks every arena's free lists, which takes milliseconds once a second thread has decoded: it is
        // not part of an open.
        state.PauseTiming();
        const size_t heapBefore = mallinfo2().uordblks;
        state.ResumeTiming();
        auto store = std::make_unique<BoxStore>();
        store->init(box.dir.path());
        (void)store->types().registerVaultRecords();
        auto opened = store->openBox(QStringLiteral("items"), kKey, {}, false);
        if (!opened || opened.value()->length() != count) {
            state.SkipWithError("open failed");
            break;
        }
        // Freeing the items is the cost of closing, not of opening.
        state.PauseTiming();
        heapPerItem = double(mallinfo2().uordblks - heapBefore) / count;
        store.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = count;
    state.counters["MB"] = double(box.bytes) / 1e6;
    state.counters["file_bytes_per_item"] = double(box.bytes) / count;
    // What the decoded items hold on the heap, the figure the memory target is about.
    state.counters["heap_bytes_per_item"] = heapPerItem;
}
// range(1): 0 the wide item of 1.6 KB, 1 the login of 800 bytes
BENCHMARK(BM_OpenBox)
    ->ArgsProduct({{1000, 10000, 100000}, {wide, login}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SaveOneItem(benchmark::State& state) {
    PreparedBox& box = prepared(10000);
    BoxStore store;
    store.init(box.dir.path());
    (void)store.types().registerVaultRecords();
    Box* opened = store.openBox(QStringLiteral("items"), kKey).value();
    HiveOrviItem item = sampleItem(42);
    for (auto _ : state) {
        if (!opened->put(BoxKey(quint32(42)), item)) {
            state.SkipWithError("put failed");
            break;
        }
    }
    opened->close();
}
BENCHMARK(BM_SaveOneItem)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompactBox(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        BoxStore store;
        store.init(dir.path());
        (void)store.types().registerVaultRecords();
        Box* box = store.openBox(QStringLiteral("items"), kKey).value();
        std::vector<std::pair<BoxKey, HiveOrviItem>> items;
        for (int i = 0; i < count; ++i) {
            items.emplace_back(BoxKey(quint32(i)), sampleItem(i));
        }
        (void)box->putMany(items);
        // Overwrite a tenth, below the automatic threshold, so the explicit compaction has work to do.
        items.resize(count / 10);
        (void)box->putMany(std::move(items));
        state.ResumeTiming();
        if (!box->compact()) {
            state.SkipWithError("compact failed");
            break;
        }
    }
}
BENCHMARK(BM_CompactBox)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
