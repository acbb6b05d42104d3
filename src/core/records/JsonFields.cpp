/*
 * Reads typed members out of a JSON object for the records' fromJson() functions and words the
 * errors. The typed readers all go through find(), which stores the first error and afterwards
 * returns null without looking further. A caller can thus read its keys in a row and check
 * failed() once, but must do so before using the values, because after an error they are mere
 * placeholders.
 */
#include "JsonFields.h"

using nlohmann::ordered_json;
using Kind = nlohmann::json::value_t;

namespace {
constexpr const char* kText = "a text";
constexpr const char* kBoolean = "true or false";
constexpr const char* kObject = "an object";
constexpr const char* kOptionalText = "a text or null";
} // namespace

JsonFields::JsonFields(const ordered_json& json, const char* record) : m_json(json), m_record(record) {
    // With the error set here, each later read stops at once, so a list or number passed in place
    // of an object gives this message and not one about a missing key.
    if (!json.is_object()) {
        m_error =
            QStringLiteral("%1 must be %2, not %3").arg(QLatin1String(record), QLatin1String(kObject), kindWords(json));
    }
}

QString JsonFields::typeError(const QString& found, const QString& expected, const QString& where) {
    return QStringLiteral("type '%1' is not a subtype of type '%2' in type cast (%3)").arg(found, expected, where);
}

QString JsonFields::kindName(const ordered_json& value) {
    // Discarded values count as null and binary ones as lists; signed and unsigned integers share
    // one name.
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

// Returns a pointer into m_json, not a copy, so it must not outlive that JSON. Null means an
// absent optional key or an error, and only failed() tells the two apart.
const ordered_json* JsonFields::find(const char* key, Kind kind, const char* expected, bool required) {
    if (failed()) {
        return nullptr;
    }
    const auto it = m_json.find(key);
    // An explicit null is treated like a missing key; only the wording of the error differs.
    const bool absent = it == m_json.end() || it->is_null();
    if (absent && !required) {
        return nullptr;
    }
    // The kinds must match exactly. This suits texts, booleans, lists and objects, but the parser
    // stores 5 as unsigned and -5 as signed, so asking for one integer kind would refuse the
    // other.
    if (absent || it->type() != kind) {
        const QString found =
            it == m_json.end() ? QStringLiteral("; it is missing") : QStringLiteral(", not ") + kindWords(*it);
        // A number under "version" gives: app "version" must be a text, not a number. Without the
        // key it ends in: must be a text; it is missing.
        m_error = QStringLiteral("%1 \"%2\" must be %3%4")
                      .arg(QLatin1String(m_record), QLatin1String(key), QLatin1String(expected), found);
        return nullptr;
    }
    return &*it;
}

QString JsonFields::text(const char* key) {
    const ordered_json* value = find(key, Kind::string, kText, true);
    return value ? fromUtf8(value->get_ref<const std::string&>()) : QString();
}

bool JsonFields::boolean(const char* key) {
    const ordered_json* value = find(key, Kind::boolean, kBoolean, true);
    // The false returned after an error looks like a stored false, so it means nothing until
    // failed() has been checked.
    return value ? value->get<bool>() : false;
}

const ordered_json* JsonFields::object(const char* key) {
    return find(key, Kind::object, kObject, true);
}

std::optional<QString> JsonFields::optionalText(const char* key) {
    // A value of the wrong kind is still an error here; only a missing key or null is let through
    // as none.
    const ordered_json* value = find(key, Kind::string, kOptionalText, false);
    if (!value) {
        return std::nullopt;
    }
    return fromUtf8(value->get_ref<const std::string&>());
}

const ordered_json* JsonFields::optional(const char* key, Kind kind, const char* expected) {
    return find(key, kind, expected, false);
}
