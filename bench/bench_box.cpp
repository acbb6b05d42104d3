// Box store figures: open (read, verify, decrypt, decode), durable save of one item, compaction.
#include "box/BoxStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>

namespace {

const std::vector<uint8_t> kKey(32, 7);

// A login-like item of about 1 KB, as users keep them.
HiveOrviItem sampleItem(int i) {
    std::vector<HiveOrviField> fields;
    const char* ids[] = {"section", "username", "password", "website", "email", "phone", "note", "pin", "url", "extra"};
    for (const char* id : ids) {
        HiveOrviField field;
        field.identifier = QString::fromLatin1(id);
        field.type = QStringLiteral("textField");
        field.data.label = QString::fromLatin1(id).toUpper();
        field.data.hint = QStringLiteral("Enter the %1").arg(QString::fromLatin1(id));
        field.data.value =
            QStringLiteral("value of %1 for item %2 with some more text").arg(QString::fromLatin1(id)).arg(i);
        fields.push_back(field);
    }
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Item %1").arg(i), fields);
    item.tags = {QStringLiteral("work"), QStringLiteral("shared")};
    return item;
}

// One prepared box file per size, written once and reused by every iteration.
struct PreparedBox {
    QTemporaryDir dir;
    qint64 bytes = 0;
};

PreparedBox& prepared(int count) {
    static std::map<int, std::unique_ptr<PreparedBox>> cache;
    auto& slot = cache[count];
    if (!slot) {
        slot = std::make_unique<PreparedBox>();
        BoxStore store;
        store.init(slot->dir.path());
        (void)store.types().registerVaultRecords();
        Box* box = store.openBox(QStringLiteral("items"), kKey).value();
        std::vector<std::pair<BoxKey, HiveOrviItem>> items;
        for (int i = 0; i < count; ++i) {
            items.emplace_back(BoxKey(quint32(i)), sampleItem(i));
        }
        (void)box->putMany(std::move(items));
        box->close();
        slot->bytes = QFileInfo(slot->dir.path() + QStringLiteral("/items.hive")).size();
    }
    return *slot;
}

void BM_OpenBox(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PreparedBox& box = prepared(count);
    for (auto _ : state) {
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
        store.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = count;
    state.counters["MB"] = double(box.bytes) / 1e6;
}
BENCHMARK(BM_OpenBox)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
