#include "ValueCodec.h"

#include "common/JsonFields.h"
#include "records/IsoTime.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using nlohmann::ordered_json;

static_assert(std::endian::native == std::endian::little, "the value encoding is little-endian; add byte swaps");

namespace {

// Field counts of the record layouts.
constexpr uint8_t kItemFields = 11;
constexpr uint8_t kFieldFields = 5;
constexpr uint8_t kFieldDataFields = 5;
constexpr uint8_t kChoiceFields = 2;
constexpr uint8_t kMetadataFields = 4;
constexpr uint8_t kAppFields = 4;
constexpr uint8_t kDeviceFields = 5;

// Maps up to this size find a repeated key by linear search; larger ones through a hash index.
constexpr uint32_t kLinearKeySearch = 16;
// Lists and maps nest; a hostile file must not be able to exhaust the stack.
constexpr int kMaxDepth = 256;
// The range of a date-time: 100,000,000 days either side of the epoch.
constexpr double kMaxDateTimeMs = 8.64e15;

const char* const kNotEnoughBytes = "Not enough bytes available.";

uint8_t recordTag(int typeId) {
    return static_cast<uint8_t>(ValueCodec::RecordBase + typeId);
}

// Every read and write failure travels as this exception inside the codec and becomes a Result at its edge.
struct CodecError {
    QString message;
};

[[noreturn]] void fail(const QString& message) {
    throw CodecError{message};
}

[[noreturn]] void failUnknownTag(uint8_t tag) {
    fail(QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?").arg(tag));
}

[[noreturn]] void failUnknownType(const QString& name) {
    fail(QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?").arg(name));
}

// ---------------------------------------------------------------------------------------------------------------
// Texts

// Validates UTF-8 and, when `out` is given, converts it to UTF-16 in the same pass (`out` must hold n units).
// Rejects what a strict decoder rejects: stray continuation bytes, overlong forms, encoded surrogates, code points
// above U+10FFFF and truncated sequences. Returns the number of UTF-16 units, or -1 for invalid input.
template <bool kStore> qsizetype walkUtf8(const uint8_t* s, size_t n, char16_t* out) {
    char16_t* d = out;
    size_t units = 0;
    auto put = [&](char16_t unit) {
        if constexpr (kStore) {
            *d++ = unit;
        } else {
            ++units;
        }
    };
    auto continuation = [&](size_t at) { return (s[at] & 0xC0) == 0x80; };
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (n - i >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(chunk) == 0) {
                if constexpr (kStore) {
                    const __m128i zero = _mm_setzero_si128();
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(chunk, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(chunk, zero));
                    d += 16;
                } else {
                    units += 16;
                }
                i += 16;
                continue;
            }
        }
#endif
        if (n - i >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, s + i, sizeof chunk);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                if constexpr (kStore) {
                    for (int k = 0; k < 8; ++k) {
                        d[k] = s[i + k];
                    }
                    d += 8;
                } else {
                    units += 8;
                }
                i += 8;
                continue;
            }
        }
        const uint8_t c = s[i];
        if (c < 0x80) {
            put(c);
            i += 1;
        } else if (c < 0xC2) {
            return -1;
        } else if (c < 0xE0) {
            if (n - i < 2 || !continuation(i + 1)) {
                return -1;
            }
            put(static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if (c < 0xF0) {
            if (n - i < 3 || !continuation(i + 1) || !continuation(i + 2)) {
                return -1;
            }
            const uint8_t c1 = s[i + 1];
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) {
                return -1;
            }
            put(static_cast<char16_t>(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else if (c < 0xF5) {
            if (n - i < 4 || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) {
                return -1;
            }
            const uint8_t c1 = s[i + 1];
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) {
                return -1;
            }
            const char32_t cp = ((c & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            i += 4;
        } else {
            return -1;
        }
    }
    if constexpr (kStore) {
        return d - out;
    } else {
        return static_cast<qsizetype>(units);
    }
}

bool validUtf8(const uint8_t* s, size_t n) {
    return walkUtf8<false>(s, n, nullptr) >= 0;
}

bool decodeUtf8(const uint8_t* s, size_t n, QString& out) {
    out = QString(static_cast<qsizetype>(n), Qt::Uninitialized);
    const qsizetype units = walkUtf8<true>(s, n, reinterpret_cast<char16_t*>(out.data()));
    if (units < 0) {
        return false;
    }
    out.truncate(units);
    return true;
}

// Field names, types, labels, choices, tags and the metadata texts repeat across thousands of items. Handing
// out one shared copy of each saves an allocation per text when a box opens. Only those texts come through
// here, never values a user types (field values, titles, extras), so no secret outlives the items holding it.
class SharedTexts {
public:
    static constexpr uint32_t kMaxLength = 32;

    // The slot for these bytes: it holds their text when entry.matches(bytes) is true.
    struct Entry {
        uint32_t length = 0;
        std::array<uint8_t, kMaxLength> bytes{};
        QString text;

        bool matches(const uint8_t* s, uint32_t n) const {
            return length == n && !text.isNull() && std::memcmp(bytes.data(), s, n) == 0;
        }
        void assign(const uint8_t* s, uint32_t n, const QString& decoded) {
            length = n;
            std::memcpy(bytes.data(), s, n);
            text = decoded;
        }
    };

    Entry& slot(const uint8_t* s, uint32_t n) {
        // Head and tail words mixed with the length: cheap, and distinct enough for the short names stored here
        // (a collision only costs a decode, never a wrong text: a slot is used only after a full comparison).
        uint64_t head = 0;
        uint64_t tail = 0;
        if (n >= 8) {
            std::memcpy(&head, s, 8);
            std::memcpy(&tail, s + n - 8, 8);
        } else if (n >= 4) {
            uint32_t first = 0;
            uint32_t last = 0;
            std::memcpy(&first, s, 4);
            std::memcpy(&last, s + n - 4, 4);
            head = first;
            tail = last;
        } else {
            head = s[0] | (uint64_t(s[n / 2]) << 8) | (uint64_t(s[n - 1]) << 16);
        }
        uint64_t h = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ n;
        h ^= h >> 29;
        return m_entries[(h * 0xBF58476D1CE4E5B9ULL) >> (64 - kSlotBits)];
    }

    static SharedTexts& forThisThread() {
        thread_local SharedTexts texts;
        return texts;
    }

private:
    static constexpr int kSlotBits = 10;
    std::array<Entry, size_t(1) << kSlotBits> m_entries;
};

// ---------------------------------------------------------------------------------------------------------------
// Writing

class Writer {
public:
    Writer(std::vector<uint8_t>& out, const TypeRegistry& registry) : m_out(out), m_registry(registry) {}

    void item(const HiveOrviItem& item) {
        record(TypeRegistry::kItem, "HiveOrviItem", kItemFields);
        fieldNumber(0);
        text(item.identifier);
        fieldNumber(1);
        text(item.category);
        fieldNumber(2);
        text(item.title);
        fieldNumber(3);
        text(item.iconUrl);
        fieldNumber(4);
        list(item.fields, [this](const HiveOrviField& f) { this->field(f); });
        fieldNumber(5);
        boolean(item.favorite);
        fieldNumber(6);
        boolean(item.isProtected);
        fieldNumber(7);
        boolean(item.trashed);
        fieldNumber(8);
        textList(item.tags);
        fieldNumber(9);
        metadata(item.metadata);
        fieldNumber(10);
        integer(item.group);
    }

    void json(const ordered_json& value, int depth = 0) {
        if (depth > kMaxDepth) {
            fail(QStringLiteral("Cannot write, nesting deeper than %1 levels.").arg(kMaxDepth));
        }
        switch (value.type()) {
        case ordered_json::value_t::null:
            return byte(ValueCodec::Null);
        case ordered_json::value_t::boolean:
            return boolean(value.get<bool>());
        case ordered_json::value_t::number_integer:
            return number(ValueCodec::Int, static_cast<double>(value.get<int64_t>()));
        case ordered_json::value_t::number_unsigned:
            return number(ValueCodec::Int, static_cast<double>(value.get<uint64_t>()));
        case ordered_json::value_t::number_float:
            return number(ValueCodec::Double, value.get<double>());
        case ordered_json::value_t::string:
            return utf8Text(value.get_ref<const std::string&>());
        case ordered_json::value_t::array:
            byte(ValueCodec::List);
            u32(value.size());
            for (const ordered_json& element : value) {
                json(element, depth + 1);
            }
            return;
        case ordered_json::value_t::object:
            byte(ValueCodec::Map);
            u32(value.size());
            for (const auto& [key, element] : value.get_ref<const ordered_json::object_t&>()) {
                utf8Text(key);
                json(element, depth + 1);
            }
            return;
        case ordered_json::value_t::binary:
        case ordered_json::value_t::discarded:
            break;
        }
        failUnknownType(QLatin1String(value.type_name()));
    }

private:
    void fieldNumber(uint8_t number) { byte(number); }

    void byte(uint8_t value) { m_out.push_back(value); }

    void u32(size_t value) {
        if (value > std::numeric_limits<uint32_t>::max()) {
            fail(QStringLiteral("Cannot write, %1 elements do not fit a 32-bit count.").arg(value));
        }
        const auto v = static_cast<uint32_t>(value);
        append(&v, sizeof v);
    }

    void append(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), bytes, bytes + size);
    }

    void number(uint8_t tag, double value) {
        byte(tag);
        append(&value, sizeof value);
    }

    void integer(qint64 value) { number(ValueCodec::Int, static_cast<double>(value)); }

    void boolean(bool value) {
        byte(ValueCodec::Bool);
        byte(value ? 1 : 0);
    }

    void text(const QString& value) {
        byte(ValueCodec::String);
        textPayload(value);
    }

    // A JSON text is written as its bytes; they are checked first, since a text that no reader accepts would
    // make the whole item unreadable.
    void utf8Text(const std::string& value) {
        if (!validUtf8(reinterpret_cast<const uint8_t*>(value.data()), value.size())) {
            fail(QStringLiteral("Cannot write, a text is not valid UTF-8."));
        }
        byte(ValueCodec::String);
        u32(value.size());
        append(value.data(), value.size());
    }

    void nullableText(const std::optional<QString>& value) {
        if (!value) {
            return byte(ValueCodec::Null);
        }
        text(*value);
    }

    // Byte count then UTF-8, encoded straight from UTF-16 into the output. A lone surrogate becomes U+FFFD,
    // as every UTF-8 encoder of the other installations writes it.
    void textPayload(const QString& value) {
        const size_t start = m_out.size();
        const auto units = static_cast<size_t>(value.size());
        m_out.resize(start + 4 + units * 3);
        uint8_t* const begin = m_out.data() + start + 4;
        uint8_t* d = begin;
        const char16_t* s = reinterpret_cast<const char16_t*>(value.utf16());
        const char16_t* const end = s + units;
        while (s < end) {
            const char32_t c = *s++;
            if (c < 0x80) {
                *d++ = static_cast<uint8_t>(c);
            } else if (c < 0x800) {
                *d++ = static_cast<uint8_t>(0xC0 | (c >> 6));
                *d++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
                const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (*s++ - 0xDC00);
                *d++ = static_cast<uint8_t>(0xF0 | (cp >> 18));
                *d++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                *d++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                *d++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            } else {
                const char32_t cp = (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
                *d++ = static_cast<uint8_t>(0xE0 | (cp >> 12));
                *d++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                *d++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            }
        }
        const auto length = static_cast<uint32_t>(d - begin);
        std::memcpy(m_out.data() + start, &length, sizeof length);
        m_out.resize(start + 4 + length);
    }

    void textList(const QStringList& values) {
        byte(ValueCodec::StringList);
        u32(values.size());
        for (const QString& value : values) {
            textPayload(value);
        }
    }

    template <typename T, typename WriteElement> void list(const std::vector<T>& values, WriteElement write) {
        byte(ValueCodec::List);
        u32(values.size());
        for (const T& value : values) {
            write(value);
        }
    }

    void dateTime(const QDateTime& value) {
        if (!value.isValid()) {
            fail(QStringLiteral("Cannot write an invalid date-time."));
        }
        number(ValueCodec::DateTime, static_cast<double>(value.toMSecsSinceEpoch()));
        byte(value.timeSpec() == Qt::UTC ? 1 : 0);
    }

    void record(int typeId, const char* typeName, uint8_t fieldCount) {
        if (!m_registry.isRegistered(typeId)) {
            failUnknownType(QLatin1String(typeName));
        }
        byte(recordTag(typeId));
        byte(fieldCount);
    }

    void field(const HiveOrviField& value) {
        record(TypeRegistry::kField, "HiveOrviField", kFieldFields);
        fieldNumber(0);
        text(value.identifier);
        fieldNumber(1);
        text(value.type);
        fieldNumber(2);
        boolean(value.reserved);
        fieldNumber(3);
        boolean(value.required);
        fieldNumber(4);
        fieldData(value.data);
    }

    void fieldData(const HiveOrviFieldData& value) {
        record(TypeRegistry::kFieldData, "HiveOrviFieldData", kFieldDataFields);
        fieldNumber(0);
        nullableText(value.label);
        fieldNumber(1);
        nullableText(value.hint);
        fieldNumber(2);
        nullableText(value.value);
        fieldNumber(3);
        if (value.choices) {
            list(*value.choices, [this](const HiveOrviFieldChoices& c) { choice(c); });
        } else {
            byte(ValueCodec::Null);
        }
        fieldNumber(4);
        if (value.extra && !value.extra->is_null()) {
            if (!value.extra->is_object()) {
                fail(QStringLiteral("Cannot write, the extra of a field must be a map, not %1.")
                         .arg(QLatin1String(value.extra->type_name())));
            }
            json(*value.extra);
        } else {
            byte(ValueCodec::Null);
        }
    }

    void choice(const HiveOrviFieldChoices& value) {
        record(TypeRegistry::kChoice, "HiveOrviFieldChoices", kChoiceFields);
        fieldNumber(0);
        text(value.name);
        fieldNumber(1);
        text(value.value);
    }

    void metadata(const HiveMetadata& value) {
        record(TypeRegistry::kMetadata, "HiveMetadata", kMetadataFields);
        fieldNumber(0);
        device(value.device);
        fieldNumber(1);
        app(value.app);
        fieldNumber(2);
        dateTime(value.createdTime);
        fieldNumber(3);
        dateTime(value.updatedTime);
    }

    void app(const HiveMetadataApp& value) {
        record(TypeRegistry::kMetadataApp, "HiveMetadataApp", kAppFields);
        fieldNumber(0);
        text(value.appName);
        fieldNumber(1);
        text(value.packageName);
        fieldNumber(2);
        text(value.version);
        fieldNumber(3);
        text(value.buildNumber);
    }

    void device(const HiveMetadataDevice& value) {
        record(TypeRegistry::kMetadataDevice, "HiveMetadataDevice", kDeviceFields);
        fieldNumber(0);
        text(value.id);
        fieldNumber(1);
        text(value.model);
        fieldNumber(2);
        text(value.unit);
        fieldNumber(3);
        text(value.platform);
        fieldNumber(4);
        text(value.osVersion);
    }

    std::vector<uint8_t>& m_out;
    const TypeRegistry& m_registry;
};

// ---------------------------------------------------------------------------------------------------------------
// Reading

// Which field numbers of a record were last seen with the right kind (`ok`) or a wrong one, as bitmasks; the
// later of two occurrences decides. No allocation, and the common case is one comparison.
template <int N> struct Slots {
    static_assert(N <= 32);
    static constexpr uint32_t kAll = N == 32 ? ~0u : (1u << N) - 1;

    uint32_t ok = 0;
    uint32_t wrong = 0;
    std::array<uint8_t, N> foundTag{};

    void set(int number, bool good, uint8_t tag) {
        const uint32_t bit = 1u << number;
        ok = good ? (ok | bit) : (ok & ~bit);
        wrong = good ? (wrong & ~bit) : (wrong | bit);
        foundTag[number] = tag;
    }
    // The fields that stop the record from being built: any of a wrong kind, and required ones not present.
    uint32_t faults(uint32_t required) const { return wrong | (required & ~ok); }
};

class Reader {
public:
    Reader(std::span<const uint8_t> bytes, const TypeRegistry& registry)
        : m_p(bytes.data()), m_end(bytes.data() + bytes.size()), m_registry(registry),
          m_shared(SharedTexts::forThisThread()) {}

    bool atEnd() const { return m_p == m_end; }
    size_t remaining() const { return static_cast<size_t>(m_end - m_p); }

    uint8_t byte() {
        need(1);
        return *m_p++;
    }

    HiveOrviItem itemValue() {
        const uint8_t tag = byte();
        expectRecord(tag, TypeRegistry::kItem, "HiveOrviItem", "value");
        return item();
    }

    ordered_json json(uint8_t tag, int depth = 0) {
        if (depth > kMaxDepth) {
            fail(QStringLiteral("Cannot read, nesting deeper than %1 levels.").arg(kMaxDepth));
        }
        switch (tag) {
        case ValueCodec::Null:
            return nullptr;
        case ValueCodec::Int:
            return integer64();
        case ValueCodec::Double:
            return f64();
        case ValueCodec::Bool:
            return byte() != 0;
        case ValueCodec::String:
            return utf8Payload();
        case ValueCodec::ByteList:
            return typedList([this] { return ordered_json(byte()); }, 1);
        case ValueCodec::IntList:
            return typedList([this] { return ordered_json(integer64()); }, 8);
        case ValueCodec::DoubleList:
            return typedList([this] { return ordered_json(f64()); }, 8);
        case ValueCodec::BoolList:
            return typedList([this] { return ordered_json(byte() != 0); }, 1);
        case ValueCodec::StringList:
            return typedList([this] { return ordered_json(utf8Payload()); }, 4);
        case ValueCodec::List:
            return typedList([this, depth] { return json(byte(), depth + 1); }, 1);
        case ValueCodec::Map:
            return map(depth);
        case ValueCodec::DateTimeLocal:
        case ValueCodec::DateTime: {
            QDateTime time;
            (void)readDateTime(tag, time);
            return JsonFields::toUtf8(IsoTime::format(time));
        }
        case ValueCodec::BigInt:
            return bigInt();
        default:
            break;
        }
        if (!hasCodec(tag)) {
            failUnknownTag(tag);
        }
        fail(JsonFields::typeError(kindOf(tag), QStringLiteral("JSON value"), QStringLiteral("value")));
    }

private:
    [[noreturn, gnu::cold, gnu::noinline]] static void failNotEnough() { fail(QLatin1String(kNotEnoughBytes)); }

    void need(size_t n) const {
        if (remaining() < n) [[unlikely]] {
            failNotEnough();
        }
    }

    uint32_t u32() {
        need(4);
        uint32_t v;
        std::memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }

    double f64() {
        need(8);
        double v;
        std::memcpy(&v, m_p, 8);
        m_p += 8;
        return v;
    }

    // Integers travel as doubles and come back truncated toward zero.
    int64_t integer64() {
        const double v = f64();
        if (!std::isfinite(v)) {
            fail(QStringLiteral("Unsupported operation: %1.toInt()").arg(v));
        }
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (v >= kLimit) {
            return std::numeric_limits<int64_t>::max();
        }
        if (v < -kLimit) {
            return std::numeric_limits<int64_t>::min();
        }
        return static_cast<int64_t>(v);
    }

    [[noreturn]] static void failUtf8(uint32_t length) {
        fail(QStringLiteral("FormatException: Invalid UTF-8 byte in a text of %1 bytes").arg(length));
    }

    // `share`: a text that repeats across items (see SharedTexts).
    QString textPayload(bool share = false) {
        const uint32_t length = u32();
        need(length);
        if (length == 0) {
            return QString();
        }
        const uint8_t* const bytes = m_p;
        m_p += length;
        if (share && length <= SharedTexts::kMaxLength) {
            SharedTexts::Entry& entry = m_shared.slot(bytes, length);
            if (entry.matches(bytes, length)) {
                return entry.text;
            }
            QString text;
            if (!decodeUtf8(bytes, length, text)) {
                failUtf8(length);
            }
            entry.assign(bytes, length, text);
            return text;
        }
        QString text;
        if (!decodeUtf8(bytes, length, text)) {
            failUtf8(length);
        }
        return text;
    }

    // The validated bytes of a text, in place in the input.
    std::string_view utf8View() {
        const uint32_t length = u32();
        need(length);
        if (!validUtf8(m_p, length)) {
            failUtf8(length);
        }
        const std::string_view text(reinterpret_cast<const char*>(m_p), length);
        m_p += length;
        return text;
    }

    std::string utf8Payload() { return std::string(utf8View()); }

    void skipText() {
        const uint32_t length = u32();
        need(length);
        if (!validUtf8(m_p, length)) {
            failUtf8(length);
        }
        m_p += length;
    }

    // A count read from the file is untrusted: it may reserve no more elements than the bytes left can hold.
    size_t reserveFor(uint32_t count, size_t minElementSize) const {
        return std::min<size_t>(count, remaining() / minElementSize);
    }

    template <typename ReadElement> ordered_json typedList(ReadElement read, size_t minElementSize) {
        const uint32_t count = u32();
        need(static_cast<size_t>(count) * minElementSize);
        ordered_json list = ordered_json::array();
        list.get_ref<ordered_json::array_t&>().reserve(reserveFor(count, minElementSize));
        for (uint32_t i = 0; i < count; ++i) {
            list.push_back(read());
        }
        return list;
    }

    ordered_json map(int depth) {
        const uint32_t count = u32();
        need(static_cast<size_t>(count) * 2);
        ordered_json object(ordered_json::value_t::object);
        auto& entries = object.get_ref<ordered_json::object_t&>();
        entries.reserve(reserveFor(count, 2));
        // The index holds keys as their bytes in the input, which outlive this call; it is used only for maps
        // large enough for linear search to matter.
        std::unordered_map<std::string_view, size_t> index;
        const bool indexed = count > kLinearKeySearch;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t keyTag = byte();
            if (keyTag != ValueCodec::String) {
                skip(keyTag, depth + 1);
                fail(JsonFields::typeError(kindOf(keyTag), QStringLiteral("String"), QStringLiteral("map key")));
            }
            const std::string_view key = utf8View();
            ordered_json value = json(byte(), depth + 1);
            // A repeated key replaces the earlier value in the earlier place, as map assignment does.
            const size_t at = indexed ? index.try_emplace(key, entries.size()).first->second
                                      : size_t(std::find_if(entries.begin(), entries.end(),
                                                            [&](const auto& entry) { return entry.first == key; }) -
                                               entries.begin());
            if (at < entries.size()) {
                (entries.begin() + static_cast<std::ptrdiff_t>(at))->second = std::move(value);
                continue;
            }
            entries.emplace_back(std::string(key), std::move(value));
        }
        return object;
    }

    // A number within 64 bits reads as a JSON number; a longer one keeps its digits as a text.
    ordered_json bigInt() {
        const uint8_t length = byte();
        need(length);
        const std::string digits(reinterpret_cast<const char*>(m_p), length);
        m_p += length;
        const size_t first = !digits.empty() && digits.front() == '-' ? 1 : 0;
        const bool decimal = digits.size() > first && std::all_of(digits.begin() + first, digits.end(),
                                                                  [](char c) { return c >= '0' && c <= '9'; });
        if (!decimal) {
            fail(QStringLiteral("Cannot read, a big integer is not a decimal number."));
        }
        int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc() && end == digits.data() + digits.size()) {
            return value;
        }
        return digits;
    }

    QString kindOf(uint8_t tag) const {
        switch (tag) {
        case ValueCodec::Null:
            return QStringLiteral("Null");
        case ValueCodec::Int:
            return QStringLiteral("int");
        case ValueCodec::Double:
            return QStringLiteral("double");
        case ValueCodec::Bool:
            return QStringLiteral("bool");
        case ValueCodec::String:
            return QStringLiteral("String");
        case ValueCodec::ByteList:
            return QStringLiteral("Uint8List");
        case ValueCodec::IntList:
            return QStringLiteral("List<int>");
        case ValueCodec::DoubleList:
            return QStringLiteral("List<double>");
        case ValueCodec::BoolList:
            return QStringLiteral("List<bool>");
        case ValueCodec::StringList:
            return QStringLiteral("List<String>");
        case ValueCodec::List:
            return QStringLiteral("List<dynamic>");
        case ValueCodec::Map:
            return QStringLiteral("Map<dynamic, dynamic>");
        case ValueCodec::DateTimeLocal:
        case ValueCodec::DateTime:
            return QStringLiteral("DateTime");
        case ValueCodec::BigInt:
            return QStringLiteral("BigInt");
        default:
            break;
        }
        const QString name = m_registry.typeName(tag - ValueCodec::RecordBase);
        return name.isEmpty() ? QStringLiteral("tag %1").arg(tag) : name;
    }

    // Passes over one value whose content nobody asked for (an unknown field number, a wrong kind).
    void skip(uint8_t tag, int depth = 0) {
        if (depth > kMaxDepth) {
            fail(QStringLiteral("Cannot read, nesting deeper than %1 levels.").arg(kMaxDepth));
        }
        switch (tag) {
        case ValueCodec::Null:
            return;
        case ValueCodec::Int:
        case ValueCodec::Double:
        case ValueCodec::DateTimeLocal:
            return advance(8);
        case ValueCodec::DateTime:
            return advance(9);
        case ValueCodec::Bool:
            return advance(1);
        case ValueCodec::String:
            return skipText();
        case ValueCodec::ByteList:
        case ValueCodec::BoolList:
            return advance(u32());
        case ValueCodec::IntList:
        case ValueCodec::DoubleList:
            return advance(static_cast<size_t>(u32()) * 8);
        case ValueCodec::StringList:
            for (uint32_t i = 0, count = u32(); i < count; ++i) {
                skipText();
            }
            return;
        case ValueCodec::List:
            for (uint32_t i = 0, count = u32(); i < count; ++i) {
                skip(byte(), depth + 1);
            }
            return;
        case ValueCodec::Map:
            for (uint32_t i = 0, count = u32(); i < count; ++i) {
                skip(byte(), depth + 1);
                skip(byte(), depth + 1);
            }
            return;
        case ValueCodec::BigInt:
            return advance(byte());
        default:
            break;
        }
        if (tag >= ValueCodec::RecordBase && m_registry.isRegistered(tag - ValueCodec::RecordBase)) {
            for (uint8_t i = 0, count = byte(); i < count; ++i) {
                (void)byte();
                skip(byte(), depth + 1);
            }
            return;
        }
        failUnknownTag(tag);
    }

    void advance(size_t n) {
        need(n);
        m_p += n;
    }

    bool hasCodec(uint8_t tag) const {
        if (tag >= ValueCodec::RecordBase) {
            return m_registry.isRegistered(tag - ValueCodec::RecordBase);
        }
        return tag <= ValueCodec::Map || tag == ValueCodec::DateTimeLocal || tag == ValueCodec::BigInt ||
               tag == ValueCodec::DateTime;
    }

    void expectRecord(uint8_t tag, int typeId, const char* typeName, const char* where) {
        if (tag == recordTag(typeId) && m_registry.isRegistered(typeId)) {
            return;
        }
        if (!hasCodec(tag)) {
            failUnknownTag(tag);
        }
        fail(JsonFields::typeError(kindOf(tag), QLatin1String(typeName), QLatin1String(where)));
    }

    // Each typed read consumes the value; when the tag is of another kind the value is skipped and false returned.
    bool readText(uint8_t tag, QString& out, bool share = false) {
        if (tag != ValueCodec::String) {
            skip(tag);
            return false;
        }
        out = textPayload(share);
        return true;
    }

    bool readNullableText(uint8_t tag, std::optional<QString>& out, bool share = false) {
        if (tag == ValueCodec::Null) {
            out.reset();
            return true;
        }
        if (tag != ValueCodec::String) {
            skip(tag);
            return false;
        }
        out = textPayload(share);
        return true;
    }

    bool readBool(uint8_t tag, bool& out) {
        if (tag != ValueCodec::Bool) {
            skip(tag);
            return false;
        }
        out = byte() != 0;
        return true;
    }

    bool readInt(uint8_t tag, int& out) {
        if (tag != ValueCodec::Int) {
            skip(tag);
            return false;
        }
        const int64_t value = integer64();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            fail(QStringLiteral("Cannot read, %1 is out of range for an integer field.").arg(value));
        }
        out = static_cast<int>(value);
        return true;
    }

