/*
 * Converts one set of store links to JSON and back; the link records embed the result under their
 * "store" key.
 */
#include "ConfigGeneralStore.h"

#include "common/JsonFields.h"

// A product that is not listed in a store still gets that store's key, with an empty text.
nlohmann::ordered_json ConfigGeneralStore::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["google"] = JsonFields::toUtf8(google);
    json["apple"] = JsonFields::toUtf8(apple);
    json["amazon"] = JsonFields::toUtf8(amazon);
    json["samsung"] = JsonFields::toUtf8(samsung);
    json["huawei"] = JsonFields::toUtf8(huawei);
    return json;
}

Result<ConfigGeneralStore> ConfigGeneralStore::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneralStore", JsonFields::Wording::typeCast);
    ConfigGeneralStore record;
    record.google = fields.text("google");
    record.apple = fields.text("apple");
    record.amazon = fields.text("amazon");
    record.samsung = fields.text("samsung");
    record.huawei = fields.text("huawei");
    // Ends the reading and moves the local record out, so no read may follow.
    return fields.finish(std::move(record));
}
