/*
 * Converts the postal address to JSON and back as six flat texts, with no check here on what they
 * contain.
 */
#include "ConfigGeneralDeveloperAddress.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigGeneralDeveloperAddress::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["street1"] = JsonFields::toUtf8(street1);
    // Written even when empty: leaving the key out would make fromJson() miss a required text.
    json["street2"] = JsonFields::toUtf8(street2);
    json["city"] = JsonFields::toUtf8(city);
    json["state"] = JsonFields::toUtf8(state);
    json["postal"] = JsonFields::toUtf8(postal);
    json["country"] = JsonFields::toUtf8(country);
    return json;
}

Result<ConfigGeneralDeveloperAddress> ConfigGeneralDeveloperAddress::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneralDeveloperAddress", JsonFields::Wording::typeCast);
    ConfigGeneralDeveloperAddress record;
    record.street1 = fields.text("street1");
    record.street2 = fields.text("street2");
    record.city = fields.text("city");
    record.state = fields.text("state");
    record.postal = fields.text("postal");
    record.country = fields.text("country");
    // The single reads report nothing themselves; the Result built here carries the outcome for
    // the whole address.
    return fields.finish(std::move(record));
}
