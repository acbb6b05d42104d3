#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// The developer's postal address, each part a text (empty where there is none).
struct ConfigGeneralDeveloperAddress {
    QString street1;
    QString street2;
    QString city;
    QString state;
    QString postal;
    QString country;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralDeveloperAddress> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralDeveloperAddress&) const = default;
};
