#pragma once

#include "HiveOrviFieldChoices.h"

#include <optional>
#include <vector>

// The content of a field. Every member may be absent (none), which is distinct from empty.
struct HiveOrviFieldData {
    std::optional<QString> label = QString();
    std::optional<QString> hint = QString();
    std::optional<QString> value;
    std::optional<std::vector<HiveOrviFieldChoices>> choices = std::vector<HiveOrviFieldChoices>{};
    // A JSON object (the parts of a compound field such as an address), or none.
    std::optional<nlohmann::ordered_json> extra = nlohmann::ordered_json::object();

    nlohmann::ordered_json toJson() const;
    // Absent or null keys read as none, not as the defaults above.
    static Result<HiveOrviFieldData> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const HiveOrviFieldData&) const = default;
};
