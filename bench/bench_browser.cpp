// The vault browser's list work over 10,000 items: filter + sort (each order family), the title search and the
// drawer's per-group summary. Target: filter + sort and search each <= 10 ms.
#include "browser/ItemBrowser.h"
#include "records/HiveOrviItem.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times filtering, sorting, searching and summarising on one shared list of generated items.
// vault() builds that list on its first call and hands out the same const reference afterwards, so
// a benchmark that reorders the list has to work on a copy. The sort orders reach the benchmarks
// as integer arguments and are cast back to the enum.
constexpr int kItems = 10000;

const std::vector<ItemPtr>& vault() {
    static const std::vector<ItemPtr> items = [] {
        static const QStringList categories{"login", "password", "note", "bankAccount", "server", "email"};
        // The fixed seed repeats the same sequence of draws on every run, so the mix of flags,
        // groups and tags stays comparable between runs.
        std::mt19937 random(42);
        std::vector<ItemPtr> made;
        made.reserve(kItems);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < kItems; ++i) {
            HiveOrviItem item = HiveOrviItem::create(categories[int(random() % categories.size())],
                                                     QStringLiteral("Account %1 at Example Bank").arg(random()), {});
            item.favorite = random() % 5 == 0;
            item.isProtected = random() % 7 == 0;
            item.trashed = random() % 20 == 0;
            item.group = int(random() % 4);
            item.tags = {QStringLiteral("tag%1").arg(random() % 30)};
            // The cast comes before the minus sign because the draw is unsigned and negating it
            // directly would wrap. A draw of 86400 dates the item one day back; the largest,
            // 9999999, almost 116 days.
            item.metadata.updatedTime = now.addSecs(-qint64(random() % 10000000));
            item.key = BoxKey(quint32(i));
            made.push_back(std::make_shared<const HiveOrviItem>(std::move(item)));
        }
        return made;
    }();
    return items;
}

void BM_FilterAndSort(benchmark::State& state) {
    const auto order = static_cast<OrviItemSortOrder>(state.range(0));
    BrowserFilter filter; // group 0, not trashed: about a quarter of the items
    for (auto _ : state) {
        benchmark::DoNotOptimize(ItemBrowser::filterAndSort(vault(), filter, order));
    }
    state.SetLabel(sortOrderName(order).toStdString());
}
BENCHMARK(BM_FilterAndSort)
    ->Arg(int(OrviItemSortOrder::dateModifiedDescending))
    ->Arg(int(OrviItemSortOrder::titleAscending))
    ->Arg(int(OrviItemSortOrder::categoryDescending))
    ->Arg(int(OrviItemSortOrder::favoriteDescending))
    ->Unit(benchmark::kMillisecond);

// Sorting the whole vault: the worst case of one group holding every item.
void BM_SortAll(benchmark::State& state) {
    const auto order = static_cast<OrviItemSortOrder>(state.range(0));
    for (auto _ : state) {
        // The sort works in place, so each round needs a fresh copy; otherwise later rounds would
        // start from sorted input. The copy is timed too, but it duplicates only the pointers, not
        // the items.
        std::vector<ItemPtr> items = vault();
        ItemBrowser::sort(items, order);
        benchmark::DoNotOptimize(items);
    }
    state.SetLabel(sortOrderName(order).toStdString());
}
BENCHMARK(BM_SortAll)
    ->Arg(int(OrviItemSortOrder::dateModifiedDescending))
    ->Arg(int(OrviItemSortOrder::titleAscending))
    ->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
    // Every title contains "Bank", so the query differs from that word only in case.
    const QString query = QStringLiteral("BANK");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ItemBrowser::search(vault(), query));
    }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

void BM_Summarize(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ItemBrowser::summarize(vault(), 0));
    }
}
BENCHMARK(BM_Summarize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
