#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Strict, typed access to the keys of one configuration object: every key is required and must hold its exact
// JSON kind (a text a string, a number an integer, a flag a boolean). The first missing key or wrong kind is
// kept as the error; later reads return defaults, so a reader checks failed() once at the end.
class ConfigFields {
public:
    // `record` names the record in error messages.
    ConfigFields(const nlohmann::ordered_json& json, const char* record);

    QString text(const char* key);
    qint64 integer(const char* key);
    bool flag(const char* key);
    std::vector<qint64> integerList(const char* key);

    // The nested record under `key`, read with its own fromJson; its failure becomes this reader's error.
    template <typename Record> Record record(const char* key) {
        const nlohmann::ordered_json* json = find(key, nlohmann::json::value_t::object, "Map<String, dynamic>");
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

private:
    const nlohmann::ordered_json* find(const char* key, nlohmann::json::value_t kind, const char* expected);
    void failOn(const char* key, const nlohmann::ordered_json* found, const char* expected);

    const nlohmann::ordered_json& m_json;
    const char* m_record;
    std::optional<QString> m_error;
};
