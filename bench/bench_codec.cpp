// Encoding and decoding cost of the item records: opening a 10,000-item box decodes every item once,
// so decode time per item times 10,000 is the codec's share of the open-box budget.
#include "box/ValueCodec.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cstdlib>

namespace {

// Measures ValueCodec on 10,000 generated items, once writing and once reading. Fixture builds the
// items and their encoded bytes a single time and both benchmarks share it: the encoder takes the
// items, the decoder the byte buffers. Each iteration goes through the whole set, and report()
// then turns the timing into per-item figures with the fixture's byte total. An item that fails in
// a timed loop ends that benchmark with an error and without those figures.
constexpr int kItemCount = 10000;

// Draws from 67 ASCII characters, none of them a quote, backslash or percent sign, so the text can
// be placed inside a JSON literal without escaping, as the note field does. A length of 0 gives an
// empty string.
QString randomText(QRandomGenerator& random, int length) {
    static const QString alphabet =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-_@");
    QString text(length, Qt::Uninitialized);
    for (QChar& c : text) {
        c = alphabet[random.bounded(alphabet.size())];
    }
    return text;
}

HiveOrviField makeField(QRandomGenerator& random, const char* identifier, const char* type, const char* label,
                        int valueLength) {
    HiveOrviField field;
    field.identifier = QLatin1String(identifier);
    field.type = QLatin1String(type);
    field.data.label = QString(QLatin1String(label));
    field.data.hint = QString();
    field.data.value = randomText(random, valueLength);
    return field;
}

// A login-like item of 10 fields, about 1 KB encoded: one address field with an extra map, one choices field,
// one secure note with a rich-text document, the rest plain texts.
HiveOrviItem makeItem(QRandomGenerator& random, int index) {
    std::vector<HiveOrviField> fields;
    // The seven plain fields draw 40 + 20 + 24 + 28 + 14 + 6 + 32 = 164 characters; the address
    // adds 36, the note 64 and the title 18, so 282 characters of each item are random text.
    fields.push_back(makeField(random, "website", "url", "Website", 40));
    fields.push_back(makeField(random, "username", "textField", "Username", 20));
    fields.push_back(makeField(random, "password", "password", "Password", 24));
    fields.push_back(makeField(random, "email", "email", "Email", 28));
    fields.push_back(makeField(random, "phone", "phone", "Phone", 14));
    fields.push_back(makeField(random, "pin", "pin", "PIN", 6));
    fields.push_back(makeField(random, "security_question", "textField", "Security Question", 32));

    HiveOrviField address = makeField(random, "address", "address", "Address", 0);
    // Even with length 0, makeField() sets an empty text as the value. The reset removes it, so
    // this field carries its content in the extra map alone.
    address.data.value.reset();
    address.data.extra = nlohmann::ordered_json{{"street1", randomText(random, 24).toStdString()},
                                                {"street2", ""},
                                                {"city", randomText(random, 12).toStdString()},
                                                {"state", "CA"},
                                                {"zip", "94105"},
                                                {"country", "United States"}};
    fields.push_back(address);

    HiveOrviField kind = makeField(random, "account_type", "choices", "Account Type", 0);
    kind.data.value = QStringLiteral("personal");
    kind.data.choices = std::vector<HiveOrviFieldChoices>{{QStringLiteral("Personal"), QStringLiteral("personal")},
                                                          {QStringLiteral("Business"), QStringLiteral("business")}};
    fields.push_back(kind);

    HiveOrviField note = makeField(random, "note", "richText", "Note", 0);
    // In a raw literal the \n stays a backslash and an n, which is the JSON escape for a line
    // break; a real line break inside the string would make the JSON invalid.
    note.data.value = QStringLiteral(R"([{"insert":"%1"},{"insert":"%2","attributes":{"bold":true}},{"insert":"\n"}])")
                          .arg(randomText(random, 48), randomText(random, 16));
    fields.push_back(note);

    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), randomText(random, 18), std::move(fields));
    // Tags and groups follow from the index, not from the random draws: item 20 gets tag3 (20 %
    // 17) and group 0 (20 % 4).
    item.tags = {QStringLiteral("work"), QStringLiteral("tag%1").arg(index % 17)};
    item.group = index % 4;
    return item;
}

// Holds the shared input of both benchmarks. The registry must stay declared before the codec,
// because members are initialised in declaration order and the codec is constructed from it. The
// buffer at position i in encoded belongs to the item at position i in items.
struct Fixture {
    TypeRegistry registry;
    ValueCodec codec{registry};
    std::vector<HiveOrviItem> items;
    std::vector<std::vector<uint8_t>> encoded;
    size_t totalBytes = 0;

    Fixture() {
        (void)registry.registerVaultRecords();
        QRandomGenerator random(20250102);
        items.reserve(kItemCount);
        encoded.reserve(kItemCount);
        for (int i = 0; i < kItemCount; ++i) {
            items.push_back(makeItem(random, i));
            std::vector<uint8_t> bytes;
            (void)codec.writeItem(bytes, items.back());
            // The size is added before the buffer is moved away on the next line.
            totalBytes += bytes.size();
            encoded.push_back(std::move(bytes));
        }
    }

    static const Fixture& instance() {
        static const Fixture fixture;
        return fixture;
    }
};

void report(benchmark::State& state, const Fixture& fixture) {
    state.SetItemsProcessed(state.iterations() * kItemCount);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.totalBytes));
    // The rate is 1e-5 times the iterations per second, and kInvert turns it into nanoseconds per
    // item. At 20 ms per iteration the rate is 1e-5 / 0.02 = 0.0005, and its inverse is 2000 ns.
    state.counters["ns_per_item"] = benchmark::Counter(
        kItemCount * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_item"] = static_cast<double>(fixture.totalBytes) / kItemCount;
}

void BM_EncodeItems(benchmark::State& state) {
    const Fixture& fixture = Fixture::instance();
    std::vector<uint8_t> out;
    out.reserve(fixture.totalBytes);
    for (auto _ : state) {
        // Clearing keeps the capacity reserved before the loop, so the rounds reuse one buffer.
        out.clear();
        for (const HiveOrviItem& item : fixture.items) {
            if (!fixture.codec.writeItem(out, item)) {
                state.SkipWithError("write failed");
                return;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state, fixture);
}
BENCHMARK(BM_EncodeItems)->Unit(benchmark::kMillisecond);

void BM_DecodeItems(benchmark::State& state) {
    const Fixture& fixture = Fixture::instance();
    std::vector<HiveOrviItem> items;
    for (auto _ : state) {
        // Freeing the previous round's items is not part of opening a box, nor is the merging of their freed
        // chunks, which glibc defers to the next large request; one such request here does it untimed.
        state.PauseTiming();
        items.clear();
        free(malloc(64 * 1024));
        // Reserving while the clock is stopped keeps regrowth of the vector out of the decode
        // time. After the first round it changes nothing, since clear() keeps the capacity.
        items.reserve(kItemCount);
        state.ResumeTiming();
        for (const std::vector<uint8_t>& bytes : fixture.encoded) {
            auto read = fixture.codec.readItem(bytes);
            if (!read) {
                state.SkipWithError("read failed");
                return;
            }
            items.push_back(std::move(read).value());
        }
        benchmark::DoNotOptimize(items.data());
    }
    report(state, fixture);
}
BENCHMARK(BM_DecodeItems)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
