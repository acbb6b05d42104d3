#pragma once

#include "ConfigGeneralAppEmails.h"
#include "ConfigGeneralAppLinks.h"

// The application as the screens present it: name, logo, descriptions, share text, e-mails and links.
struct ConfigGeneralApp {
    QString name;
    QString image;
    QString shortDescription;
    QString longDescription;
    QString shareText;
    ConfigGeneralAppEmails emails;
    ConfigGeneralAppLinks links;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralApp> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralApp&) const = default;
};
