#pragma once

#include "HiveOrviFieldData.h"

// One typed field of an item, as laid down by the category's template.
struct HiveOrviField {
    QString identifier;
    QString type; // an OrviFieldType name
    bool reserved = true;
    bool required = false;
    HiveOrviFieldData data;

    nlohmann::ordered_json toJson() const;
    static Result<HiveOrviField> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const HiveOrviField&) const = default;
};
