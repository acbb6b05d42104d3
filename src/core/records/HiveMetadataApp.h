#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// The application build that made a change.
struct HiveMetadataApp {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;

    // The running application's package information.
    static HiveMetadataApp get();

    nlohmann::ordered_json toJson() const;
    static Result<HiveMetadataApp> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const HiveMetadataApp&) const = default;
};
