#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <limits>

// The JSON exports' way of giving a value: a key's text, a number or a boolean written as text, and nothing for a
// missing key, a null or anything else. None of them throws, whatever the document holds where a value was expected
// (nlohmann's value() throws on a value of another type, or on an element that is no object).
namespace JsonText {

// Whether the key holds the boolean true.
inline bool flag(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return false;
    }
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The key's whole number, or otherwise when it holds none (or one beyond 64 bits).
inline qint64 integer(const nlohmann::json& object, const char* key, qint64 otherwise) {
    if (!object.is_object()) {
        return otherwise;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return otherwise;
    }
    // The parser keeps any number without a sign as unsigned.
    if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
        return otherwise;
    }
    return it->get<qint64>();
}

inline QString text(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    if (it->is_number() || it->is_boolean()) {
        return QString::fromStdString(it->dump());
    }
    return {};
}

} // namespace JsonText
