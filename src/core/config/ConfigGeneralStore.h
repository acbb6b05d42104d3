#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// Store page links of one product, one per application store; empty where it is not listed.
struct ConfigGeneralStore {
    QString google;
    QString apple;
    QString amazon;
    QString samsung;
    QString huawei;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralStore> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralStore&) const = default;
};
