#pragma once

#include "OtpUri.h"

#include "box/Box.h"

#include <optional>
#include <vector>

// The one-time codes of a vault: any password field, in any category, whose value is an otpauth:// URI.
namespace OtpFields {

// One code of one item; otp is empty when the URI is refused, and problem then says why.
struct Entry {
    ItemPtr item;
    int fieldIndex = -1;
    std::optional<OtpUri> otp;
    QString problem;

    const QString& uri() const;
    QString issuer() const { return otp ? otp->issuer : QString(); }
    QString account() const { return otp ? otp->account : QString(); }
};

bool isCodeField(const HiveOrviField& field);

// Every code of items outside the trash, in the items' order, then the fields' order.
std::vector<Entry> find(const std::vector<ItemPtr>& items);

// Whether query (trimmed, case-insensitive) is part of the item's title, the issuer or the account; an empty
// query matches every entry.
bool matches(const Entry& entry, QStringView query);

// The item with its code field's counter one further and its change time now: what is stored once a HOTP code
// has been shown, so the same code is never shown twice.
Result<HiveOrviItem> advanced(const HiveOrviItem& item, int fieldIndex, quint64 counter);

// The code of entry at unixTime. For a HOTP code the next counter is saved in box first; a code whose counter could
// not be saved is not given.
Result<QString> take(Box& box, const Entry& entry, qint64 unixTime);

} // namespace OtpFields
