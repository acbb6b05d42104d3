// Cost of the configuration's one pass at start-up: reading and decoding the 25 compiled-in parameter files
// (two records, 249 countries, 21 templates) plus the installation's S3 file lookup. Target: under 50 ms.
#include "config/ConfigService.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>

#include <cstdio>

namespace {

// What start-up pays: a new service with its defaults, registered (onInit runs the pass).
void BM_ConfigServiceStartUp(benchmark::State& state) {
    for (auto _ : state) {
        ConfigService config;
        config.onInit();
        if (!config.status().ok()) {
            state.SkipWithError(config.status().error().toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(config.countries().data());
    }
}
BENCHMARK(BM_ConfigServiceStartUp)->Unit(benchmark::kMillisecond);

// A repeated pass on a live service: every member replaced once more.
void BM_ConfigServicePopulate(benchmark::State& state) {
    ConfigService config;
    for (auto _ : state) {
        if (!config.populate().ok()) {
            state.SkipWithError(config.status().error().toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(config.countries().data());
    }
}
BENCHMARK(BM_ConfigServicePopulate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The pass logs a few lines each time; they would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("orvi=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
