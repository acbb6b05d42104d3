/*
 * Converts the developer's record to JSON and back, with four texts of its own and three nested
 * objects whose keys are left to their own types.
 */
#include "ConfigGeneralDeveloper.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigGeneralDeveloper::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = JsonFields::toUtf8(name);
    json["image"] = JsonFields::toUtf8(image);
    // Key and member are spelled differently, shortDescription against "short_description", so
    // both functions have to agree on the key by hand.
    json["short_description"] = JsonFields::toUtf8(shortDescription);
    json["long_description"] = JsonFields::toUtf8(longDescription);
    json["address"] = address.toJson();
    json["emails"] = emails.toJson();
    json["links"] = links.toJson();
    return json;
}

Result<ConfigGeneralDeveloper> ConfigGeneralDeveloper::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneralDeveloper", JsonFields::Wording::typeCast);
    ConfigGeneralDeveloper record;
    record.name = fields.text("name");
    record.image = fields.text("image");
    record.shortDescription = fields.text("short_description");
    record.longDescription = fields.text("long_description");
    // Each template argument picks the record type for one nested object and must match the member
    // it is assigned to.
    record.address = fields.record<ConfigGeneralDeveloperAddress>("address");
    record.emails = fields.record<ConfigGeneralDeveloperEmails>("emails");
    record.links = fields.record<ConfigGeneralDeveloperLinks>("links");
    return fields.finish(std::move(record));
}
