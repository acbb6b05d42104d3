#include "ConfigApp.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigApp::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = JsonFields::toUtf8(id);
    json["package"] = JsonFields::toUtf8(package);
    json["enabled"] = enabled;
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
