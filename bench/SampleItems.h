#pragma once

// The item shapes the benchmarks write and time, shared so their figures describe the same items.
#include "records/HiveOrviItem.h"

#include <QDateTime>

namespace SampleItems {

inline const QDateTime kMorning = QDateTime(QDate(2025, 1, 2), QTime(9, 0), Qt::UTC);

// A login of about 800 bytes in the box (about 1,200 as `list` prints it): user name, password, site and a note.
inline HiveOrviItem loginItem(int i) {
    const QString number = QString::number(i);
    const std::pair<const char*, QString> values[] = {
        {"username", QStringLiteral("user%1@example.com").arg(number)},
        {"password", QStringLiteral("Xk9#pQ2$vL7!wR4@%1").arg(number)},
        {"website", QStringLiteral("https://service-%1.example.org/login").arg(number)},
        {"note", QStringLiteral("Recovery codes are in the safe; opened for project %1, shared with nobody, renewed "
                                "every spring with a new card.")
                     .arg(number)},
    };
    std::vector<HiveOrviField> fields;
    for (const auto& [identifier, value] : values) {
        HiveOrviField field;
        field.identifier = QString::fromLatin1(identifier);
        field.type =
            field.identifier == QLatin1String("note") ? QStringLiteral("textArea") : QStringLiteral("textField");
        field.data.label = field.identifier.at(0).toUpper() + field.identifier.mid(1);
        field.data.value = value;
        fields.push_back(std::move(field));
    }
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Service account %1").arg(number),
                                             std::move(fields));
    item.metadata.createdTime = kMorning;
    item.metadata.updatedTime = kMorning.addSecs(i);
    return item;
}

// A wide login of about 1.6 KB in the box: ten fields, each with a hint, and two tags.
inline HiveOrviItem wideItem(int i) {
    std::vector<HiveOrviField> fields;
    const char* ids[] = {"section", "username", "password", "website", "email", "phone", "note", "pin", "url", "extra"};
    for (const char* id : ids) {
        HiveOrviField field;
        field.identifier = QString::fromLatin1(id);
        field.type = QStringLiteral("textField");
        field.data.label = QString::fromLatin1(id).toUpper();
        field.data.hint = QStringLiteral("Enter the %1").arg(QString::fromLatin1(id));
        field.data.value =
            QStringLiteral("value of %1 for item %2 with some more text").arg(QString::fromLatin1(id)).arg(i);
        fields.push_back(field);
    }
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Item %1").arg(i), fields);
    item.tags = {QStringLiteral("work"), QStringLiteral("shared")};
    return item;
}

} // namespace SampleItems
