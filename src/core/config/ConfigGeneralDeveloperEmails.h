#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// The developer's contact e-mail addresses.
struct ConfigGeneralDeveloperEmails {
    QString support;
    QString marketing;
    QString business;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralDeveloperEmails> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralDeveloperEmails&) const = default;
};
