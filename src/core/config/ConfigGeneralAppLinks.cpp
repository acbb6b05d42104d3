/*
 * Converts the application's links to JSON and back: thirteen flat texts, then the store links as
 * a nested object handled by ConfigGeneralStore.
 */
#include "ConfigGeneralAppLinks.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigGeneralAppLinks::toJson() const {
    // Insertion order is output order in ordered_json, so moving a line below moves its key in the
    // written document.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["website"] = JsonFields::toUtf8(website);
    json["twitter"] = JsonFields::toUtf8(twitter);
    json["facebook"] = JsonFields::toUtf8(facebook);
    json["instagram"] = JsonFields::toUtf8(instagram);
    json["discord"] = JsonFields::toUtf8(discord);
    json["github"] = JsonFields::toUtf8(github);
    json["privacy"] = JsonFields::toUtf8(privacy);
    json["telegram"] = JsonFields::toUtf8(telegram);
    json["matrix"] = JsonFields::toUtf8(matrix);
    json["terms"] = JsonFields::toUtf8(terms);
    json["faqs"] = JsonFields::toUtf8(faqs);
    json["roadmap"] = JsonFields::toUtf8(roadmap);
    json["forum"] = JsonFields::toUtf8(forum);
    // Kept as a nested object, so the store names cannot collide with the link names beside them.
    json["store"] = store.toJson();
    return json;
}

Result<ConfigGeneralAppLinks> ConfigGeneralAppLinks::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneralAppLinks", JsonFields::Wording::typeCast);
    ConfigGeneralAppLinks record;
    record.website = fields.text("website");
    record.twitter = fields.text("twitter");
    record.facebook = fields.text("facebook");
    record.instagram = fields.text("instagram");
    record.discord = fields.text("discord");
    record.github = fields.text("github");
    record.privacy = fields.text("privacy");
    record.telegram = fields.text("telegram");
    record.matrix = fields.text("matrix");
    record.terms = fields.text("terms");
    record.faqs = fields.text("faqs");
    record.roadmap = fields.text("roadmap");
    record.forum = fields.text("forum");
    // Must name the same type that toJson() used for "store"; its keys are required along with the
    // thirteen texts above.
    record.store = fields.record<ConfigGeneralStore>("store");
    return fields.finish(std::move(record));
}
