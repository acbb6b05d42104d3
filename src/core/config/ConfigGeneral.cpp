/*
 * Turns the general configuration into ordered JSON and back, and supplies a built-in version of
 * it. The records form a tree: ConfigGeneral holds a developer and an app, each of these holds
 * e-mails and links, and both link records end in a ConfigGeneralStore. Writing walks down the
 * tree, each toJson() calling that of its nested records. Reading mirrors it through a JsonFields
 * reader, filling a local record that is given up in finish(). The key strings are spelled out
 * separately in toJson() and fromJson(), so the two must be changed together.
 */
#include "ConfigGeneral.h"

#include "common/JsonFields.h"

// Writes all five keys even when a link is empty, because fromJson() asks for each of them.
nlohmann::ordered_json ConfigGeneralStore::toJson() const {
    // ordered_json keeps keys in the order of insertion, so the assignments below fix the order of
    // the output; plain nlohmann::json would sort the keys by name.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["google"] = JsonFields::toUtf8(google);
    json["apple"] = JsonFields::toUtf8(apple);
    json["amazon"] = JsonFields::toUtf8(amazon);
    json["samsung"] = JsonFields::toUtf8(samsung);
    json["huawei"] = JsonFields::toUtf8(huawei);
    return json;
}

// The reads hand back plain QStrings, so nothing is checked at the single assignments; the outcome
// comes out in the Result from finish().
Result<ConfigGeneralStore> ConfigGeneralStore::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneralStore", JsonFields::Wording::typeCast);
    ConfigGeneralStore record;
    record.google = fields.text("google");
    record.apple = fields.text("apple");
    record.amazon = fields.text("amazon");
    record.samsung = fields.text("samsung");
    record.huawei = fields.text("huawei");
    // finish() has to follow the last read. The move gives up the local record, which must not be
    // used afterwards.
    return fields.finish(std::move(record));
}

nlohmann::ordered_json ConfigGeneralAppEmails::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["support"] = JsonFields::toUtf8(support);
    json["issues"] = JsonFields::toUtf8(issues);
    json["translations"] = JsonFields::toUtf8(translations);
    return json;
}

Result<ConfigGeneralAppEmails> ConfigGeneralAppEmails::fromJson(const nlohmann::ordered_json& json) {
    // The record's name is passed as a literal, so renaming the struct does not change it; it has
    // to be edited by hand.
    JsonFields fields(json, "ConfigGeneralAppEmails", JsonFields::Wording::typeCast);
    ConfigGeneralAppEmails record;
    record.support = fields.text("support");
    record.issues = fields.text("issues");
    record.translations = fields.text("translations");
    return fields.finish(std::move(record));
}

// Thirteen texts come first and the nested store object last; fromJson() reads them in the same
// order.
nlohmann::ordered_json ConfigGeneralAppLinks::toJson() const {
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
    // The store links become an object of their own, so "google" sits one level below "website",
    // under "store".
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
    // The template argument names the type the nested object is read as, and must match the type
    // whose toJson() wrote "store".
    record.store = fields.record<ConfigGeneralStore>("store");
    return fields.finish(std::move(record));
}

nlohmann::ordered_json ConfigGeneralApp::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = JsonFields::toUtf8(name);
    json["image"] = JsonFields::toUtf8(image);
    // Members are camelCase and keys snake_case: shortDescription is stored as
    // "short_description". Nothing derives one from the other, so a renamed key has to be changed
    // here and in fromJson().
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
    // The nested records arrive as plain values too, so a problem inside them has no separate
    // check here and is left to finish().
    record.emails = fields.record<ConfigGeneralAppEmails>("emails");
    record.links = fields.record<ConfigGeneralAppLinks>("links");
    return fields.finish(std::move(record));
}

// Unused parts such as an empty street2 still get their key, which keeps the set of keys the same
// for each address.
nlohmann::ordered_json ConfigGeneralDeveloperAddress::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["street1"] = JsonFields::toUtf8(street1);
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
    return fields.finish(std::move(record));
}

// "support" is also a key of the application's e-mails; the two do not clash, because each record
// is written into its own "emails" object.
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

// Not the same set as the application's links: "linkedin" appears here, while "telegram",
// "matrix", "terms", "faqs", "roadmap" and "forum" do not.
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
    // The application's links use the same ConfigGeneralStore type, so a key added there shows up
    // in both places and becomes required in both.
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
    record.store = fields.record<ConfigGeneralStore>("store");
    return fields.finish(std::move(record));
}

nlohmann::ordered_json ConfigGeneralDeveloper::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = JsonFields::toUtf8(name);
    json["image"] = JsonFields::toUtf8(image);
    json["short_description"] = JsonFields::toUtf8(shortDescription);
    json["long_description"] = JsonFields::toUtf8(longDescription);
    // From here on the values are objects built by the nested records, placed after the plain
    // texts.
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
    // Address, e-mails and links each have a developer type of their own; the application's e-mail
    // and link types have different keys and would not fit here.
    record.address = fields.record<ConfigGeneralDeveloperAddress>("address");
    record.emails = fields.record<ConfigGeneralDeveloperEmails>("emails");
    record.links = fields.record<ConfigGeneralDeveloperLinks>("links");
    return fields.finish(std::move(record));
}

namespace {

// Shared by developer and application in builtIn(). The "qrc:" scheme points into the resources
// compiled into the program, so no network is needed. It is set up at program start, so builtIn()
// should not be called from another file's static initialisers, which may run earlier.
const QString kLogo = QStringLiteral("qrc:/assets/images/logo.png");

} // namespace

// Starts from a default record, in which each QString is empty, and fills three texts in each
// half. Long descriptions, share text, address, e-mails and links stay untouched, so toJson() on
// the result still writes their keys, with empty texts.
ConfigGeneral ConfigGeneral::builtIn() {
    ConfigGeneral general;
    general.developer.name = QStringLiteral("The Orvi Developers");
    general.developer.image = kLogo;
    general.developer.shortDescription = QStringLiteral("The people who build and look after Orvi.");
    general.app.name = QStringLiteral("Orvi");
    general.app.image = kLogo;
    general.app.shortDescription = QStringLiteral("Your secrets, sealed by a seed phrase only you hold.");
    return general;
}

// Top of the writing path: these two calls reach each nested record, for example developer, then
// links, then store.
nlohmann::ordered_json ConfigGeneral::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["developer"] = developer.toJson();
    json["app"] = app.toJson();
    return json;
}

// Top of the reading path. Both halves are required, so a document holding just "app" does not
// make a valid ConfigGeneral.
Result<ConfigGeneral> ConfigGeneral::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneral", JsonFields::Wording::typeCast);
    ConfigGeneral record;
    record.developer = fields.record<ConfigGeneralDeveloper>("developer");
    record.app = fields.record<ConfigGeneralApp>("app");
    return fields.finish(std::move(record));
}
