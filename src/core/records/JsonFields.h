#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

// Typed access to the keys of one JSON object for the record readers. The first wrong kind or missing
// required key is kept as an error that names the record, the key and the kind expected ("field "reserved" must
// be true or false, not null"); later reads then return defaults, so a reader checks failed() once.
class JsonFields {
public:
    JsonFields(const nlohmann::ordered_json& json, const char* record);

    QString text(const char* key);
    bool boolean(const char* key);
    // Null when the key is missing or of another kind (which is then the error).
    const nlohmann::ordered_json* object(const char* key);
    // Absent or null gives none; any other kind than a text is an error.
    std::optional<QString> optionalText(const char* key);
    // The value of an optional key: null when absent or null, else the value if it is of `kind`. `expected` says
    // the kind in words for the error ("a list or null").
    const nlohmann::ordered_json* optional(const char* key, nlohmann::json::value_t kind, const char* expected);

    bool failed() const { return m_error.has_value(); }
    const QString& error() const { return *m_error; }

    // "type 'Null' is not a subtype of type 'String' in type cast (where)", the wording of the box's value decoder
    // and the configuration readers.
    static QString typeError(const QString& found, const QString& expected, const QString& where);
    // The kind of a JSON value as named in type errors.
    static QString kindName(const nlohmann::ordered_json& value);
    // The kind of a JSON value in words: "null", "a text", "true or false", "a number", "a list", "an object".
    static QString kindWords(const nlohmann::ordered_json& value);

    static std::string toUtf8(const QString& text) { return text.toStdString(); }
    static QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

private:
    const nlohmann::ordered_json* find(const char* key, nlohmann::json::value_t kind, const char* expected,
                                       bool required);

    const nlohmann::ordered_json& m_json;
    const char* m_record;
    std::optional<QString> m_error;
};
