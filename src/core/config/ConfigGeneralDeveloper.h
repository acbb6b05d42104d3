#pragma once

#include "ConfigGeneralDeveloperAddress.h"
#include "ConfigGeneralDeveloperEmails.h"
#include "ConfigGeneralDeveloperLinks.h"

// Who publishes the application: name, logo, descriptions, address, e-mails and links.
struct ConfigGeneralDeveloper {
    QString name;
    QString image;
    QString shortDescription;
    QString longDescription;
    ConfigGeneralDeveloperAddress address;
    ConfigGeneralDeveloperEmails emails;
    ConfigGeneralDeveloperLinks links;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralDeveloper> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralDeveloper&) const = default;
};
