#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <vector>

// Build numbers of the published application; carried in the configuration, consulted by nothing.
struct ConfigAppBuild {
    qint64 latest = 0;
    qint64 min = 0;
    std::vector<qint64> disabled;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigAppBuild> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigAppBuild&) const = default;
};
