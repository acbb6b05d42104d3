#pragma once

#include "TypeRegistry.h"
#include "records/HiveOrviItem.h"

#include <cstdint>
#include <span>

// Reads one tagged value from the front of bytes and leaves bytes holding what follows it. Every failure throws
// CodecError (ValueFormat.h); ValueCodec turns it into a Result.
namespace ValueReader {

// The value must be an item record.
HiveOrviItem item(std::span<const uint8_t>& bytes, const TypeRegistry& registry);
// The fields ItemFields::stored kept from an item this reader read: a field list's payload, checked then.
std::vector<HiveOrviField> storedFields(std::span<const uint8_t> bytes);
// Any value but a record, as JSON.
nlohmann::ordered_json json(std::span<const uint8_t>& bytes, const TypeRegistry& registry);

} // namespace ValueReader
