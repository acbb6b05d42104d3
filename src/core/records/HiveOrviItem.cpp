/*
 * Builds vault items and derives what is shown of them: a subtitle, a significant entry, formatted
 * times and the days left in the trash. For the first two, the item's category name is resolved to
 * an enum value, that value picks a row of field identifiers, and the identifier is looked up
 * among the item's own fields. Each of these steps can fail, and the failure is passed to the
 * caller as a Result. The JSON form and the content comparison walk the item's members directly.
 */
#include "HiveOrviItem.h"

#include "DeltaDocument.h"
#include "common/Console.h"
#include "common/JsonFields.h"

#include <QLocale>
#include <QUuid>

namespace {

// Field identifiers for one category: the field shown as the subtitle and the one shown as the
// significant entry. They have to match the identifiers stored in the item's fields exactly.
struct CategoryFields {
    const char* subTitle;
    const char* significant;
};

// Indexed by OrviItemCategory; `none` has no fields.
constexpr std::array<CategoryFields, kCategoryCount - 1> kCategoryFields = {{
    {"address", "address"},              // cryptoWallet
    {"website", "website"},              // login
    {"website", "website"},              // password
    {"first_name", "first_name"},        // identity
    {"note", "note"},                    // note
    {"holder_name", "note"},             // cashCard
    {"account_name", "note"},            // bankAccount
    {"healthcare_professional", "note"}, // medicalRecord
    {"full_name", "full_name"},          // passport
    {"url", "url"},                      // server
    {"publisher", "publisher"},          // softwareLicense
    {"host_name", "note"},               // apiCredential
    {"database", "note"},                // database
    {"full_name", "note"},               // driversLicense
    {"username", "username"},            // email
    {"website", "group"},                // membership
    {"approved_wildlife", "note"},       // outdoorLicense
    {"company_name", "note"},            // rewardsProgram
    {"name", "name"},                    // socialSecurity
    {"base_station_name", "note"},       // wirelessRouter
    {"note", "note"},                    // encryption
}};

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
// Counted from the item's last update, as no separate time of trashing is kept.
constexpr qint64 kTrashRetentionDays = 10;

const QString kFailedToDecode = QStringLiteral("failed to decode");

const Console& console() {
    static const Console instance(QStringLiteral("HiveOrviItem"));
    return instance;
}

// "first_name" gives "First Name".
QString labelOf(const QString& identifier) {
    // Only the first letter of a word stays upper case, so "URL" would give "Url". Double
    // underscores yield an empty word, which the check in the loop passes over and the join keeps
    // as an extra space.
    QStringList words = QString(identifier).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString& word : words) {
        if (!word.isEmpty()) {
            word = word.left(1).toUpper() + word.mid(1).toLower();
        }
    }
    return words.join(QLatin1Char(' '));
}

QString formatted(const QDateTime& time) {
    // The locale is fixed so that month names and AM/PM do not follow the system language; only
    // the time zone does. 15:04 local time on 2 January 2025 gives "January 2, 2025 3:04 PM".
    static const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
    return kLocale.toString(time.toLocalTime(), QStringLiteral("MMMM d, yyyy h:mm AP"));
}

} // namespace

// The category is stored without a check; if categoryFromName() does not resolve it, subTitle()
// and significant() fail later. The box key stays empty, as the item is not stored yet.
HiveOrviItem HiveOrviItem::create(const QString& category, const QString& title, std::vector<HiveOrviField> fields) {
    HiveOrviItem item;
    item.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.category = category;
    item.title = title;
    item.fields = std::move(fields);
    item.metadata = HiveMetadata::get();
    return item;
}

std::optional<OrviItemCategory> HiveOrviItem::categoryObject() const {
    return categoryFromName(category);
}

// The display value of the field `fieldIdentifier`: a secure note's rich text becomes its plain text.
static Result<QString> displayValue(const HiveOrviItem& item, const QString& fieldIdentifier) {
    // The first match wins if two fields share an identifier.
    const auto field = std::find_if(item.fields.begin(), item.fields.end(),
                                    [&](const HiveOrviField& f) { return f.identifier == fieldIdentifier; });
    if (field == item.fields.end()) {
        return Result<QString>::fail(QStringLiteral("Bad state: no field \"%1\"").arg(fieldIdentifier));
    }
    // A value of none is an error here, while an empty text is a valid value to show.
    if (!field->data.value) {
        return Result<QString>::fail(
            QStringLiteral("Null check operator used on a null value (field \"%1\")").arg(fieldIdentifier));
    }
    // This goes by the item's category, not by the field: a field called "note" in a login, for
    // instance, is returned as it stands.
    if (item.categoryObject() != OrviItemCategory::note) {
        return *field->data.value;
    }
    auto text = DeltaDocument::plainText(*field->data.value);
    if (!text) {
        console().error(QStringLiteral("error decoding rich text: ") + text.error());
        // Undecodable rich text is logged and replaced by a fixed text, so the caller gets a
        // success and can still show the item.
        return kFailedToDecode;
    }
    return text;
}

