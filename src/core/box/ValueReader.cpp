#include "ValueReader.h"

#include "RecordLayouts.h"
#include "SharedTexts.h"
#include "Utf8.h"
#include "ValueCursor.h"
#include "ValueFormat.h"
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

using nlohmann::ordered_json;
using namespace ValueFormat;
using RecordLayouts::IsRecord;
using RecordLayouts::Layout;

namespace {

// Maps up to this size find a repeated key by linear search; larger ones through a hash index.
constexpr uint32_t kLinearKeySearch = 16;

// Where a value sits, for errors: "HiveOrviItem.tags", or just "value" at the top.
struct Where {
    const char* record = nullptr;
    const char* field = "value";
    // Decides whether a text may go through the shared table. The default is plain, so a text is
    // shared only where the layout or the calling code asks for it.
    RecordLayouts::Text text = RecordLayouts::Text::plain;

    QString name() const {
        return record ? QLatin1String(record) + QLatin1Char('.') + QLatin1String(field) : QLatin1String(field);
    }
    bool shared() const { return text == RecordLayouts::Text::shared; }
};

// Which field numbers of a record were last seen with the right kind (`ok`) or a wrong one, as bitmasks; the
// later of two occurrences decides. No allocation, and the common case is one comparison. Field numbers are below
// 32 (RecordLayouts.h checks).
struct Slots {
    uint32_t ok = 0;
    uint32_t wrong = 0;
    std::array<uint8_t, 32> foundTag{};

    void set(int number, bool good, uint8_t tag) {
        // The bit is set in one mask and cleared in the other, so a field is never in both. Field
        // 3 read well and then with a wrong kind leaves bit 8 in wrong only.
        const uint32_t bit = 1u << number;
        ok = good ? (ok | bit) : (ok & ~bit);
        wrong = good ? (wrong & ~bit) : (wrong | bit);
        foundTag[number] = tag;
    }
    // The fields that stop the record from being built: any of a wrong kind, and required ones not present.
    uint32_t faults(uint32_t required) const { return wrong | (required & ~ok); }
};

// The records and the JSON values, read over the cursor's payloads.
class Reader : public ValueCursor {
public:
    using ValueCursor::ValueCursor;

    HiveOrviItem itemValue() {
        expectRecord<HiveOrviItem>(byte(), Where{});
        return record<HiveOrviItem>();
    }

    // The payload of an item's field list (what follows its tag), as ItemFields::stored keeps it.
    std::vector<HiveOrviField> fieldList() {
        std::vector<HiveOrviField> list;
        (void)member(List, list, Where{RecordLayouts::Layout<HiveOrviItem>::kName, "fields"});
        return list;
    }

    ordered_json json(uint8_t tag, int depth = 0) {
        // The top value has depth 0 and each list or map adds one, so depth 256 is still read and
        // 257 fails before the recursion can use up the stack.
        if (depth > kMaxDepth) {
            fail(QStringLiteral("Cannot read, nesting deeper than %1 levels.").arg(kMaxDepth));
        }
        switch (tag) {
        case Null:
            return nullptr;
        case Int:
            return integer64();
        case Double:
            return f64();
        case Bool:
            return byte() != 0;
        case String:
            return utf8Payload();
        case ByteList:
            // The number passed to typedList is the least an element can occupy: 1 for a byte, 8
            // for a double, 4 for the length before a text, 1 for a tagged value that is only a
            // Null tag.
            return typedList([this] { return ordered_json(byte()); }, 1);
        case IntList:
            return typedList([this] { return ordered_json(integer64()); }, 8);
        case DoubleList:
            return typedList([this] { return ordered_json(f64()); }, 8);
        case BoolList:
            return typedList([this] { return ordered_json(byte() != 0); }, 1);
        case StringList:
            return typedList([this] { return ordered_json(utf8Payload()); }, 4);
        case List:
            return typedList([this, depth] { return json(byte(), depth + 1); }, 1);
        case Map:
            return map(depth);
        case DateTimeLocal:
        case DateTime: {
            // Both tags reaching this case are ones the date-time overload accepts, so its result
            // carries no news; an invalid time throws instead.
            QDateTime time;
            (void)member(tag, time, {});
            return JsonFields::toUtf8(IsoTime::format(time));
        }
        case BigInt:
            return bigInt();
        default:
            break;
        }
        // Two errors are kept apart here. A registered record is a known kind that has no JSON
        // form, while tag 12 or an unregistered id is reported as an unknown type.
        if (!hasCodec(tag)) {
            failUnknownTag(tag);
        }
        fail(JsonFields::typeError(kindOf(tag), QStringLiteral("JSON value"), QStringLiteral("value")));
    }

private:
    // ---- records, as their tables in RecordLayouts.h lay them down ----

