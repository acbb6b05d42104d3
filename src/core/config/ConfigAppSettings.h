#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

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
