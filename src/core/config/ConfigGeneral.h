#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// The records of the "general_config" parameter, the parts before the whole.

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

// Where users write about the application: support, issues and translations.
struct ConfigGeneralAppEmails {
    QString support;
    QString issues;
    QString translations;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralAppEmails> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralAppEmails&) const = default;
};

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

// The developer's contact e-mail addresses.
struct ConfigGeneralDeveloperEmails {
    QString support;
    QString marketing;
    QString business;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigGeneralDeveloperEmails> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigGeneralDeveloperEmails&) const = default;
};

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
