/*
 * Converts the developer's three contact texts to JSON and back, with the same keys in both
 * directions.
 */
#include "ConfigGeneralDeveloperEmails.h"

#include "common/JsonFields.h"

// A new address needs a member, a line here and a line in fromJson(), where it then becomes
// required.
nlohmann::ordered_json ConfigGeneralDeveloperEmails::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["support"] = JsonFields::toUtf8(support);
    json["marketing"] = JsonFields::toUtf8(marketing);
    json["business"] = JsonFields::toUtf8(business);
    return json;
}

Result<ConfigGeneralDeveloperEmails> ConfigGeneralDeveloperEmails::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneralDeveloperEmails", JsonFields::Wording::typeCast);
    ConfigGeneralDeveloperEmails record;
    record.support = fields.text("support");
    record.marketing = fields.text("marketing");
    record.business = fields.text("business");
    return fields.finish(std::move(record));
}
