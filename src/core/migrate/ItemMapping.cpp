/*
 * Turns one entry of a source into a vault item, and reads back from an item the username and URL
 * by which duplicates are told. toItem starts from the fields of the category's template and fills
 * them in a fixed order: named template values, username, password, URLs, one-time code, extra
 * values, notes. A value with no template field to go to is appended as an extra field.
 */
#include "ItemMapping.h"

#include "config/TemplateParser.h"
#include "otp/OtpUri.h"

#include <nlohmann/json.hpp>

namespace {

// The pointer goes into the vector, so it must not be used after addExtra, whose push_back can
// move the fields.
HiveOrviField* findField(std::vector<HiveOrviField>& fields, QStringView identifier) {
    for (HiveOrviField& field : fields) {
        if (field.identifier == identifier) {
            return &field;
        }
    }
    return nullptr;
}

// The first template field of a type, for the parts every source shares (a server's login is its "url").
HiveOrviField* firstOfType(std::vector<HiveOrviField>& fields, OrviFieldType type) {
    const QString name = fieldTypeName(type);
    for (HiveOrviField& field : fields) {
        // Filled fields are passed over, so repeated calls hand out the next empty one.
        if (field.type == name && (!field.data.value || field.data.value->isEmpty())) {
            return &field;
        }
    }
    return nullptr;
}

void addExtra(std::vector<HiveOrviField>& fields, const QString& label, const QString& value, OrviFieldType type) {
    HiveOrviField field;
    // Takes the lowest free number: with imported_1 and imported_2 present the new field is
    // imported_3. A repeated identifier would be out of findField's reach, as it returns the first
    // match.
    int number = 1;
    field.identifier = QStringLiteral("imported_%1").arg(number);
    while (findField(fields, field.identifier)) {
        field.identifier = QStringLiteral("imported_%1").arg(++number);
    }
    field.type = fieldTypeName(type);
    field.reserved = false;
    field.data.label = label;
    field.data.value = value;
    fields.push_back(std::move(field));
}

// Put into the template field named, or, when the template has none (or it is taken), into an extra field.
void place(std::vector<HiveOrviField>& fields, QStringView identifier, const QString& label, const QString& value,
           OrviFieldType extraType) {
    if (value.isEmpty()) {
        return;
    }
    // A section is not filled even when its identifier matches; like a field already taken, it
    // sends the value to an extra field, so nothing is overwritten.
    if (HiveOrviField* field = findField(fields, identifier); field &&
                                                              field->type != fieldTypeName(OrviFieldType::section) &&
                                                              (!field->data.value || field->data.value->isEmpty())) {
        field->data.value = value;
        return;
    }
    addExtra(fields, label, value, extraType);
}

QString noteValue(const QString& text) {
    nlohmann::json delta = nlohmann::json::array();
    // The note hi is stored as [{"insert":"hi\n"}], a Delta with one insert; such a document has
    // to end with a line break.
    delta.push_back({{"insert", (text + QLatin1Char('\n')).toStdString()}});
    return QString::fromStdString(delta.dump());
}

QString otpValue(const QString& otp, const QString& account) {
    if (OtpUri::isOtpUri(otp)) {
        return otp;
    }
    QString bare = otp;
    // Secrets are often written in groups, so "ABCD EFGH" is tried as "ABCDEFGH". If that fails,
    // the value returned still has its spaces.
    bare.remove(QLatin1Char(' '));
    auto uri = OtpUri::fromSecret(bare, account);
    // A secret that is not base32 is still the user's: kept as it came, in the same hidden field.
    return uri ? uri.value() : otp;
}

} // namespace

Result<HiveOrviItem> ItemMapping::toItem(const ImportedEntry& entry) {
    const QString category = categoryName(entry.category);
    auto fields = TemplateParser::parse(category);
    if (!fields) {
        return fields.failure();
    }
    std::vector<HiveOrviField> f = std::move(fields).value();
    // These go first, so a username given here keeps the template field and entry.username lands
    // in an extra one.
    for (const auto& [identifier, value] : entry.known) {
        place(f, identifier, identifier, value, OrviFieldType::textField);
    }
    if (!entry.username.isEmpty()) {
        if (findField(f, u"username")) {
            place(f, u"username", QStringLiteral("Username"), entry.username, OrviFieldType::textField);
        } else {
            addExtra(f, QStringLiteral("Username"), entry.username, OrviFieldType::textField);
        }
    }
    if (!entry.password.isEmpty()) {
        if (HiveOrviField* field = findField(f, u"password"); field && field->data.value->isEmpty()) {
            field->data.value = entry.password;
        } else {
            addExtra(f, QStringLiteral("Password"), entry.password, OrviFieldType::password);
        }
    }
    // With one empty URL field in the template and three URLs, the first fills it and the other
    // two become Website fields.
    for (const QString& url : entry.urls) {
        if (HiveOrviField* field = firstOfType(f, OrviFieldType::url)) {
            field->data.value = url;
        } else {
            addExtra(f, QStringLiteral("Website"), url, OrviFieldType::url);
        }
    }
    if (!entry.otp.isEmpty()) {
        const QString uri = otpValue(entry.otp, entry.username.isEmpty() ? entry.title : entry.username);
        if (HiveOrviField* field = findField(f, u"one_time_password")) {
            field->data.value = uri;
        } else {
            addExtra(f, QStringLiteral("One-time code"), uri, OrviFieldType::password);
        }
    }
    for (const ImportedValue& extra : entry.extras) {
        if (extra.value.isEmpty()) {
            continue;
        }
        // hidden is tested before url, so a concealed web address goes to a password field.
        addExtra(f, extra.name.isEmpty() ? QStringLiteral("Field") : extra.name, extra.value,
                 extra.hidden ? OrviFieldType::password
                 : extra.url  ? OrviFieldType::url
                              : OrviFieldType::textField);
    }
    if (!entry.notes.isEmpty()) {
        if (HiveOrviField* field = findField(f, u"note")) {
            field->data.value =
                field->type == fieldTypeName(OrviFieldType::richText) ? noteValue(entry.notes) : entry.notes;
        } else {
            addExtra(f, QStringLiteral("Notes"), entry.notes, OrviFieldType::textArea);
        }
    }
    HiveOrviItem item = HiveOrviItem::create(category, entry.title, std::move(f));
    item.favorite = entry.favorite;
    item.tags = entry.tags;
    item.tags.removeDuplicates();
    // Times the source lacks keep what create set, except that an entry with only a creation time
    // gets it as its update time too.
    if (entry.created.isValid()) {
        item.metadata.createdTime = entry.created.toUTC();
    }
    if (entry.updated.isValid()) {
        item.metadata.updatedTime = entry.updated.toUTC();
    } else if (entry.created.isValid()) {
        item.metadata.updatedTime = item.metadata.createdTime;
    }
    return item;
}

// Looks by identifier, so a username that toItem put in an extra field, named imported_ and a
// number, counts as empty.
QString ItemMapping::usernameOf(const HiveOrviItem& item) {
    for (const HiveOrviField& field : item.fields) {
        if (field.identifier == u"username" && field.data.value) {
            return *field.data.value;
        }
    }
    return {};
}

// Looks by type, so a Website extra counts too. Only the first non-empty URL is used: items that
// differ just in a second URL have the same identity in ItemImport.
QString ItemMapping::urlOf(const HiveOrviItem& item) {
    const QString url = fieldTypeName(OrviFieldType::url);
    for (const HiveOrviField& field : item.fields) {
        if (field.type == url && field.data.value && !field.data.value->isEmpty()) {
            return *field.data.value;
        }
    }
    return {};
}
