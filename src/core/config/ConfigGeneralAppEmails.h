#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// Where users write about the application: support, issues and translations.
struct ConfigGeneralAppEmails {
    QString support;
    QString issues;
    QString translations;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralAppEmails> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralAppEmails&) const = default;
};