    // Reads the fields of a T whose tag has been read.
    template <IsRecord T> T record() {
        T value = RecordLayouts::blank<T>();
        Slots seen;
        for (uint8_t i = 0, count = byte(); i < count; ++i) {
            const uint8_t number = byte();
            const uint8_t tag = byte();
            // The member of the field with this number reads the value; a number the table lacks is skipped.
            bool ok = false;
            const bool known = std::apply(
                [&](const auto&... field) {
                    return (
                        (number == field.number &&
                         (ok = member(tag, value.*field.member, {Layout<T>::kName, field.name, field.text}), true)) ||
                        ...);
                },
                Layout<T>::kFields);
            if (!known) {
                // What an unknown field holds is nobody's to share: these fields keep all their bytes to themselves.
                m_unshareable = m_unshareable || m_checkingOnly;
                skip(tag);
                continue;
            }
            seen.set(number, ok, tag);
        }
        if (const uint32_t faults = seen.faults(RecordLayouts::requiredFields<T>())) [[unlikely]] {
            const int number = std::countr_zero(faults);
            failField<T>(number, (seen.wrong >> number) & 1u ? kindOf(seen.foundTag[number]) : QStringLiteral("Null"));
        }
        return value;
    }

    // Fails with the type error of the field with this number, which held a value of the kind found.
    template <IsRecord T> [[noreturn, gnu::cold]] void failField(int number, const QString& found) {
        QString expected;
        const char* name = nullptr;
        std::apply(
            [&](const auto&... field) {
                ((field.number == number
                      ? (expected = RecordLayouts::typeName<typename std::remove_cvref_t<decltype(field)>::Type>(),
                         name = field.name)
                      : nullptr),
                 ...);
            },
            Layout<T>::kFields);
        fail(JsonFields::typeError(found, expected, Where{Layout<T>::kName, name}.name()));
    }

    template <IsRecord T> void expectRecord(uint8_t tag, const Where& where) {
        // The tag must match and the type must be registered. Otherwise a tag no codec handles is
        // an unknown type, and another known kind is a type error naming where it stood.
        if (tag == recordTag(Layout<T>::kTypeId) && m_registry.isRegistered(Layout<T>::kTypeId)) {
            return;
        }
        if (!hasCodec(tag)) {
            failUnknownTag(tag);
        }
        fail(JsonFields::typeError(kindOf(tag), QLatin1String(Layout<T>::kName), where.name()));
    }

    // A text member: decoded, or only checked while the fields are being checked.
    void text(QString& out, const Where& where) {
        if (m_checkingOnly) {
            const uint8_t* const at = m_p;
            skipText();
            // A text that is not shared is a value someone typed: the one part of a field list not kept in its shape.
            if (!where.shared()) {
                m_values.push_back({uint32_t(at - m_checkStart), uint32_t(m_p - m_checkStart)});
            }
            return;
        }
        out = textPayload(where.shared());
    }

    // ---- record members, by their C++ type ----
    // Each consumes the value; when the tag is of another kind, it skips the value and returns false.

    bool member(uint8_t tag, QString& out, const Where& where) {
        if (tag != String) {
            skip(tag);
            return false;
        }
        text(out, where);
        return true;
    }

