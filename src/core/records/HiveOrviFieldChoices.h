#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// One option of a choices field: the shown name and the stored value.
struct HiveOrviFieldChoices {
    QString name;
    QString value;

    nlohmann::ordered_json toJson() const;
    static Result<HiveOrviFieldChoices> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const HiveOrviFieldChoices&) const = default;
};
