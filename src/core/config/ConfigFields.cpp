/*
 * Reads typed values from one JSON object and remembers the first error instead of returning it
 * from each read. The getters go through find, which checks presence and kind and records a
 * mismatch through failOn. Once an error is set, find returns null and the getters fall back to
 * defaults. The object is held by reference, so it must outlive the reader.
 */
#include "ConfigFields.h"

#include "records/JsonFields.h"

#include <limits>

using nlohmann::ordered_json;
using Kind = nlohmann::json::value_t;

namespace {

// nlohmann keeps non-negative integers as unsigned; both are JSON integers. A float never is, even 1.0.
bool isInteger(const ordered_json& value) {
    // 9223372036854775807 passes and 9223372036854775808 does not: read as qint64 it would turn
    // negative.
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>() <= uint64_t(std::numeric_limits<qint64>::max());
    }
    return value.is_number_integer();
}

bool hasKind(const ordered_json& value, Kind kind) {
    // A plain comparison of types would refuse a parsed 5, which nlohmann tags as unsigned.
    if (kind == Kind::number_integer) {
        return isInteger(value);
    }
    return value.type() == kind;
}

} // namespace

ConfigFields::ConfigFields(const ordered_json& json, const char* record) : m_json(json), m_record(record) {
    // Caught here, an array or a number is reported as the wrong kind of record, not as a missing
    // key.
    if (!json.is_object()) {
        m_error = JsonFields::typeError(JsonFields::kindName(json), QStringLiteral("Map<String, dynamic>"),
                                        QLatin1String(record));
    }
}

void ConfigFields::failOn(const char* key, const ordered_json* found, const char* expected) {
    const QString kind = found ? JsonFields::kindName(*found) : QStringLiteral("Null");
    m_error =
        JsonFields::typeError(kind, QLatin1String(expected),
                              QLatin1String(m_record) + QStringLiteral(" \"") + QLatin1String(key) + QLatin1Char('"'));
}

const ordered_json* ConfigFields::find(const char* key, Kind kind, const char* expected) {
    // Keeps the first error from being overwritten by later reads.
    if (failed()) {
        return nullptr;
    }
    const auto it = m_json.find(key);
    if (it == m_json.end()) {
        failOn(key, nullptr, expected);
        return nullptr;
    }
    if (!hasKind(*it, kind)) {
        failOn(key, &*it, expected);
        return nullptr;
    }
    return &*it;
}

QString ConfigFields::text(const char* key) {
    const ordered_json* value = find(key, Kind::string, "String");
    return value ? JsonFields::fromUtf8(value->get_ref<const std::string&>()) : QString();
}

qint64 ConfigFields::integer(const char* key) {
    const ordered_json* value = find(key, Kind::number_integer, "int");
    return value ? value->get<qint64>() : 0;
}

// A failed read looks like a stored false; only failed() tells them apart.
bool ConfigFields::flag(const char* key) {
    const ordered_json* value = find(key, Kind::boolean, "bool");
    return value ? value->get<bool>() : false;
}

std::vector<qint64> ConfigFields::integerList(const char* key) {
    const ordered_json* list = find(key, Kind::array, "List<dynamic>");
    if (!list) {
        return {};
    }
    std::vector<qint64> values;
    values.reserve(list->size());
    for (const ordered_json& element : *list) {
        // One bad element discards the list: [3, 4.0] gives an empty vector and an error that
        // names the key, not the position.
        if (!isInteger(element)) {
            failOn(key, &element, "int");
            return {};
        }
        values.push_back(element.get<qint64>());
    }
    return values;
}
