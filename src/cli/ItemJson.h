#pragma once

#include "common/Result.h"
#include "records/HiveOrviItem.h"

#include <QString>

// The item JSON that `add` reads: one line naming a category, a title and fields the application can show.
namespace ItemJson {

// A new item (fresh identifier and times) from the line, or a message naming the first thing wrong with it.
Result<HiveOrviItem> parse(const QString& line);

} // namespace ItemJson
