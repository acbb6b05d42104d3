#pragma once

#include "HiveOrviItem.h"

#include <string>

// The item JSON that `orvi-cli list` prints, written straight into a caller's buffer: the same bytes as
// HiveOrviItem::toJson().dump() (key order, escaping, numbers), without building a JSON tree per item.
namespace ItemJsonLine {

// Appends the item's JSON and a line break to out.
void append(std::string& out, const HiveOrviItem& item);

} // namespace ItemJsonLine