    bool readDateTime(uint8_t tag, QDateTime& out) {
        if (tag == ValueCodec::DateTime) {
            const double ms = f64();
            const bool utc = byte() != 0;
            out = toDateTime(ms, utc);
            return true;
        }
        if (tag == ValueCodec::DateTimeLocal) {
            out = toDateTime(f64(), false);
            return true;
        }
        skip(tag);
        return false;
    }

    static QDateTime toDateTime(double ms, bool utc) {
        if (!std::isfinite(ms) || std::fabs(ms) > kMaxDateTimeMs) {
            fail(QStringLiteral("Invalid date-time: %1 ms since the epoch").arg(ms));
        }
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), utc ? Qt::UTC : Qt::LocalTime);
    }

    // Tag 9, or a tag 10 list whose elements are all texts.
    bool readTextList(uint8_t tag, QStringList& out, const char* where) {
        if (tag != ValueCodec::StringList && tag != ValueCodec::List) {
            skip(tag);
            return false;
        }
        const uint32_t count = u32();
        const bool tagged = tag == ValueCodec::List;
        out.clear();
        out.reserve(static_cast<qsizetype>(reserveFor(count, tagged ? 5 : 4)));
        for (uint32_t i = 0; i < count; ++i) {
            if (tagged) {
                const uint8_t elementTag = byte();
                if (elementTag != ValueCodec::String) {
                    skip(elementTag);
                    fail(JsonFields::typeError(kindOf(elementTag), QStringLiteral("String"), QLatin1String(where)));
                }
            }
            out.append(textPayload(true));
        }
        return true;
    }

    template <typename T, typename ReadRecord>
    bool readRecordList(uint8_t tag, std::vector<T>& out, int typeId, const char* typeName, const char* where,
                        ReadRecord read) {
        if (tag != ValueCodec::List) {
            skip(tag);
            return false;
        }
        const uint32_t count = u32();
        out.clear();
        out.reserve(reserveFor(count, 2));
        for (uint32_t i = 0; i < count; ++i) {
            expectRecord(byte(), typeId, typeName, where);
            out.push_back(read());
        }
        return true;
    }

    // Reads a field-number/value pair, returning the number; the value's tag is left in `tag`.
    uint8_t fieldHeader(uint8_t& tag) {
        const uint8_t number = byte();
        tag = byte();
        return number;
    }

    HiveOrviItem item() {
        static const char* const names[kItemFields] = {"identifier", "category", "title",     "iconUrl",
                                                       "fields",     "favorite", "protected", "trashed",
                                                       "tags",       "metadata", "group"};
        static const char* const expected[kItemFields] = {
            "String", "String",       "String",       "String", "List<HiveOrviField>", "bool", "bool",
            "bool",   "List<String>", "HiveMetadata", "int"};
        HiveOrviItem item;
        Slots<kItemFields> seen;
        for (uint8_t i = 0, count = byte(); i < count; ++i) {
            uint8_t tag;
            const uint8_t number = fieldHeader(tag);
            bool ok = false;
            switch (number) {
            case 0:
                ok = readText(tag, item.identifier);
                break;
            case 1:
                ok = readText(tag, item.category, true);
                break;
            case 2:
                ok = readText(tag, item.title);
                break;
            case 3:
                ok = readText(tag, item.iconUrl);
                break;
            case 4:
                ok = readRecordList(tag, item.fields, TypeRegistry::kField, "HiveOrviField", "HiveOrviItem.fields",
                                    [this] { return field(); });
                break;
            case 5:
                ok = readBool(tag, item.favorite);
                break;
            case 6:
                ok = readBool(tag, item.isProtected);
                break;
            case 7:
                ok = readBool(tag, item.trashed);
                break;
            case 8:
                ok = readTextList(tag, item.tags, "HiveOrviItem.tags");
                break;
            case 9:
                ok = readRecordField(tag, TypeRegistry::kMetadata, [&] { item.metadata = metadata(); });
                break;
            case 10:
                ok = readInt(tag, item.group);
                break;
            default:
                skip(tag);
                continue;
            }
            seen.set(number, ok, tag);
        }
        require(seen, "HiveOrviItem", names, expected);
        return item;
    }

    template <typename Assign> bool readRecordField(uint8_t tag, int typeId, Assign assign) {
        if (tag != recordTag(typeId) || !m_registry.isRegistered(typeId)) {
            skip(tag);
            return false;
        }
        assign();
        return true;
    }

    // Fails with the type error of the first faulty field. `required`: every field unless told otherwise.
    template <int N>
    void require(const Slots<N>& seen, const char* typeName, const char* const (&names)[N],
                 const char* const (&expected)[N], uint32_t required = Slots<N>::kAll) {
        const uint32_t faults = seen.faults(required);
        if (faults == 0) [[likely]] {
            return;
        }
        const int i = std::countr_zero(faults);
        const QString found = (seen.wrong >> i) & 1u ? kindOf(seen.foundTag[i]) : QStringLiteral("Null");
        fail(JsonFields::typeError(found, QLatin1String(expected[i]),
                                   QLatin1String(typeName) + QLatin1Char('.') + QLatin1String(names[i])));
    }

    HiveOrviField field() {
        static const char* const names[kFieldFields] = {"identifier", "type", "reserved", "required", "data"};
        static const char* const expected[kFieldFields] = {"String", "String", "bool", "bool", "HiveOrviFieldData"};
        // Built with every member given, so the defaults (an empty extra object) cost nothing.
        HiveOrviField field{QString(), QString(), true, false,
                            HiveOrviFieldData{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
        Slots<kFieldFields> seen;
        for (uint8_t i = 0, count = byte(); i < count; ++i) {
            uint8_t tag;
            const uint8_t number = fieldHeader(tag);
            bool ok = false;
            switch (number) {
            case 0:
                ok = readText(tag, field.identifier, true);
                break;
            case 1:
                ok = readText(tag, field.type, true);
                break;
            case 2:
                ok = readBool(tag, field.reserved);
                break;
            case 3:
                ok = readBool(tag, field.required);
                break;
            case 4:
                ok = readRecordField(tag, TypeRegistry::kFieldData, [&] { fieldData(field.data); });
                break;
            default:
                skip(tag);
                continue;
            }
            seen.set(number, ok, tag);
        }
        require(seen, "HiveOrviField", names, expected);
        return field;
    }

    // Every member may be null; a missing number reads as none.
    void fieldData(HiveOrviFieldData& data) {
        static const char* const names[kFieldDataFields] = {"label", "hint", "value", "choices", "extra"};
        static const char* const expected[kFieldDataFields] = {"String?", "String?", "String?",
                                                               "List<HiveOrviFieldChoices>?", "Map<String, dynamic>?"};
        data = HiveOrviFieldData{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        Slots<kFieldDataFields> seen;
        for (uint8_t i = 0, count = byte(); i < count; ++i) {
            uint8_t tag;
            const uint8_t number = fieldHeader(tag);
            bool ok = false;
            switch (number) {
            case 0:
                ok = readNullableText(tag, data.label, true);
                break;
            case 1:
                ok = readNullableText(tag, data.hint, true);
                break;
            case 2:
                ok = readNullableText(tag, data.value);
                break;
            case 3:
                ok = readChoices(tag, data.choices);
                break;
            case 4:
                ok = readExtra(tag, data.extra);
                break;
            default:
                skip(tag);
                continue;
            }
            seen.set(number, ok, tag);
        }
        require(seen, "HiveOrviFieldData", names, expected, 0); // every member may be null or missing
    }

    bool readChoices(uint8_t tag, std::optional<std::vector<HiveOrviFieldChoices>>& out) {
        if (tag == ValueCodec::Null) {
            out.reset();
            return true;
        }
        std::vector<HiveOrviFieldChoices> list;
        if (!readRecordList(tag, list, TypeRegistry::kChoice, "HiveOrviFieldChoices", "HiveOrviFieldData.choices",
                            [this] { return choice(); })) {
            return false;
        }
        out = std::move(list);
        return true;
    }

    bool readExtra(uint8_t tag, std::optional<ordered_json>& out) {
        if (tag == ValueCodec::Null) {
            out.reset();
            return true;
        }
        if (tag != ValueCodec::Map) {
            skip(tag);
            return false;
        }
        out = map(0);
        return true;
    }

    HiveOrviFieldChoices choice() {
        static const char* const names[kChoiceFields] = {"name", "value"};
        static const char* const expected[kChoiceFields] = {"String", "String"};
        HiveOrviFieldChoices choice;
        Slots<kChoiceFields> seen;
        for (uint8_t i = 0, count = byte(); i < count; ++i) {
            uint8_t tag;
            const uint8_t number = fieldHeader(tag);
            bool ok = false;
            switch (number) {
            case 0:
                ok = readText(tag, choice.name, true);
                break;
            case 1:
                ok = readText(tag, choice.value, true);
                break;
            default:
                skip(tag);
                continue;
            }
            seen.set(number, ok, tag);
        }
        require(seen, "HiveOrviFieldChoices", names, expected);
        return choice;
    }

    HiveMetadata metadata() {
        static const char* const names[kMetadataFields] = {"device", "app", "createdTime", "updatedTime"};
        static const char* const expected[kMetadataFields] = {"HiveMetadataDevice", "HiveMetadataApp", "DateTime",
                                                              "DateTime"};
        HiveMetadata metadata;
        Slots<kMetadataFields> seen;
        for (uint8_t i = 0, count = byte(); i < count; ++i) {
            uint8_t tag;
            const uint8_t number = fieldHeader(tag);
            bool ok = false;
            switch (number) {
            case 0:
                ok = readRecordField(tag, TypeRegistry::kMetadataDevice, [&] { metadata.device = device(); });
                break;
            case 1:
                ok = readRecordField(tag, TypeRegistry::kMetadataApp, [&] { metadata.app = app(); });
                break;
            case 2:
                ok = readDateTime(tag, metadata.createdTime);
                break;
            case 3:
                ok = readDateTime(tag, metadata.updatedTime);
                break;
            default:
                skip(tag);
                continue;
            }
            seen.set(number, ok, tag);
        }
        require(seen, "HiveMetadata", names, expected);
        return metadata;
    }

    HiveMetadataApp app() {
        static const char* const names[kAppFields] = {"appName", "packageName", "version", "buildNumber"};
        static const char* const expected[kAppFields] = {"String", "String", "String", "String"};
        HiveMetadataApp app;
        Slots<kAppFields> seen;
        QString* const targets[kAppFields] = {&app.appName, &app.packageName, &app.version, &app.buildNumber};
        textRecord(seen, targets);
        require(seen, "HiveMetadataApp", names, expected);
        return app;
    }

    HiveMetadataDevice device() {
        static const char* const names[kDeviceFields] = {"id", "model", "unit", "platform", "osVersion"};
        static const char* const expected[kDeviceFields] = {"String", "String", "String", "String", "String"};
        HiveMetadataDevice device;
        Slots<kDeviceFields> seen;
        QString* const targets[kDeviceFields] = {&device.id, &device.model, &device.unit, &device.platform,
                                                 &device.osVersion};
        textRecord(seen, targets);
        require(seen, "HiveMetadataDevice", names, expected);
        return device;
    }

    // A record made only of texts, field number i into targets[i].
    template <int N> void textRecord(Slots<N>& seen, QString* const (&targets)[N]) {
        for (uint8_t i = 0, count = byte(); i < count; ++i) {
            uint8_t tag;
            const uint8_t number = fieldHeader(tag);
            if (number >= N) {
                skip(tag);
                continue;
            }
            seen.set(number, readText(tag, *targets[number], true), tag);
        }
    }

    const uint8_t* m_p;
    const uint8_t* const m_end;
    const TypeRegistry& m_registry;
    SharedTexts& m_shared;
};

} // namespace

Result<void> ValueCodec::writeItem(std::vector<uint8_t>& out, const HiveOrviItem& item) const {
    const size_t start = out.size();
    try {
        Writer(out, m_registry).item(item);
    } catch (const CodecError& error) {
        out.resize(start); // nothing half-written stays behind
        return Result<void>::fail(error.message);
    }
    return Result<void>::success();
}

Result<HiveOrviItem> ValueCodec::readItem(std::span<const uint8_t> bytes) const {
    try {
        Reader reader(bytes, m_registry);
        HiveOrviItem item = reader.itemValue();
        if (!reader.atEnd()) {
            return Result<HiveOrviItem>::fail(
                QStringLiteral("Cannot read, %1 bytes left after the item.").arg(reader.remaining()));
        }
        return item;
    } catch (const CodecError& error) {
        return Result<HiveOrviItem>::fail(error.message);
    }
}

Result<void> ValueCodec::writeValue(std::vector<uint8_t>& out, const ordered_json& value) const {
    const size_t start = out.size();
    try {
        Writer(out, m_registry).json(value);
    } catch (const CodecError& error) {
        out.resize(start);
        return Result<void>::fail(error.message);
    }
    return Result<void>::success();
}

Result<ordered_json> ValueCodec::readValue(std::span<const uint8_t> bytes) const {
    try {
        Reader reader(bytes, m_registry);
        ordered_json value = reader.json(reader.byte());
        if (!reader.atEnd()) {
            return Result<ordered_json>::fail(
                QStringLiteral("Cannot read, %1 bytes left after the value.").arg(reader.remaining()));
        }
        return value;
    } catch (const CodecError& error) {
        return Result<ordered_json>::fail(error.message);
    }
}
