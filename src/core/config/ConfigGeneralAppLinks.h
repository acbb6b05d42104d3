#pragma once

#include "ConfigGeneralStore.h"

// The application's web pages, communities and store listings.
struct ConfigGeneralAppLinks {
    QString website;
    QString twitter;
    QString facebook;
    QString instagram;
    QString discord;
    QString github;
    QString privacy;
    QString telegram;
    QString matrix;
    QString terms;
    QString faqs;
    QString roadmap;
    QString forum;
    ConfigGeneralStore store;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralAppLinks> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralAppLinks&) const = default;
};
