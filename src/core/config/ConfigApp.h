#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <vector>

// The records of the "app_config" parameter, the parts before the whole.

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

// Publisher limits and suggested defaults; only the two size limits are consulted (drawer, S3 explorer).
struct ConfigAppSettings {
    QString theme = QStringLiteral("system");
    qint64 maxUnlock = 0;
    qint64 autoLock = 0;
    bool sync = true;
    qint64 maxStorageSize = 0;
    qint64 maxUploadSize = 0;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigAppSettings> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigAppSettings&) const = default;
};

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
