#pragma once

#include "HiveOrviFieldChoices.h"
#include "OptionalJson.h"
#include "OptionalText.h"

#include <optional>
#include <vector>

// The content of a field. Every member may be absent (none), which is distinct from empty.
struct HiveOrviFieldData {
    OptionalText label = QString();
    OptionalText hint = QString();
    OptionalText value;
    std::optional<std::vector<HiveOrviFieldChoices>> choices = std::vector<HiveOrviFieldChoices>{};
    // A JSON object (the parts of a compound field such as an address), or none.
    OptionalJson extra = OptionalJson::emptyObject();

    nlohmann::ordered_json toJson() const;
    // Absent or null keys read as none, not as the defaults above.
    static Result<HiveOrviFieldData> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const HiveOrviFieldData&) const = default;
};
