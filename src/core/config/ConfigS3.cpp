/*
 * Converts the S3 settings to JSON and back, where two keys may be missing: "secret", whose
 * absence means it is held in the keyring, and "region".
 */
#include "ConfigS3.h"

#include "common/JsonFields.h"

nlohmann::ordered_json ConfigS3::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["key"] = JsonFields::toUtf8(key);
    // Keeps a keyring secret out of the JSON even if the member holds a value at this point.
    if (!secretInKeyring) {
        json["secret"] = JsonFields::toUtf8(secret);
    }
    json["bucket"] = JsonFields::toUtf8(bucket);
    json["endpoint"] = JsonFields::toUtf8(endpoint);
    // An empty region is left out, so a document with "region": "" is written back without that
    // key.
    if (!region.isEmpty()) {
        json["region"] = JsonFields::toUtf8(region);
    }
    return json;
}

Result<ConfigS3> ConfigS3::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigS3", JsonFields::Wording::typeCast);
    ConfigS3 record;
    record.key = fields.text("key");
    const std::optional<QString> secret = fields.optionalText("secret");
    record.secret = secret.value_or(QString());
    // Presence decides, not content: "secret": "" gives false and is written back as an empty
    // text, while a missing key gives true and stays missing. An empty secret member alone cannot
    // tell the two apart.
    record.secretInKeyring = !secret.has_value();
    record.bucket = fields.text("bucket");
    record.endpoint = fields.text("endpoint");
    record.region = fields.optionalText("region").value_or(QString());
    return fields.finish(std::move(record));
}
