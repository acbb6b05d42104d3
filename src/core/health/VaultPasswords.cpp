/*
 * Flattens items into one entry per usable password field and picks the time that dates an item;
 * both functions work on their arguments alone and keep no state.
 */
#include "health/VaultPasswords.h"

#include "records/OrviEnums.h"

namespace {

bool isOneTimeCode(const QString& value) {
    return value.startsWith(QLatin1String("otpauth://"), Qt::CaseInsensitive);
}

} // namespace

// Keeps item order, then field order. An item with two password fields gives two neighbouring
// entries that share its ItemPtr, and a missing label becomes an empty string.
std::vector<VaultPassword> VaultPasswords::of(const std::vector<ItemPtr>& items) {
    const QString passwordType = QStringLiteral("password");
    std::vector<VaultPassword> found;
    found.reserve(items.size());
    for (const ItemPtr& item : items) {
        if (!item || item->trashed) {
            continue;
        }
        for (const HiveOrviField& field : item->fields) {
            if (field.type != passwordType || !field.data.value || field.data.value->isEmpty() ||
                isOneTimeCode(*field.data.value)) {
                continue;
            }
            found.push_back({item, field.data.label.value_or(QString()), *field.data.value});
        }
    }
    return found;
}

QDateTime VaultPasswords::changedTime(const HiveOrviItem& item) {
    return item.metadata.updatedTime.isValid() ? item.metadata.updatedTime : item.metadata.createdTime;
}
