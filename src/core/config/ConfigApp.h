#pragma once

#include "ConfigAppBuild.h"
#include "ConfigAppSettings.h"

// The application's identity, availability, build numbers and limits (parameter "app_config"); default-constructed it
// holds the built-in defaults.
struct ConfigApp {
    QString id = QStringLiteral("orvi");
    QString package = QStringLiteral("com.orvi.app");
    bool enabled = true;
    ConfigAppBuild build;
    ConfigAppSettings settings;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigApp> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigApp&) const = default;
};
