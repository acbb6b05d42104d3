#pragma once

#include "TypeRegistry.h"
#include "records/HiveOrviItem.h"

#include <cstdint>
#include <vector>

// Appends tagged values to out. Every failure throws CodecError (ValueFormat.h), possibly with part of the value
// already appended; ValueCodec turns it into a Result and takes those bytes back.
namespace ValueWriter {

void item(std::vector<uint8_t>& out, const TypeRegistry& registry, const HiveOrviItem& item);
void json(std::vector<uint8_t>& out, const TypeRegistry& registry, const nlohmann::ordered_json& value);

} // namespace ValueWriter
