#pragma once

#include "BoxKey.h"
#include "HiveMetadata.h"
#include "HiveOrviField.h"
#include "ItemFields.h"
#include "OrviEnums.h"

#include <QStringList>

#include <map>

// One vault item: a category, a title, flags and its ordered fields.
struct HiveOrviItem {
    QString identifier; // UUID v4 text, never changes
    QString category;   // an OrviItemCategory name
    QString title;
    QString iconUrl;
    ItemFields fields;
    bool favorite = false;
    bool isProtected = false; // "protected" in every stored form
    bool trashed = false;
    QStringList tags;
    HiveMetadata metadata;
    int group = 0;

    // Box bookkeeping: the key the item is stored under in its box, if it is stored.
    std::optional<BoxKey> key;

    // A new item with a fresh UUID and fresh metadata.
    static HiveOrviItem create(const QString& category, const QString& title, std::vector<HiveOrviField> fields);

    std::optional<OrviItemCategory> categoryObject() const;
    // The value of the category's subtitle field (plain text of a secure note's rich text).
    Result<QString> subTitle() const;
    // One entry: the label of the category's significant field and its value.
    Result<std::pair<QString, QString>> significant() const;
    // Whole days until the purge of a trashed item; below 1 means due.
    qint64 daysLeftToDelete(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    QString createdDateTimeFormatted() const;
    QString updatedDateTimeFormatted() const;

    // Written for display only; there is no reader.
    nlohmann::ordered_json toJson() const;

    // Equal content; the box key is not part of an item's content.
    bool sameContent(const HiveOrviItem& other) const;
};
