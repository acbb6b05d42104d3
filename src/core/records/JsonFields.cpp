#include "JsonFields.h"

using nlohmann::ordered_json;
using Kind = nlohmann::json::value_t;

JsonFields::JsonFields(const ordered_json& json, const char* record) : m_json(json), m_record(record) {
    if (!json.is_object()) {
        m_error = typeError(kindName(json), QStringLiteral("Map<String, dynamic>"), QLatin1String(record));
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

const ordered_json* JsonFields::find(const char* key, Kind kind, const char* expected, bool required) {
    if (failed()) {
        return nullptr;
    }
    const auto it = m_json.find(key);
    const bool absent = it == m_json.end() || it->is_null();
    if (absent && !required) {
        return nullptr;
    }
    if (absent || it->type() != kind) {
        const QString found = absent ? QStringLiteral("Null") : kindName(*it);
        m_error = typeError(found, QLatin1String(expected),
                            QLatin1String(m_record) + QStringLiteral(" \"") + QLatin1String(key) + QLatin1Char('"'));
        return nullptr;
    }
    return &*it;
}

QString JsonFields::text(const char* key) {
    const ordered_json* value = find(key, Kind::string, "String", true);
    return value ? fromUtf8(value->get_ref<const std::string&>()) : QString();
}

bool JsonFields::boolean(const char* key) {
    const ordered_json* value = find(key, Kind::boolean, "bool", true);
    return value ? value->get<bool>() : false;
}

const ordered_json* JsonFields::object(const char* key) {
    return find(key, Kind::object, "Map<String, dynamic>", true);
}

std::optional<QString> JsonFields::optionalText(const char* key) {
    const ordered_json* value = find(key, Kind::string, "String?", false);
    if (!value) {
        return std::nullopt;
    }
    return fromUtf8(value->get_ref<const std::string&>());
}

const ordered_json* JsonFields::optional(const char* key, Kind kind, const char* expected) {
    return find(key, kind, expected, false);
}
