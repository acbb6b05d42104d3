/*
 * Converts a field's content to and from JSON while keeping "none" apart from "empty". Going out,
 * none becomes null and an empty text, list or object stays empty; coming in, null and a missing
 * key both become none.
 */
#include "HiveOrviFieldData.h"

#include "common/JsonFields.h"

using nlohmann::ordered_json;

namespace {

ordered_json optionalText(const OptionalText& text) {
    // A default-constructed ordered_json is null, so none gives null while an empty text gives "".
    return text ? ordered_json(JsonFields::toUtf8(*text)) : ordered_json();
}

} // namespace

ordered_json HiveOrviFieldData::toJson() const {
    ordered_json json = ordered_json::object();
    json["label"] = optionalText(label);
    json["hint"] = optionalText(hint);
    json["value"] = optionalText(value);
    if (choices) {
        ordered_json list = ordered_json::array();
        for (const HiveOrviFieldChoices& choice : *choices) {
            list.push_back(choice.toJson());
        }
        json["choices"] = std::move(list);
    } else {
        json["choices"] = nullptr;
    }
    json["extra"] = extra ? *extra : ordered_json();
    return json;
}

Result<HiveOrviFieldData> HiveOrviFieldData::fromJson(const ordered_json& json) {
    JsonFields fields(json, "field data");
    HiveOrviFieldData data;
    data.label = fields.optionalText("label");
    data.hint = fields.optionalText("hint");
    data.value = fields.optionalText("value");
    const ordered_json* choices = fields.optional("choices", ordered_json::value_t::array, "a list or null");
    const ordered_json* extra = fields.optional("extra", ordered_json::value_t::object, "an object or null");
    // The two pointers are null both for absent keys and after an error, so the error has to be
    // ruled out before null may be read as none.
    if (fields.failed()) {
        return Result<HiveOrviFieldData>::fail(fields.error());
    }
    // A new HiveOrviFieldData starts with an empty list, which would otherwise survive when the
    // key is absent or null.
    data.choices.reset();
    if (choices) {
        std::vector<HiveOrviFieldChoices> list;
        list.reserve(choices->size());
        for (const ordered_json& entry : *choices) {
            auto choice = HiveOrviFieldChoices::fromJson(entry);
            // One bad entry fails the whole list instead of being skipped.
            if (!choice) {
                return choice.failure();
            }
            list.push_back(std::move(choice).value());
        }
        data.choices = std::move(list);
    }
    data.extra = extra ? OptionalJson(*extra) : OptionalJson();
    return data;
}
