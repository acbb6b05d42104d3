/*
 * Turns one line of JSON into a vault item, or into a message saying what is wrong with it. parse
 * checks the required keys, then the kinds of the optional ones, then each field, and builds the
 * item only when all of that has passed. The order matters, since the reads at the end convert
 * values without checking them again. The first problem found ends the work, so a caller gets a
 * whole item or none.
 */
#include "ItemJson.h"

#include "records/OrviEnums.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

Result<void> fail(const QString& message) {
    return Result<void>::fail(message);
}

// Reads an optional key of the item JSON, checking its kind.
template <typename Check>
Result<void> checkKey(const nlohmann::ordered_json& json, const char* key, Check isKind, const char* kind) {
    // An absent key passes, but a present null does not, as it is none of the kinds asked for.
    // contains must come first: reading a missing key of a const object with [] is undefined.
    if (json.contains(key) && !isKind(json[key])) {
        return fail(
            QStringLiteral("item JSON: \"%1\" must be %2.").arg(QString::fromLatin1(key), QString::fromLatin1(kind)));
    }
    return Result<void>::success();
}

// "field 2 ("Password")": the field's place in the line, counted from 1, and its label or else its identifier.
QString fieldName(const nlohmann::ordered_json& json, size_t number) {
    const auto textOf = [](const nlohmann::ordered_json& object, const char* key) {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    QString name;
    // A field may be refused for not being an object, and must still be named: 7 as the first
    // entry gives just "field 1". An empty label counts as missing and falls back to the
    // identifier.
    if (json.is_object()) {
        const auto data = json.find("data");
        name = data != json.end() && data->is_object() ? textOf(*data, "label") : QString();
        if (name.isEmpty()) {
            name = textOf(json, "identifier");
        }
    }
    const QString place = QStringLiteral("field %1").arg(number);
    return name.isEmpty() ? place : place + QStringLiteral(" (\"%1\")").arg(name);
}

// A field the application can show: its form has no control for a type it does not know, nor for "tags" (an
// item's tags are its "tags" list), so such an item could never be opened there.
Result<HiveOrviField> fieldFromJson(const nlohmann::ordered_json& json, size_t number) {
    auto field = HiveOrviField::fromJson(json);
    if (!field) {
        // Both texts go into one arg call, so a label that itself contains "%2" is shown as typed
        // and not replaced by the error.
        return Result<HiveOrviField>::fail(
            QStringLiteral("item JSON: %1: %2.").arg(fieldName(json, number), field.error()));
    }
    const auto type = fieldTypeFromName(field.value().type);
    if (!type || *type == OrviFieldType::tags) {
        return Result<HiveOrviField>::fail(QStringLiteral("item JSON: %1: unknown field type \"%2\".")
                                               .arg(fieldName(json, number), field.value().type));
    }
    return field;
}

} // namespace

Result<HiveOrviItem> ItemJson::parse(const QString& line) {
    // With exceptions turned off, malformed text yields a discarded value instead of a throw.
    // Valid JSON of another shape, such as [] or 5, is refused by the same test.
    const auto json = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: the line is not a JSON object."));
    }
    if (!json.contains("category") || !json["category"].is_string()) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: \"category\" (a text) is required."));
    }
    const QString category = QString::fromStdString(json["category"].get<std::string>());
    const auto known = categoryFromName(category);
    // "none" is refused even if it is a known category name. An empty title or an empty list of
    // fields, by contrast, passes the checks below.
    if (!known || *known == OrviItemCategory::none) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: unknown category \"%1\".").arg(category));
    }
    if (!json.contains("title") || !json["title"].is_string()) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: \"title\" (a text) is required."));
    }
    if (!json.contains("fields") || !json["fields"].is_array()) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: \"fields\" (a list of fields) is required."));
    }
    const auto isBool = [](const auto& v) { return v.is_boolean(); };
    const auto isText = [](const auto& v) { return v.is_string(); };
    // Accepts 0 and 2 but not -1, 2.0 or "2"; the integer test comes first because get would throw
    // on a text.
    const auto isGroup = [](const auto& v) { return v.is_number_integer() && v.template get<int64_t>() >= 0; };
    const auto isTextList = [](const auto& v) {
        return v.is_array() && std::all_of(v.begin(), v.end(), [](const auto& e) { return e.is_string(); });
    };
    // All six checks are evaluated before the loop starts, and the first failure in this order is
    // reported: with "favorite" and "tags" both wrong, the message names "favorite".
    for (auto check :
         {checkKey(json, "favorite", isBool, "true or false"), checkKey(json, "protected", isBool, "true or false"),
          checkKey(json, "trashed", isBool, "true or false"), checkKey(json, "icon_url", isText, "a text"),
          checkKey(json, "group", isGroup, "a whole number from 0"),
          checkKey(json, "tags", isTextList, "a list of texts")}) {
        if (!check) {
            return check.failure();
        }
    }
    std::vector<HiveOrviField> fields;
    size_t number = 0;
    for (const auto& fieldJson : json["fields"]) {
        // The number is raised before use, so messages count from 1. One bad field rejects the
        // whole item; none is skipped.
        auto field = fieldFromJson(fieldJson, ++number);
        if (!field) {
            return field.failure();
        }
        fields.push_back(std::move(field).value());
    }
    HiveOrviItem item =
        HiveOrviItem::create(category, QString::fromStdString(json["title"].get<std::string>()), std::move(fields));
    // value falls back to its default only for an absent key and throws on a wrong kind, which is
    // why the checks above must precede these lines. Without the keys the item is no favorite,
    // unprotected, not trashed and in group 0.
    item.favorite = json.value("favorite", false);
    item.isProtected = json.value("protected", false);
    item.trashed = json.value("trashed", false);
    item.iconUrl = QString::fromStdString(json.value("icon_url", std::string()));
    item.group = json.value("group", 0);
    for (const auto& tag : json.value("tags", nlohmann::ordered_json::array())) {
        item.tags.append(QString::fromStdString(tag.get<std::string>()));
    }
    return item;
}
