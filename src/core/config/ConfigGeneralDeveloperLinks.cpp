/*
 * Converts the developer's links to JSON and back: eight flat texts, then the store links as a
 * nested object handled by ConfigGeneralStore.
 */
#include "ConfigGeneralDeveloperLinks.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigGeneralDeveloperLinks::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["website"] = JsonFields::toUtf8(website);
    json["twitter"] = JsonFields::toUtf8(twitter);
    json["facebook"] = JsonFields::toUtf8(facebook);
    json["instagram"] = JsonFields::toUtf8(instagram);
    json["linkedin"] = JsonFields::toUtf8(linkedin);
    json["discord"] = JsonFields::toUtf8(discord);
    json["github"] = JsonFields::toUtf8(github);
    json["privacy"] = JsonFields::toUtf8(privacy);
    // Delegating keeps the store keys defined in one type, which the application's links use as
    // well.
    json["store"] = store.toJson();
    return json;
}

Result<ConfigGeneralDeveloperLinks> ConfigGeneralDeveloperLinks::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneralDeveloperLinks", JsonFields::Wording::typeCast);
    ConfigGeneralDeveloperLinks record;
    record.website = fields.text("website");
    record.twitter = fields.text("twitter");
    record.facebook = fields.text("facebook");
    record.instagram = fields.text("instagram");
    record.linkedin = fields.text("linkedin");
    record.discord = fields.text("discord");
    record.github = fields.text("github");
    record.privacy = fields.text("privacy");
    // Reads the object written under "store"; the key has to be there even when the links inside
    // it are empty.
    record.store = fields.record<ConfigGeneralStore>("store");
    return fields.finish(std::move(record));
}
