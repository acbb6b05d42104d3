/*
 * Converts the settings record to and from a flat JSON object; a field added to one direction
 * needs its counterpart in the other.
 */
#include "ConfigAppSettings.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigAppSettings::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["theme"] = JsonFields::toUtf8(theme);
    json["max_unlock"] = maxUnlock;
    json["auto_lock"] = autoLock;
    json["sync"] = sync;
    json["max_storage_size"] = maxStorageSize;
    json["max_upload_size"] = maxUploadSize;
    return json;
}

Result<ConfigAppSettings> ConfigAppSettings::fromJson(const nlohmann::ordered_json& json) {
    // One reader serves the whole record, so the outcome of these reads is settled once, in
    // finish.
    JsonFields fields(json, "ConfigAppSettings", JsonFields::Wording::typeCast);
    ConfigAppSettings record;
    record.theme = fields.text("theme");
    record.maxUnlock = fields.integer("max_unlock");
    record.autoLock = fields.integer("auto_lock");
    record.sync = fields.boolean("sync");
    record.maxStorageSize = fields.integer("max_storage_size");
    record.maxUploadSize = fields.integer("max_upload_size");
    return fields.finish(std::move(record));
}
