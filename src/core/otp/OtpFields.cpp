/*
 * Finds the one-time codes among a vault's items and gives out their values. find() lists the code
 * fields, each parsed or with the reason its URI was refused, matches() filters such entries by a
 * search text, and take() computes the code of one. An entry holds the item as it was when listed,
 * so for a HOTP code take() reads the item again from the box and saves what advanced() makes of
 * it before handing over the code.
 */
#include "OtpFields.h"

#include "OtpCode.h"

#include "records/OrviEnums.h"

#include <limits>

// Needs an entry whose fieldIndex names a field that isCodeField() accepted, as find() makes them;
// a default Entry has neither item nor index. The reference points into the item and lives no
// longer than it.
const QString& OtpFields::Entry::uri() const {
    return *item->fields[size_t(fieldIndex)].data.value;
}

bool OtpFields::isCodeField(const HiveOrviField& field) {
    static const QString passwordType = fieldTypeName(OrviFieldType::password);
    // The value may be absent, so it is tested before it is dereferenced. Only the start of the
    // text counts: a true answer does not mean that the URI parses.
    return field.type == passwordType && field.data.value && OtpUri::isOtpUri(*field.data.value);
}

std::vector<OtpFields::Entry> OtpFields::find(const std::vector<ItemPtr>& items) {
    std::vector<Entry> entries;
    for (const ItemPtr& item : items) {
        if (item->trashed) {
            continue;
        }
        for (size_t i = 0; i < item->fields.size(); ++i) {
            if (!isCodeField(item->fields[i])) {
                continue;
            }
            Entry entry{item, int(i), std::nullopt, QString()};
            auto otp = OtpUri::parse(*item->fields[i].data.value);
            if (otp) {
                entry.otp = std::move(otp).value();
            } else {
                // A refused URI still makes an entry, so the user sees the problem instead of
                // missing the code.
                entry.problem = otp.error();
            }
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

bool OtpFields::matches(const Entry& entry, QStringView query) {
    const QStringView wanted = query.trimmed();
    if (wanted.isEmpty()) {
        return true;
    }
    return entry.item->title.contains(wanted, Qt::CaseInsensitive) ||
           entry.issuer().contains(wanted, Qt::CaseInsensitive) ||
           entry.account().contains(wanted, Qt::CaseInsensitive);
}

Result<HiveOrviItem> OtpFields::advanced(const HiveOrviItem& item, int fieldIndex, quint64 counter) {
    if (fieldIndex < 0 || size_t(fieldIndex) >= item.fields.size() || !isCodeField(item.fields[size_t(fieldIndex)])) {
        return Result<HiveOrviItem>::fail(QStringLiteral("the item has no one-time code there."));
    }
    // One more would wrap round to 0 and start the sequence of codes again.
    if (counter == std::numeric_limits<quint64>::max()) {
        return Result<HiveOrviItem>::fail(QStringLiteral("the code's counter is at its largest value."));
    }
    HiveOrviItem next = item;
    HiveOrviField& field = next.fields[size_t(fieldIndex)];
    field.data.value = OtpUri::withCounter(*field.data.value, counter + 1);
    next.metadata = next.metadata.getUpdated();
    return next;
}

Result<QString> OtpFields::take(Box& box, const Entry& entry, qint64 unixTime) {
    if (!entry.otp) {
        return Result<QString>::fail(entry.problem);
    }
    if (entry.otp->kind != OtpUri::Kind::hotp) {
        // A TOTP code needs no stored state, so the entry's own parse will do and the box is not
        // touched.
        return OtpCode::at(*entry.otp, unixTime);
    }
    // The counter is read from the box as it is now, not from the entry: the entry may be older than the last code
    // shown (another field of the same item, another screen).
    const ItemPtr current = entry.item->key ? box.get(*entry.item->key) : ItemPtr();
    // An item without a key cannot be looked up and fails here too. The index is checked anew
    // because the fields may have changed since find().
    if (!current || size_t(entry.fieldIndex) >= current->fields.size() ||
        !isCodeField(current->fields[size_t(entry.fieldIndex)])) {
        return Result<QString>::fail(QStringLiteral("the item of this code has changed or is gone."));
    }
    auto otp = OtpUri::parse(*current->fields[size_t(entry.fieldIndex)].data.value);
    if (!otp) {
        return otp.failure();
    }
    // Computed before the save, so a failure here leaves the stored counter where it was.
    auto code = OtpCode::at(otp.value(), unixTime);
    if (!code) {
        return code;
    }
    auto next = advanced(*current, entry.fieldIndex, otp.value().counter);
    if (!next) {
        return next.failure();
    }
    // With counter=5 stored, this call gives the code of 5 and leaves counter=6 in the box.
    if (auto saved = box.save(std::move(next).value()); !saved) {
        return Result<QString>::fail(QStringLiteral("the code's next counter could not be saved, so the code is not "
                                                    "shown: ") +
                                     saved.error());
    }
    return code;
}
