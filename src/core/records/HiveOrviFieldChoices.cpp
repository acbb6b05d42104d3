/*
 * Converts one choice to and from JSON; both its texts are required.
 */
#include "HiveOrviFieldChoices.h"

#include "common/JsonFields.h"

nlohmann::ordered_json HiveOrviFieldChoices::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = JsonFields::toUtf8(name);
    json["value"] = JsonFields::toUtf8(value);
    return json;
}

Result<HiveOrviFieldChoices> HiveOrviFieldChoices::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "choice");
    HiveOrviFieldChoices choice;
    choice.name = fields.text("name");
    choice.value = fields.text("value");
    // An empty text is accepted, but a missing or null key is an error, and then the choice is
    // dropped.
    if (fields.failed()) {
        return Result<HiveOrviFieldChoices>::fail(fields.error());
    }
    return choice;
}
