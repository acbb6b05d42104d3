#pragma once

#include "box/Box.h"

#include <QDateTime>
#include <QString>

#include <vector>

// One password of the vault as the checks see it: the item it belongs to and the field's label.
struct VaultPassword {
    ItemPtr item;
    QString field;
    QString password;
};

// The passwords the health and breach checks look at: every non-empty password field of the items outside the
// trash. A password field that holds a one-time-code URI ("otpauth://") is a code's secret, not a password: left out.
namespace VaultPasswords {

std::vector<VaultPassword> of(const std::vector<ItemPtr>& items);

// An item's change time, or its creation time when the change time is missing.
QDateTime changedTime(const HiveOrviItem& item);

} // namespace VaultPasswords
