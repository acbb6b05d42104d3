/*
 * Converts one item field to and from JSON, leaving the nested "data" object to HiveOrviFieldData.
 */
#include "HiveOrviField.h"

#include "common/JsonFields.h"

nlohmann::ordered_json HiveOrviField::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["identifier"] = JsonFields::toUtf8(identifier);
    json["type"] = JsonFields::toUtf8(type);
    json["reserved"] = reserved;
    json["required"] = required;
    json["data"] = data.toJson();
    return json;
}

Result<HiveOrviField> HiveOrviField::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "field");
    HiveOrviField field;
    field.identifier = fields.text("identifier");
    field.type = fields.text("type");
    field.reserved = fields.boolean("reserved");
    field.required = fields.boolean("required");
    const nlohmann::ordered_json* dataJson = fields.object("data");
    // This check must come before dataJson is dereferenced: object() returns null whenever the key
    // is missing, is no object, or an earlier read failed.
    if (fields.failed()) {
        return Result<HiveOrviField>::fail(fields.error());
    }
    auto data = HiveOrviFieldData::fromJson(*dataJson);
    // A failure in the nested data fails the whole field; no partly read field is returned.
    if (!data) {
        return data.failure();
    }
    field.data = std::move(data).value();
    return field;
}
