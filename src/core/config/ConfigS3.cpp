#include "ConfigS3.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigS3::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["key"] = JsonFields::toUtf8(key);
    json["secret"] = JsonFields::toUtf8(secret);
    json["bucket"] = JsonFields::toUtf8(bucket);
    json["endpoint"] = JsonFields::toUtf8(endpoint);
    return json;
}

Result<ConfigS3> ConfigS3::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigS3", JsonFields::Wording::typeCast);
    ConfigS3 record;
    record.key = fields.text("key");
    record.secret = fields.text("secret");
    record.bucket = fields.text("bucket");
    record.endpoint = fields.text("endpoint");
    return fields.finish(std::move(record));
}
