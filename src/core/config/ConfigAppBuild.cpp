/*
 * Converts the build numbers to and from a JSON object, using the same three keys in both
 * directions.
 */
#include "ConfigAppBuild.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigAppBuild::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["latest"] = latest;
    json["min"] = min;
    // The vector becomes a JSON array: {11, 13} is written as [11,13], and an empty one as [].
    json["disabled"] = disabled;
    return json;
}

Result<ConfigAppBuild> ConfigAppBuild::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigAppBuild", JsonFields::Wording::typeCast);
    ConfigAppBuild record;
    record.latest = fields.integer("latest");
    record.min = fields.integer("min");
    record.disabled = fields.integerList("disabled");
    return fields.finish(std::move(record));
}
