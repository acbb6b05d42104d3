#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// A JSON value that may be absent (none), read-only once made. Nearly every field of every item carries an empty
// object here; as a std::optional<ordered_json> each of those cost a heap allocation, where all of them can point
// to one shared empty object. It reads like the std::optional it replaces.
class OptionalJson {
public:
    OptionalJson() = default;
    OptionalJson(std::nullopt_t) {}
    OptionalJson(nlohmann::ordered_json value)
        : m_value(value.is_object() && value.empty()
                      ? emptyObject().m_value
                      : std::make_shared<const nlohmann::ordered_json>(std::move(value))) {}
    OptionalJson(const std::optional<nlohmann::ordered_json>& value)
        : OptionalJson(value ? OptionalJson(*value) : OptionalJson()) {}

    // An empty JSON object, shared.
    static const OptionalJson& emptyObject() {
        // Never destroyed: items held in static storage may outlive any static of this function.
        static const auto* const value =
            new OptionalJson(std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object()));
        return *value;
    }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    const nlohmann::ordered_json& operator*() const { return *m_value; }
    const nlohmann::ordered_json* operator->() const { return m_value.get(); }
    void reset() { m_value.reset(); }

    friend bool operator==(const OptionalJson& a, const OptionalJson& b) {
        return a.m_value == b.m_value || (a.m_value && b.m_value && *a.m_value == *b.m_value);
    }

private:
    explicit OptionalJson(std::shared_ptr<const nlohmann::ordered_json> value) : m_value(std::move(value)) {}

    std::shared_ptr<const nlohmann::ordered_json> m_value;
};