    bool member(uint8_t tag, OptionalText& out, const Where& where) {
        if (tag == Null) {
            out.reset();
            return true;
        }
        if (tag != String) {
            skip(tag);
            return false;
        }
        QString value;
        text(value, where);
        out = std::move(value);
        return true;
    }

    bool member(uint8_t tag, bool& out, const Where&) {
        if (tag != Bool) {
            skip(tag);
            return false;
        }
        out = byte() != 0;
        return true;
    }

    bool member(uint8_t tag, int& out, const Where&) {
        if (tag != Int) {
            skip(tag);
            return false;
        }
        const int64_t value = integer64();
        // The kind is right but the number does not fit, so this fails immediately and a later
        // occurrence cannot make up for it.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            fail(QStringLiteral("Cannot read, %1 is out of range for an integer field.").arg(value));
        }
        out = static_cast<int>(value);
        return true;
    }

    bool member(uint8_t tag, QDateTime& out, const Where&) {
        if (tag == DateTime) {
            // The time and the flag are read in separate statements because C++ leaves the order
            // of function arguments open, and the flag byte must come second.
            const double ms = f64();
            const bool utc = byte() != 0;
            out = toDateTime(ms, utc);
            return true;
        }
        if (tag == DateTimeLocal) {
            out = toDateTime(f64(), false);
            return true;
        }
        skip(tag);
        return false;
    }

    // Tag 9, or a tag 10 list whose elements are all texts; the texts are shared.
    bool member(uint8_t tag, QStringList& out, const Where& where) {
        if (tag != StringList && tag != List) {
            skip(tag);
            return false;
        }
        const uint32_t count = u32();
        const bool tagged = tag == List;
        out.clear();
        out.reserve(static_cast<qsizetype>(reserveFor(count, tagged ? 5 : 4)));
        for (uint32_t i = 0; i < count; ++i) {
            if (tagged) {
                const uint8_t elementTag = byte();
                if (elementTag != String) {
                    skip(elementTag);
                    fail(JsonFields::typeError(kindOf(elementTag), QStringLiteral("String"), where.name()));
                }
            }
            if (m_checkingOnly) {
                skipText();
                continue;
            }
            out.append(textPayload(true));
        }
        return true;
    }

    template <IsRecord T> bool member(uint8_t tag, T& out, const Where&) {
        if (tag != recordTag(Layout<T>::kTypeId) || !m_registry.isRegistered(Layout<T>::kTypeId)) {
            skip(tag);
            return false;
        }
        out = record<T>();
        return true;
    }

    // Items of one vault were mostly written by a few builds on a few devices: a record equal to one of the last
    // few read on this thread is handed out as that one's shared copy.
    template <IsRecord T> bool member(uint8_t tag, SharedRecord<T>& out, const Where& where) {
        // The record is read in full before any comparison, so the cursor moves the same distance
        // whether or not an equal one is found.
        T value;
        if (!member(tag, value, where)) {
            return false;
        }
        thread_local std::array<SharedRecord<T>, 4> recent;
        thread_local size_t next = 0;
        for (const SharedRecord<T>& shared : recent) {
            if (*shared == value) {
                out = shared;
                return true;
            }
        }
        out = SharedRecord<T>(std::move(value));
        // A ring of four for each record type: the fifth different record takes the place of the
        // first.
        recent[next++ % recent.size()] = out;
        return true;
    }

    template <IsRecord T> bool member(uint8_t tag, std::vector<T>& out, const Where& where) {
        if (tag != List) {
            skip(tag);
            return false;
        }
        const uint32_t count = u32();
        out.clear();
        out.reserve(reserveFor(count, 2));
        for (uint32_t i = 0; i < count; ++i) {
            expectRecord<T>(byte(), where);
            if (m_checkingOnly) {
                (void)record<T>();
                continue;
            }
            out.push_back(record<T>());
        }
        return true;
    }

