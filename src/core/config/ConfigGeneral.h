#pragma once

#include "ConfigGeneralApp.h"
#include "ConfigGeneralDeveloper.h"

// The publisher's texts, images and links (parameter "general_config").
struct ConfigGeneral {
    ConfigGeneralDeveloper developer;
    ConfigGeneralApp app;

    // What the screens show until the configuration has loaded: the product's and developer's names, logos and
    // one-line descriptions; every other text (e-mails, links, address) empty.
    static ConfigGeneral builtIn();

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneral> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneral&) const = default;
};
