#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// The JSON exports' way of giving a value: a key's text, a number or a boolean written as text, and nothing for a
// missing key, a null or anything else.
namespace JsonText {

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
