#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Strict, typed access to the keys of one JSON object, for every reader of JSON the system stores or ships (item
// records, settings, configuration). The first missing key or wrong kind is kept as the error; later reads return
// defaults, so a reader checks failed() once, or returns finish(record).
class JsonFields {
public:
    // How an error is worded. Item records say it in words: "field "reserved" must be true or false, not null".
    // Configuration readers keep the wording of the box's value decoder: "type 'Null' is not a subtype of type
    // 'String' in type cast (ConfigS3 "key")".
    enum class Wording { words, typeCast };

    // `record` names the record in error messages.
    JsonFields(const nlohmann::ordered_json& json, const char* record, Wording wording = Wording::words);

    // Required keys, each of exactly its JSON kind (an integer is never a float, not even 1.0).
    QString text(const char* key);
    bool boolean(const char* key);
    qint64 integer(const char* key);
    std::vector<qint64> integerList(const char* key);
    // Null when the key is missing or of another kind (which is then the error).
    const nlohmann::ordered_json* object(const char* key);

    // Optional keys: absent or null gives none; any other kind than the one asked for is an error.
    std::optional<QString> optionalText(const char* key);
    // `expected` says the kind in words for the error ("a list or null").
    const nlohmann::ordered_json* optional(const char* key, nlohmann::json::value_t kind, const char* expected);

    // The nested record under `key`, read with its own fromJson; its failure becomes this reader's error.
    template <typename Record> Record record(const char* key) {
        const nlohmann::ordered_json* json = object(key);
        if (!json) {
            return Record{};
        }
        auto nested = Record::fromJson(*json);
        if (!nested) {
            m_error = nested.error();
            return Record{};
        }
        return std::move(nested).value();
    }

    bool failed() const { return m_error.has_value(); }
    const QString& error() const { return *m_error; }

    // The reader's result: the record, or the first error.
    template <typename Record> Result<Record> finish(Record record) const {
        if (failed()) {
            return Result<Record>::fail(*m_error);
        }
        return record;
    }

    // "type 'Null' is not a subtype of type 'String' in type cast (where)".
    static QString typeError(const QString& found, const QString& expected, const QString& where);
    // The kind of a JSON value as named in type errors.
    static QString kindName(const nlohmann::ordered_json& value);
    // The kind of a JSON value in words: "null", "a text", "true or false", "a number", "a list", "an object".
    static QString kindWords(const nlohmann::ordered_json& value);

    static std::string toUtf8(const QString& text) { return text.toStdString(); }
    static QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

private:
    // What a key must hold, as each wording names it.
    struct Expected {
        nlohmann::json::value_t kind;
        const char* words;
        const char* typeName;
    };

    const nlohmann::ordered_json* find(const char* key, const Expected& expected, bool required);
    void failOn(const char* key, const nlohmann::ordered_json* found, const Expected& expected);

    const nlohmann::ordered_json& m_json;
    const char* m_record;
    Wording m_wording;
    std::optional<QString> m_error;
};
