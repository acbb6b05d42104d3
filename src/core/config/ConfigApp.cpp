/*
 * Converts the application's configuration record and the two records nested in it to and from
 * JSON. Writing goes top down: ConfigApp::toJson calls toJson on its build and settings. Reading
 * mirrors it, with each fromJson filling a record through one JsonFields reader and finish
 * producing the Result. ordered_json keeps insertion order, so the order of the assignments is the
 * order of the output.
 */
#include "ConfigApp.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigAppBuild::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["latest"] = latest;
    json["min"] = min;
    // Written even when empty, as [], because the key is required on reading.
    json["disabled"] = disabled;
    return json;
}

Result<ConfigAppBuild> ConfigAppBuild::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigAppBuild", JsonFields::Wording::typeCast);
    ConfigAppBuild record;
    record.latest = fields.integer("latest");
    record.min = fields.integer("min");
    record.disabled = fields.integerList("disabled");
    // The record may be only partly filled until finish has decided, so it is not used before
    // that.
    return fields.finish(std::move(record));
}

nlohmann::ordered_json ConfigAppSettings::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // nlohmann stores strings as UTF-8, while QString holds UTF-16.
    json["theme"] = JsonFields::toUtf8(theme);
    json["max_unlock"] = maxUnlock;
    json["auto_lock"] = autoLock;
    json["sync"] = sync;
    json["max_storage_size"] = maxStorageSize;
    json["max_upload_size"] = maxUploadSize;
    return json;
}

Result<ConfigAppSettings> ConfigAppSettings::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigAppSettings", JsonFields::Wording::typeCast);
    ConfigAppSettings record;
    record.theme = fields.text("theme");
    // The key strings here and in toJson must stay the same, or a record written by one could not
    // be read by the other.
    record.maxUnlock = fields.integer("max_unlock");
    record.autoLock = fields.integer("auto_lock");
    record.sync = fields.boolean("sync");
    record.maxStorageSize = fields.integer("max_storage_size");
    record.maxUploadSize = fields.integer("max_upload_size");
    return fields.finish(std::move(record));
}

nlohmann::ordered_json ConfigApp::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = JsonFields::toUtf8(id);
    json["package"] = JsonFields::toUtf8(package);
    json["enabled"] = enabled;
    // Each nested record gets an object of its own, as in {"build": {"latest": 12, "min": 10,
    // "disabled": [11]}}.
    json["build"] = build.toJson();
    json["settings"] = settings.toJson();
    return json;
}

Result<ConfigApp> ConfigApp::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigApp", JsonFields::Wording::typeCast);
    ConfigApp record;
    record.id = fields.text("id");
    record.package = fields.text("package");
    record.enabled = fields.boolean("enabled");
    record.build = fields.record<ConfigAppBuild>("build");
    record.settings = fields.record<ConfigAppSettings>("settings");
    return fields.finish(std::move(record));
}