static Result<CategoryFields> categoryFields(const HiveOrviItem& item) {
    const auto category = item.categoryObject();
    // `none` has to be turned away here because the table has no row for it and the lookup below
    // does no bounds check.
    if (!category || *category == OrviItemCategory::none) {
        return Result<CategoryFields>::fail(QStringLiteral("no fields to show for category \"%1\"").arg(item.category));
    }
    // The enum's numeric value is the row number, so the rows must keep the order of
    // OrviItemCategory. Too few rows would still compile and leave null pointers at the end of the
    // table.
    return kCategoryFields[static_cast<size_t>(*category)];
}

Result<QString> HiveOrviItem::subTitle() const {
    const auto fields = categoryFields(*this);
    if (!fields) {
        return fields.failure();
    }
    return displayValue(*this, QLatin1String(fields.value().subTitle));
}

Result<std::pair<QString, QString>> HiveOrviItem::significant() const {
    const auto fields = categoryFields(*this);
    if (!fields) {
        return fields.failure();
    }
    const QString identifier = QLatin1String(fields.value().significant);
    auto value = displayValue(*this, identifier);
    if (!value) {
        return value.failure();
    }
    // The label comes from the identifier, not from the label stored in the field. A membership
    // item uses "group", so its entry is "Group" with that field's value.
    return std::pair(labelOf(identifier), std::move(value).value());
}

qint64 HiveOrviItem::daysLeftToDelete(const QDateTime& now) const {
    // Whole days since the epoch, truncated toward zero like the other installations count them.
    const qint64 updatedDays = metadata.updatedTime.toMSecsSinceEpoch() / kMsPerDay;
    const qint64 todayDays = now.toMSecsSinceEpoch() / kMsPerDay;
    // An item last updated on day 20000 has 20000 - 20003 + 10 = 7 days left on day 20003 and 0 on
    // day 20010. Days change at midnight UTC, so an update one minute before midnight counts as a
    // day old a minute later.
    return updatedDays - todayDays + kTrashRetentionDays;
}

QString HiveOrviItem::createdDateTimeFormatted() const {
    return formatted(metadata.createdTime);
}

QString HiveOrviItem::updatedDateTimeFormatted() const {
    return formatted(metadata.updatedTime);
}

// ordered_json keeps the order of insertion, and ItemJsonLine::append() writes the same keys in
// the same order by hand. A key added, renamed or moved here has to be changed there too.
nlohmann::ordered_json HiveOrviItem::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["identifier"] = JsonFields::toUtf8(identifier);
    json["category"] = JsonFields::toUtf8(category);
    json["icon_url"] = JsonFields::toUtf8(iconUrl);
    json["title"] = JsonFields::toUtf8(title);
    nlohmann::ordered_json fieldList = nlohmann::ordered_json::array();
    for (const HiveOrviField& field : fields) {
        fieldList.push_back(field.toJson());
    }
    json["fields"] = std::move(fieldList);
    json["favorite"] = favorite;
    json["protected"] = isProtected;
    json["trashed"] = trashed;
    nlohmann::ordered_json tagList = nlohmann::ordered_json::array();
    for (const QString& tag : tags) {
        tagList.push_back(JsonFields::toUtf8(tag));
    }
    json["tags"] = std::move(tagList);
    json["metadata"] = metadata.toJson();
    json["group"] = group;
    return json;
}

// Members are compared one by one, so a new member must be added here or items differing only in
// it count as equal. Metadata takes part: a copy with just a newer updatedTime is different
// content.
bool HiveOrviItem::sameContent(const HiveOrviItem& other) const {
    return identifier == other.identifier && category == other.category && title == other.title &&
           iconUrl == other.iconUrl && fields == other.fields && favorite == other.favorite &&
           isProtected == other.isProtected && trashed == other.trashed && tags == other.tags &&
           metadata == other.metadata && group == other.group;
}