    // An item's fields are checked as thoroughly as a decode checks them, and kept as their bytes: decoded only when
    // someone reads them (ItemFields).
    bool member(uint8_t tag, ItemFields& out, const Where& where) {
        if (tag != List || m_checkingOnly) {
            std::vector<HiveOrviField> list;
            if (!member(tag, list, where)) {
                return false;
            }
            out = std::move(list);
            return true;
        }
        m_checkStart = m_p;
        m_values.clear();
        m_unshareable = false;
        std::vector<HiveOrviField> unused;
        m_checkingOnly = true;
        try {
            (void)member(tag, unused, where);
        } catch (...) {
            m_checkingOnly = false;
            throw;
        }
        m_checkingOnly = false;
        const std::span<const uint8_t> payload(m_checkStart, m_p);
        if (m_unshareable || m_values.empty()) {
            out = ItemFields::stored(payload, &ValueReader::storedFields);
            return true;
        }
        size_t valueBytes = 0;
        for (const auto& [begin, end] : m_values) {
            valueBytes += end - begin;
        }
        out = ItemFields::stored(sharedShape(payload, m_values, valueBytes), payload, m_values,
                                 &ValueReader::storedFields);
        return true;
    }

    // Items of one category mostly share a shape: one equal to one of the last few made on this thread is handed out
    // as that one's copy, compared in place, without making the shape first. A shape holds only what SharedTexts
    // would share anyway (names, types, labels, hints, choices), so keeping it past its items keeps no secret.
    static std::shared_ptr<const ItemFields::Shape> sharedShape(std::span<const uint8_t> payload,
                                                                const std::vector<std::pair<uint32_t, uint32_t>>& cuts,
                                                                size_t valueBytes) {
        thread_local std::array<std::shared_ptr<const ItemFields::Shape>, 8> recent;
        thread_local size_t next = 0;
        const size_t skeletonBytes = payload.size() - valueBytes;
        for (const auto& known : recent) {
            if (known && known->skeleton.size() == skeletonBytes && known->cuts.size() == cuts.size() &&
                sameShape(*known, payload, cuts)) {
                return known;
            }
        }
        ItemFields::Shape shape;
        shape.skeleton.reserve(skeletonBytes);
        shape.cuts.reserve(cuts.size());
        uint32_t from = 0;
        for (const auto& [begin, end] : cuts) {
            shape.skeleton.insert(shape.skeleton.end(), payload.begin() + from, payload.begin() + begin);
            shape.cuts.push_back(uint32_t(shape.skeleton.size()));
            from = end;
        }
        shape.skeleton.insert(shape.skeleton.end(), payload.begin() + from, payload.end());
        auto made = std::make_shared<const ItemFields::Shape>(std::move(shape));
        recent[next++ % recent.size()] = made;
        return made;
    }

    // Whether the payload with its values cut out is that shape.
    static bool sameShape(const ItemFields::Shape& shape, std::span<const uint8_t> payload,
                          const std::vector<std::pair<uint32_t, uint32_t>>& cuts) {
        const uint8_t* skeleton = shape.skeleton.data();
        uint32_t from = 0;
        for (size_t i = 0; i < cuts.size(); ++i) {
            const auto [begin, end] = cuts[i];
            const uint32_t piece = begin - from;
            if (shape.cuts[i] != uint32_t(skeleton - shape.skeleton.data()) + piece ||
                std::memcmp(skeleton, payload.data() + from, piece) != 0) {
                return false;
            }
            skeleton += piece;
            from = end;
        }
        return std::memcmp(skeleton, payload.data() + from, payload.size() - from) == 0;
    }

    template <IsRecord T> bool member(uint8_t tag, std::optional<std::vector<T>>& out, const Where& where) {
        if (tag == Null) {
            out.reset();
            return true;
        }
        // A separate list leaves out untouched when the tag turns out to be of another kind.
        std::vector<T> list;
        if (!member(tag, list, where)) {
            return false;
        }
        out = std::move(list);
        return true;
    }

