#pragma once

#include <QString>

#include <array>
#include <optional>

// Item categories, stored by name. `none` is never stored; it means "no category filter".
enum class OrviItemCategory {
    cryptoWallet,
    login,
    password,
    identity,
    note,
    cashCard,
    bankAccount,
    medicalRecord,
    passport,
    server,
    softwareLicense,
    apiCredential,
    database,
    driversLicense,
    email,
    membership,
    outdoorLicense,
    rewardsProgram,
    socialSecurity,
    wirelessRouter,
    encryption,
    none
};

// Field types, stored by name.
enum class OrviFieldType {
    section,
    mnemonicSeed,
    textField,
    textArea,
    richText,
    address,
    date,
    time,
    datetime,
    phone,
    email,
    url,
    password,
    pin,
    choices,
    coordinates,
    divider,
    spacer,
    tags,
    number,
    passport
};

// The vault browser's sort choices (never stored).
enum class OrviItemSortOrder {
    titleAscending,
    titleDescending,
    categoryAscending,
    categoryDescending,
    dateModifiedAscending,
    dateModifiedDescending,
    dateCreatedAscending,
    dateCreatedDescending,
    favoriteAscending,
    favoriteDescending,
    protectedAscending,
    protectedDescending
};

inline constexpr int kCategoryCount = 22;
inline constexpr int kFieldTypeCount = 21;
inline constexpr int kSortOrderCount = 12;

// Value names exactly as stored, in declaration order.
QString categoryName(OrviItemCategory category);
std::optional<OrviItemCategory> categoryFromName(const QString& name);
QString fieldTypeName(OrviFieldType type);
std::optional<OrviFieldType> fieldTypeFromName(const QString& name);
QString sortOrderName(OrviItemSortOrder order);
std::optional<OrviItemSortOrder> sortOrderFromName(const QString& name);
