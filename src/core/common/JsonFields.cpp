/*
 * Reads typed values out of one JSON object and turns the first mismatch into an error message.
 * The constructor rejects anything but an object; after that the getters go through find(), which
 * looks the key up, checks its kind and hands back a pointer into the caller's JSON, or null.
 * failOn() words the error, and once m_error is set find() returns null without looking, so later
 * reads don't overwrite it. The JSON and the record name are held by reference and pointer, so
 * both must outlive the reader.
 */
#include "JsonFields.h"

#include <limits>

using nlohmann::ordered_json;
using Kind = nlohmann::json::value_t;

namespace {

// nlohmann keeps non-negative integers as unsigned; both are JSON integers. A float never is, even 1.0.
bool isInteger(const ordered_json& value) {
    // An unsigned value above the qint64 maximum is refused, because the getters read it as
    // qint64: 9223372036854775808 would come out negative.
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>() <= uint64_t(std::numeric_limits<qint64>::max());
    }
    return value.is_number_integer();
}

// Kinds are compared by their exact tag, except integers: a parsed 5 is tagged number_unsigned, so
// a plain comparison with number_integer would refuse it.
bool hasKind(const ordered_json& value, Kind kind) {
    return kind == Kind::number_integer ? isInteger(value) : value.type() == kind;
}

} // namespace

JsonFields::JsonFields(const ordered_json& json, const char* record, Wording wording)
    : m_json(json), m_record(record), m_wording(wording) {
    if (json.is_object()) {
        return;
    }
    if (m_wording == Wording::typeCast) {
        m_error = typeError(kindName(json), QStringLiteral("Map<String, dynamic>"), QLatin1String(record));
    } else {
        m_error = QStringLiteral("%1 must be an object, not %2").arg(QLatin1String(record), kindWords(json));
    }
}

QString JsonFields::typeError(const QString& found, const QString& expected, const QString& where) {
    return QStringLiteral("type '%1' is not a subtype of type '%2' in type cast (%3)").arg(found, expected, where);
}

QString JsonFields::kindName(const ordered_json& value) {
    switch (value.type()) {
    case Kind::null:
    case Kind::discarded:
        return QStringLiteral("Null");
    case Kind::string:
        return QStringLiteral("String");
    case Kind::boolean:
        return QStringLiteral("bool");
    case Kind::number_integer:
    case Kind::number_unsigned:
        return QStringLiteral("int");
    case Kind::number_float:
        return QStringLiteral("double");
    case Kind::array:
    case Kind::binary:
        return QStringLiteral("List<dynamic>");
    case Kind::object:
        return QStringLiteral("Map<String, dynamic>");
    }
    return QStringLiteral("Object");
}

// 5 and 5.5 are both "a number" here, while kindName tells them apart as "int" and "double".
QString JsonFields::kindWords(const ordered_json& value) {
    switch (value.type()) {
    case Kind::null:
    case Kind::discarded:
        return QStringLiteral("null");
    case Kind::string:
        return QStringLiteral("a text");
    case Kind::boolean:
        return QStringLiteral("true or false");
    case Kind::number_integer:
    case Kind::number_unsigned:
    case Kind::number_float:
        return QStringLiteral("a number");
    case Kind::array:
    case Kind::binary:
        return QStringLiteral("a list");
    case Kind::object:
        return QStringLiteral("an object");
    }
    return QStringLiteral("a value");
}

// found is null when the key is missing. The typeCast wording then reads the same as for a JSON
// null; the other wording keeps them apart, as "not null" and "it is missing".
void JsonFields::failOn(const char* key, const ordered_json* found, const Expected& expected) {
    if (m_wording == Wording::typeCast) {
        m_error = typeError(found ? kindName(*found) : QStringLiteral("Null"), QLatin1String(expected.typeName),
                            QLatin1String(m_record) + QStringLiteral(" \"") + QLatin1String(key) + QLatin1Char('"'));
        return;
    }
    const QString what = found ? QStringLiteral(", not ") + kindWords(*found) : QStringLiteral("; it is missing");
    m_error = QStringLiteral("%1 \"%2\" must be %3%4")
                  .arg(QLatin1String(m_record), QLatin1String(key), QLatin1String(expected.words), what);
}

const ordered_json* JsonFields::find(const char* key, const Expected& expected, bool required) {
    if (failed()) {
        return nullptr;
    }
    const auto it = m_json.find(key);
    const ordered_json* found = it == m_json.end() ? nullptr : &*it;
    // Absent and null both end here for an optional key, without an error. A null under a required
    // key goes on to the kind check and fails there.
    if (!required && (!found || found->is_null())) {
        return nullptr;
    }
    if (!found || !hasKind(*found, expected.kind)) {
        failOn(key, found, expected);
        return nullptr;
    }
    return found;
}

// A failed read and an empty text in the JSON both give an empty string; only failed() tells them
// apart.
QString JsonFields::text(const char* key) {
    const ordered_json* value = find(key, {Kind::string, "a text", "String"}, true);
    return value ? fromUtf8(value->get_ref<const std::string&>()) : QString();
}

bool JsonFields::boolean(const char* key) {
    const ordered_json* value = find(key, {Kind::boolean, "true or false", "bool"}, true);
    return value ? value->get<bool>() : false;
}

qint64 JsonFields::integer(const char* key) {
    const ordered_json* value = find(key, {Kind::number_integer, "a whole number", "int"}, true);
    return value ? value->get<qint64>() : 0;
}

std::vector<qint64> JsonFields::integerList(const char* key) {
    const ordered_json* list = find(key, {Kind::array, "a list", "List<dynamic>"}, true);
    if (!list) {
        return {};
    }
    std::vector<qint64> values;
    values.reserve(list->size());
    for (const ordered_json& element : *list) {
        // The error describes the element, not the list: [1, "a"] gives "must be a list of whole
        // numbers, not a text". The 1 already read is dropped, so a caller never gets part of a
        // list.
        if (!isInteger(element)) {
            failOn(key, &element, {Kind::number_integer, "a list of whole numbers", "int"});
            return {};
        }
        values.push_back(element.get<qint64>());
    }
    return values;
}

const ordered_json* JsonFields::object(const char* key) {
    return find(key, {Kind::object, "an object", "Map<String, dynamic>"}, true);
}

std::optional<QString> JsonFields::optionalText(const char* key) {
    const ordered_json* value = find(key, {Kind::string, "a text or null", "String?"}, false);
    if (!value) {
        return std::nullopt;
    }
    return fromUtf8(value->get_ref<const std::string&>());
}

// Null means either no value or a wrong kind; only the wrong kind sets the error.
const ordered_json* JsonFields::optional(const char* key, Kind kind, const char* expected) {
    return find(key, {kind, expected, "Object?"}, false);
}
