/*
 * Serialises an item record or a JSON value into a growing byte vector, as a tag byte followed by
 * that tag's payload. Both entry functions run a short-lived Writer over the caller's vector. For
 * a record, overload resolution on a field's C++ type picks the encoding; for JSON, a switch on
 * the runtime type does, recursing into arrays and objects. The two paths share the payload
 * helpers at the end of the class, which copy numbers and counts in the machine's own byte order.
 */
#include "ValueWriter.h"

#include "RecordLayouts.h"
#include "Utf8.h"
#include "ValueFormat.h"

#include <cstring>
#include <limits>

using nlohmann::ordered_json;
using namespace ValueFormat;
using RecordLayouts::IsRecord;
using RecordLayouts::Layout;

namespace {

class Writer {
public:
    Writer(std::vector<uint8_t>& out, const TypeRegistry& registry) : m_out(out), m_registry(registry) {}

    // Writes the record's tag, its field count, then each field as its number and its tagged
    // value, in kFields order: fields 1 and 2 give tag, 2, 1, value, 2, value. An unregistered
    // type is refused before any byte of this record is appended.
    template <IsRecord T> void record(const T& value) {
        if (!m_registry.isRegistered(Layout<T>::kTypeId)) {
            failUnknownType(QLatin1String(Layout<T>::kName));
        }
        byte(recordTag(Layout<T>::kTypeId));
        byte(RecordLayouts::fieldCount<T>());
        // The comma fold runs left to right, which keeps a field's number directly before its
        // value. The type of the field must fit one of the member() overloads below.
        std::apply([&](const auto&... field) { ((byte(field.number), member(value.*field.member)), ...); },
                   Layout<T>::kFields);
    }

    // depth counts the containers around value: 0 for the outermost, and a value at exactly
    // kMaxDepth is still written. The limit bounds the recursion as well.
    void json(const ordered_json& value, int depth = 0) {
        if (depth > kMaxDepth) {
            fail(QStringLiteral("Cannot write, nesting deeper than %1 levels.").arg(kMaxDepth));
        }
        switch (value.type()) {
        case ordered_json::value_t::null:
            return byte(Null);
        case ordered_json::value_t::boolean:
            return member(value.get<bool>());
        case ordered_json::value_t::number_integer:
            // An integer's payload is a double too, so only the tag tells 5 from 5.0.
            return number(Int, static_cast<double>(value.get<int64_t>()));
        case ordered_json::value_t::number_unsigned:
            return number(Int, static_cast<double>(value.get<uint64_t>()));
        case ordered_json::value_t::number_float:
            return number(Double, value.get<double>());
        case ordered_json::value_t::string:
            return utf8Text(value.get_ref<const std::string&>());
        case ordered_json::value_t::array:
            byte(List);
            u32(value.size());
            for (const ordered_json& element : value) {
                json(element, depth + 1);
            }
            return;
        case ordered_json::value_t::object:
            byte(Map);
            u32(value.size());
            // Each key is a full String value with its own tag, and ordered_json iterates in
            // insertion order: {"a": 1} becomes Map, count 1, String "a", Int 1.
            for (const auto& [key, element] : value.get_ref<const ordered_json::object_t&>()) {
                utf8Text(key);
                json(element, depth + 1);
            }
            return;
        // Neither kind has a tag here, so both leave the switch and end in the failure below.
        case ordered_json::value_t::binary:
        case ordered_json::value_t::discarded:
            break;
        }
        failUnknownType(QLatin1String(value.type_name()));
    }

private:
    // ---- record members, by their C++ type (RecordLayouts.h) ----

    void member(const QString& value) {
        byte(String);
        textPayload(value);
    }

    void member(const OptionalText& value) {
        if (!value) {
            return byte(Null);
        }
        member(*value);
    }

    void member(bool value) {
        byte(Bool);
        byte(value ? 1 : 0);
    }

    void member(int value) { number(Int, static_cast<double>(value)); }

    void member(const QDateTime& value) {
        if (!value.isValid()) {
            fail(QStringLiteral("Cannot write an invalid date-time."));
        }
        // Milliseconds since the epoch, then a flag byte that is 1 for UTC: one second past the
        // epoch in UTC is 1000.0 followed by 1.
        number(DateTime, static_cast<double>(value.toMSecsSinceEpoch()));
        byte(value.timeSpec() == Qt::UTC ? 1 : 0);
    }

    void member(const QStringList& values) {
        byte(StringList);
        u32(values.size());
        for (const QString& value : values) {
            textPayload(value);
        }
    }

    template <IsRecord T> void member(const T& value) { record(value); }

    template <IsRecord T> void member(const SharedRecord<T>& value) { record(*value); }

    template <IsRecord T> void member(const std::vector<T>& values) {
        byte(List);
        u32(values.size());
        for (const T& value : values) {
            record(value);
        }
    }

    // Fields nobody changed since their box was read go back as the bytes they were read from: the same list.
    void member(const ItemFields& fields) {
        if (fields.isStored()) {
            // The stored bytes are a list's payload without its tag, so the tag is added here and
            // no count is.
            byte(List);
            fields.appendStored(m_out);
            return;
        }
        member(fields.list());
    }

    // Absent and empty stay distinct: no vector gives Null, an empty one gives List with count 0.
    template <IsRecord T> void member(const std::optional<std::vector<T>>& values) {
        if (!values) {
            return byte(Null);
        }
        member(*values);
    }

    // The only JSON member is a field's extra, which no reader accepts as anything but a map.
    void member(const OptionalJson& value) {
        if (!value || value->is_null()) {
            return byte(Null);
        }
        if (!value->is_object()) {
            fail(QStringLiteral("Cannot write, the extra of a field must be a map, not %1.")
                     .arg(QLatin1String(value->type_name())));
        }
        json(*value);
    }

    // ---- payloads ----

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

    // A JSON text is written as its bytes; they are checked first, since a text that no reader accepts would
    // make the whole item unreadable.
    void utf8Text(const std::string& value) {
        if (!Utf8::valid(reinterpret_cast<const uint8_t*>(value.data()), value.size())) {
            fail(QStringLiteral("Cannot write, a text is not valid UTF-8."));
        }
        byte(String);
        u32(value.size());
        append(value.data(), value.size());
    }

    // Byte count then UTF-8, encoded straight from UTF-16 into the output.
    void textPayload(const QString& value) {
        // Kept as an index, since the resize below may move the buffer.
        const size_t start = m_out.size();
        const auto units = static_cast<size_t>(value.size());
        // Room for the worst case: one UTF-16 unit needs at most 3 bytes of UTF-8, and a surrogate
        // pair needs 4 for its two units. A lone "é" reserves 4 + 3 bytes, encodes to 2, and the
        // last resize trims the total to 6.
        m_out.resize(start + 4 + units * 3);
        const auto length = static_cast<uint32_t>(
            Utf8::encode(reinterpret_cast<const char16_t*>(value.utf16()), units, m_out.data() + start + 4));
        std::memcpy(m_out.data() + start, &length, sizeof length);
        m_out.resize(start + 4 + length);
    }

    std::vector<uint8_t>& m_out;
    const TypeRegistry& m_registry;
};

} // namespace

namespace ValueWriter {

void item(std::vector<uint8_t>& out, const TypeRegistry& registry, const HiveOrviItem& item) {
    Writer(out, registry).record(item);
}

void json(std::vector<uint8_t>& out, const TypeRegistry& registry, const ordered_json& value) {
    Writer(out, registry).json(value);
}

} // namespace ValueWriter