    bool member(uint8_t tag, OptionalJson& out, const Where&) {
        if (tag == Null) {
            out.reset();
            return true;
        }
        if (tag != Map) {
            skip(tag);
            return false;
        }
        // The common empty map becomes the shared empty object without building one first.
        if (remaining() >= 4 && std::memcmp(m_p, "\0\0\0\0", 4) == 0) {
            m_p += 4;
            out = OptionalJson::emptyObject();
            return true;
        }
        // The parts of a compound field (an address) are typed by someone, as values are.
        m_unshareable = m_unshareable || m_checkingOnly;
        out = map(0);
        return true;
    }

    static QDateTime toDateTime(double ms, bool utc) {
        // Checked before the cast, since converting NaN or a double beyond the range of qint64 is
        // undefined in C++. The cast then drops any fraction of a millisecond.
        if (!std::isfinite(ms) || std::fabs(ms) > kMaxDateTimeMs) {
            fail(QStringLiteral("Invalid date-time: %1 ms since the epoch").arg(ms));
        }
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), utc ? Qt::UTC : Qt::LocalTime);
    }

    template <typename ReadElement> ordered_json typedList(ReadElement read, size_t minElementSize) {
        const uint32_t count = u32();
        // Refuses an impossible count before anything is allocated: 3 doubles need 24 bytes. For
        // elements of varying size this is only a lower bound, and each element checks its own
        // bytes as it is read.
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
        // A key and its value each have at least a tag byte, hence two bytes per entry.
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
            if (keyTag != String) {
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
            // Both searches give entries.size() for a new key, the place it is about to take. With
            // keys a, b, a the third finds position 0 and replaces that value; a following c gets
            // 2, equal to the size, and is appended.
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
        // A leading minus is left out of the digit check, and at least one digit must follow, so
        // an empty text or a lone minus is refused.
        const size_t first = !digits.empty() && digits.front() == '-' ? 1 : 0;
        const bool decimal = digits.size() > first && std::all_of(digits.begin() + first, digits.end(),
                                                                  [](char c) { return c >= '0' && c <= '9'; });
        if (!decimal) {
            fail(QStringLiteral("Cannot read, a big integer is not a decimal number."));
        }
        int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The parse fails when the number leaves the 64-bit range: 9223372036854775807 is returned
        // as a number, while 9223372036854775808 falls through and stays a text.
        if (error == std::errc() && end == digits.data() + digits.size()) {
            return value;
        }
        return digits;
    }

    // While an item's fields are checked: texts and records are read through and not kept, and where each value
    // text lies in the field list (from m_checkStart) is noted, unless something in the list may not be shared.
    bool m_checkingOnly = false;
    bool m_unshareable = false;
    const uint8_t* m_checkStart = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> m_values;
};

// The records of an item box: what every box of items registers, so a field list it checked decodes under them.
const TypeRegistry& vaultRecords() {
    // Never destroyed: items held in static storage may outlive any static of this function.
    static const TypeRegistry* const registry = [] {
        auto* records = new TypeRegistry();
        (void)records->registerVaultRecords();
        return records;
    }();
    return *registry;
}

} // namespace

namespace ValueReader {

HiveOrviItem item(std::span<const uint8_t>& bytes, const TypeRegistry& registry) {
    Reader reader(bytes, registry);
    HiveOrviItem item = reader.itemValue();
    // Shrinks the caller's span to the unread tail. This happens only on success; when reading
    // throws, the span is left as it was.
    bytes = bytes.last(reader.remaining());
    return item;
}

std::vector<HiveOrviField> storedFields(std::span<const uint8_t> bytes) {
    try {
        Reader reader(bytes, vaultRecords());
        return reader.fieldList();
    } catch (const CodecError& error) {
        // The bytes were checked by the same reader when the box was read: this is memory gone bad, and carrying on
        // with fields missing would let a save write the item without them.
        qFatal("stored item fields no longer decode: %s", qPrintable(error.message));
    }
}

ordered_json json(std::span<const uint8_t>& bytes, const TypeRegistry& registry) {
    Reader reader(bytes, registry);
    ordered_json value = reader.json(reader.byte());
    bytes = bytes.last(reader.remaining());
    return value;
}

} // namespace ValueReader
