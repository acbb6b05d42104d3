#include "ConfigAppBuild.h"

#include "ConfigFields.h"
#include "records/JsonFields.h"

nlohmann::ordered_json ConfigAppBuild::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["latest"] = latest;
    json["min"] = min;
    json["disabled"] = disabled;
    return json;
}

Result<ConfigAppBuild> ConfigAppBuild::fromJson(const nlohmann::ordered_json& json) {
    ConfigFields fields(json, "ConfigAppBuild");
    ConfigAppBuild record;
    record.latest = fields.integer("latest");
    record.min = fields.integer("min");
    record.disabled = fields.integerList("disabled");
    return fields.finish(std::move(record));
}
