/*
 * Converts the application's three contact texts to JSON and back, with the same keys in both
 * directions.
 */
#include "ConfigGeneralAppEmails.h"

#include "common/JsonFields.h"

// Empty texts are written as well, since fromJson() requires their keys.
nlohmann::ordered_json ConfigGeneralAppEmails::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["support"] = JsonFields::toUtf8(support);
    json["issues"] = JsonFields::toUtf8(issues);
    json["translations"] = JsonFields::toUtf8(translations);
    return json;
}

Result<ConfigGeneralAppEmails> ConfigGeneralAppEmails::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneralAppEmails", JsonFields::Wording::typeCast);
    ConfigGeneralAppEmails record;
    record.support = fields.text("support");
    record.issues = fields.text("issues");
    record.translations = fields.text("translations");
    // Moves the local record out, so this has to stay the last step.
    return fields.finish(std::move(record));
}
