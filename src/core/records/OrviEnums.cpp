/*
 * Translates three enums to and from their text names. Each table holds one name per enumerator in
 * declaration order, so a value's number is its index: the name functions index the table, and the
 * reverse ones search it through one shared template. The tables are constant, so calls share no
 * changing state and may come in any order.
 */
#include "OrviEnums.h"

namespace {

// Must follow the order of OrviItemCategory: inserting a category in only one of the two shifts
// every later name. A surplus name fails to compile, but a shortfall compiles and leaves null
// pointers at the end.
constexpr std::array<const char*, kCategoryCount> kCategoryNames = {"cryptoWallet",
                                                                    "login",
                                                                    "password",
                                                                    "identity",
                                                                    "note",
                                                                    "cashCard",
                                                                    "bankAccount",
                                                                    "medicalRecord",
                                                                    "passport",
                                                                    "server",
                                                                    "softwareLicense",
                                                                    "apiCredential",
                                                                    "database",
                                                                    "driversLicense",
                                                                    "email",
                                                                    "membership",
                                                                    "outdoorLicense",
                                                                    "rewardsProgram",
                                                                    "socialSecurity",
                                                                    "wirelessRouter",
                                                                    "encryption",
                                                                    "none"};

// Some names also occur among the categories at other positions: "password" is 12 here but 2
// there, so a name has meaning only with its own table.
constexpr std::array<const char*, kFieldTypeCount> kFieldTypeNames = {
    "section", "mnemonicSeed", "textField", "textArea", "richText", "address",  "date",
    "time",    "datetime",     "phone",     "email",    "url",      "password", "pin",
    "choices", "coordinates",  "divider",   "spacer",   "tags",     "number",   "passport"};

constexpr std::array<const char*, kSortOrderCount> kSortOrderNames = {
    "titleAscending",        "titleDescending",        "categoryAscending",    "categoryDescending",
    "dateModifiedAscending", "dateModifiedDescending", "dateCreatedAscending", "dateCreatedDescending",
    "favoriteAscending",     "favoriteDescending",     "protectedAscending",   "protectedDescending"};

// Enum appears only in the return type, so callers must spell it out; N is deduced from the table.
template <typename Enum, size_t N>
std::optional<Enum> fromName(const std::array<const char*, N>& names, const QString& name) {
    for (size_t i = 0; i < N; ++i) {
        // The match is exact and case-sensitive: "login" gives index 1, "Login" gives no value.
        if (name == QLatin1String(names[i])) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

} // namespace

QString categoryName(OrviItemCategory category) {
    // at() throws std::out_of_range for a number cast from outside the enum, rather than reading
    // past the table.
    return QLatin1String(kCategoryNames.at(static_cast<size_t>(category)));
}

std::optional<OrviItemCategory> categoryFromName(const QString& name) {
    // "none" is a name like the others and gives OrviItemCategory::none; an unknown name gives an
    // empty optional, so callers can tell the two apart.
    return fromName<OrviItemCategory>(kCategoryNames, name);
}

QString fieldTypeName(OrviFieldType type) {
    return QLatin1String(kFieldTypeNames.at(static_cast<size_t>(type)));
}

std::optional<OrviFieldType> fieldTypeFromName(const QString& name) {
    return fromName<OrviFieldType>(kFieldTypeNames, name);
}

QString sortOrderName(OrviItemSortOrder order) {
    return QLatin1String(kSortOrderNames.at(static_cast<size_t>(order)));
}

std::optional<OrviItemSortOrder> sortOrderFromName(const QString& name) {
    return fromName<OrviItemSortOrder>(kSortOrderNames, name);
}
