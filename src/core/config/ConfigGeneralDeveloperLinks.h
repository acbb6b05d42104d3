#pragma once

#include "ConfigGeneralStore.h"

// The developer's web presence and store listings.
struct ConfigGeneralDeveloperLinks {
    QString website;
    QString twitter;
    QString facebook;
    QString instagram;
    QString linkedin;
    QString discord;
    QString github;
    QString privacy;
    ConfigGeneralStore store;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralDeveloperLinks> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralDeveloperLinks&) const = default;
};
