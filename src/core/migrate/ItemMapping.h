#pragma once

#include "ImportedEntry.h"
#include "records/HiveOrviItem.h"

// An entry read from another manager made an item of the vault: its category's template filled in, what the
// template has no field for added as extra fields, hidden values in password fields.
namespace ItemMapping {
// Needs the templates (a ConfigService registered and loaded). Fails naming the entry's category when it has none.
Result<HiveOrviItem> toItem(const ImportedEntry& entry);
// The first URL field's value, the username-like field's value: what a duplicate is told by.
QString usernameOf(const HiveOrviItem& item);
QString urlOf(const HiveOrviItem& item);
} // namespace ItemMapping
