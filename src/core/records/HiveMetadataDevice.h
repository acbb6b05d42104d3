#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// The device that made a change. On desktop platforms only `platform` is filled.
struct HiveMetadataDevice {
    QString id;
    QString model;
    QString unit;
    QString platform;
    QString osVersion;

    static HiveMetadataDevice get();

    nlohmann::ordered_json toJson() const;
    static Result<HiveMetadataDevice> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const HiveMetadataDevice&) const = default;
};
