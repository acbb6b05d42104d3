#pragma once

#include "TypeRegistry.h"
#include "records/HiveOrviItem.h"

#include <cstdint>
#include <span>
#include <vector>

// The box store's tagged value encoding and the layouts of the vault records. The format is spread over files
// named for what they hold: ValueFormat.h (tags and limits), RecordLayouts.h (the records' fields), Utf8,
// ValueWriter and ValueReader. Every byte is an interchange contract: boxes travel between installations.
class ValueCodec {
public:
    explicit ValueCodec(const TypeRegistry& registry) : m_registry(registry) {}

    // Appends the item as a tagged value (tag 33, then the record).
    Result<void> writeItem(std::vector<uint8_t>& out, const HiveOrviItem& item) const;
    // Reads one tagged value that must be an item record; trailing bytes are an error.
    Result<HiveOrviItem> readItem(std::span<const uint8_t> bytes) const;

    // Any JSON value as a tagged value (integers tag 1, doubles 2, arrays tag 10, objects tag 11).
    Result<void> writeValue(std::vector<uint8_t>& out, const nlohmann::ordered_json& value) const;
    // One tagged value as JSON: typed lists become arrays, date-times (tags 16, 18) ISO 8601 texts, big integers
    // numbers (their digits as a text beyond 64 bits). Records are refused here.
    Result<nlohmann::ordered_json> readValue(std::span<const uint8_t> bytes) const;

private:
    const TypeRegistry& m_registry;
};
