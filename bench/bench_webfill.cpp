// What the app pays per request of the browser extension: the origin rules over every login URL of a large vault (the
// `logins` action looks at them all), and sealing and opening one frame.
#include "webfill/BrowserSession.h"
#include "webfill/OriginMatch.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

namespace {

// URLs as vaults hold them: most without a scheme, some with paths, a few wildcards and addresses.
QStringList itemUrls(int count) {
    QStringList urls;
    for (int i = 0; i < count; ++i) {
        switch (i % 5) {
        case 0:
            urls << QStringLiteral("site%1.example.com").arg(i);
            break;
        case 1:
            urls << QStringLiteral("https://www.shop%1.co.uk/account/login?next=/").arg(i);
            break;
        case 2:
            urls << QStringLiteral("*.service%1.example.org").arg(i);
            break;
        case 3:
            urls << QStringLiteral("http://192.0.2.%1:8080").arg(i % 250);
            break;
        default:
            urls << QStringLiteral("https://mail%1.example.net").arg(i);
        }
    }
    return urls;
}

void BM_MatchEveryLogin(benchmark::State& state) {
    const QStringList urls = itemUrls(int(state.range(0)));
    const OriginMatch page(QStringLiteral("https://a.service2.example.org/login"),
                           QStringLiteral("https://a.service2.example.org/login"));
    for (auto _ : state) {
        int matched = 0;
        for (const QString& url : urls) {
            matched += page.matches(url);
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MatchEveryLogin)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SealAndOpen(benchmark::State& state) {
    const Botan::secure_vector<uint8_t> key(32, 0x4b);
    const uint8_t nonce[16] = {};
    auto app = BrowserSession::derive(key, nonce, nonce, BrowserSide::app).value();
    auto extension = BrowserSession::derive(key, nonce, nonce, BrowserSide::extension).value();
    const std::vector<uint8_t> plaintext(size_t(state.range(0)), 'x');
    for (auto _ : state) {
        auto sealed = app.seal(plaintext).value();
        auto opened = extension.open(
            sealed.seq, {reinterpret_cast<const uint8_t*>(sealed.box.constData()), size_t(sealed.box.size())});
        benchmark::DoNotOptimize(opened.ok());
    }
}
BENCHMARK(BM_SealAndOpen)->Arg(200)->Arg(49088)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
