/*
 * Converts the application's record to JSON and back, leaving the e-mail and link objects to their
 * own types. Both directions name the same seven keys.
 */
#include "ConfigGeneralApp.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigGeneralApp::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = JsonFields::toUtf8(name);
    json["image"] = JsonFields::toUtf8(image);
    // The snake_case key is typed by hand for the camelCase member, so a change here needs the
    // same change in fromJson().
    json["short_description"] = JsonFields::toUtf8(shortDescription);
    json["long_description"] = JsonFields::toUtf8(longDescription);
    json["share_text"] = JsonFields::toUtf8(shareText);
    json["emails"] = emails.toJson();
    json["links"] = links.toJson();
    return json;
}

Result<ConfigGeneralApp> ConfigGeneralApp::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneralApp", JsonFields::Wording::typeCast);
    ConfigGeneralApp record;
    record.name = fields.text("name");
    record.image = fields.text("image");
    record.shortDescription = fields.text("short_description");
    record.longDescription = fields.text("long_description");
    record.shareText = fields.text("share_text");
    record.emails = fields.record<ConfigGeneralAppEmails>("emails");
    record.links = fields.record<ConfigGeneralAppLinks>("links");
    // The reads return plain values; success or failure comes out here, after the last of them.
    return fields.finish(std::move(record));
}
