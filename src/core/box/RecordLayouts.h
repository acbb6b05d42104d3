#pragma once

#include "TypeRegistry.h"
#include "records/HiveOrviItem.h"

#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

// The vault records as the value encoding lays them down, one table per record. A record is its tag
// (RecordBase + type id), its field count (1 byte), then each field of the table in order: its number (1 byte)
// and its tagged value. The writer, the reader, the field counts and the type registry's names all come from
// these tables.
//
// A member's C++ type decides its encoding (tags in ValueFormat.h):
//   QString                      String
//   OptionalText                 String, or Null for none
//   SharedRecord<record>         the record, nested; equal records read in a row share one copy
//   bool, int                    Bool; Int (as a double)
//   QDateTime                    DateTime; read also from DateTimeLocal
//   QStringList                  StringList, its texts read as shared copies; read also from a List of Strings
//   a record                     the record, nested
//   std::vector<record>          a List of the records; in a std::optional, Null for none
//   OptionalJson                 a Map of JSON values, or Null for none
// A reader fails on a field of the wrong kind and on a missing one, unless its member is optional. It
// passes over field numbers it does not know.
namespace RecordLayouts {

// Texts that repeat across items (names, types, labels) are read as shared copies (SharedTexts.h); never the
// values a user types.
enum class Text { plain, shared };

template <typename Record, typename Member> struct Field {
    using Type = Member;

    uint8_t number;
    const char* name; // as errors name it: "HiveOrviItem.<name>"
    Member Record::*member;
    Text text = Text::plain;
};
// Spelled out for compilers without deduction for aggregates (clang before 17), which the fuzz build uses.
template <typename Record, typename Member> Field(int, const char*, Member Record::*) -> Field<Record, Member>;
template <typename Record, typename Member> Field(int, const char*, Member Record::*, Text) -> Field<Record, Member>;

// Specialized below for each record: its type id, its name, its fields and, where a read must not start from
// the default value, blank().
template <typename T> struct Layout;

template <typename T>
concept IsRecord = requires {
    Layout<T>::kFields;
};

template <> struct Layout<HiveOrviItem> {
    static constexpr int kTypeId = TypeRegistry::kItem;
    static constexpr const char* kName = "HiveOrviItem";
    static constexpr auto kFields = std::tuple{
        Field{0, "identifier", &HiveOrviItem::identifier},
        Field{1, "category", &HiveOrviItem::category, Text::shared},
        Field{2, "title", &HiveOrviItem::title},
        Field{3, "iconUrl", &HiveOrviItem::iconUrl},
        Field{4, "fields", &HiveOrviItem::fields},
        Field{5, "favorite", &HiveOrviItem::favorite},
        Field{6, "protected", &HiveOrviItem::isProtected},
        Field{7, "trashed", &HiveOrviItem::trashed},
        Field{8, "tags", &HiveOrviItem::tags},
        Field{9, "metadata", &HiveOrviItem::metadata},
        Field{10, "group", &HiveOrviItem::group},
    };
};

template <> struct Layout<HiveOrviFieldData> {
    static constexpr int kTypeId = TypeRegistry::kFieldData;
    static constexpr const char* kName = "HiveOrviFieldData";
    static constexpr auto kFields = std::tuple{
        Field{0, "label", &HiveOrviFieldData::label, Text::shared},
        Field{1, "hint", &HiveOrviFieldData::hint, Text::shared},
        Field{2, "value", &HiveOrviFieldData::value},
        Field{3, "choices", &HiveOrviFieldData::choices},
        Field{4, "extra", &HiveOrviFieldData::extra},
    };
    // A missing member reads as none, not as the defaults a new field gets.
    static HiveOrviFieldData blank() {
        return {std::nullopt, std::nullopt, std::nullopt, std::nullopt, OptionalJson()};
    }
};

template <> struct Layout<HiveOrviField> {
    static constexpr int kTypeId = TypeRegistry::kField;
    static constexpr const char* kName = "HiveOrviField";
    static constexpr auto kFields = std::tuple{
        Field{0, "identifier", &HiveOrviField::identifier, Text::shared},
        Field{1, "type", &HiveOrviField::type, Text::shared},
        Field{2, "reserved", &HiveOrviField::reserved},
        Field{3, "required", &HiveOrviField::required},
        Field{4, "data", &HiveOrviField::data},
    };
    // Every member given, so the default data (an empty extra object) costs no allocation per field.
    static HiveOrviField blank() { return {QString(), QString(), true, false, Layout<HiveOrviFieldData>::blank()}; }
};

template <> struct Layout<HiveOrviFieldChoices> {
    static constexpr int kTypeId = TypeRegistry::kChoice;
    static constexpr const char* kName = "HiveOrviFieldChoices";
    static constexpr auto kFields = std::tuple{
        Field{0, "name", &HiveOrviFieldChoices::name, Text::shared},
        Field{1, "value", &HiveOrviFieldChoices::value, Text::shared},
    };
};

template <> struct Layout<HiveMetadata> {
    static constexpr int kTypeId = TypeRegistry::kMetadata;
    static constexpr const char* kName = "HiveMetadata";
    static constexpr auto kFields = std::tuple{
        Field{0, "device", &HiveMetadata::device},
        Field{1, "app", &HiveMetadata::app},
        Field{2, "createdTime", &HiveMetadata::createdTime},
        Field{3, "updatedTime", &HiveMetadata::updatedTime},
    };
};

template <> struct Layout<HiveMetadataApp> {
    static constexpr int kTypeId = TypeRegistry::kMetadataApp;
    static constexpr const char* kName = "HiveMetadataApp";
    static constexpr auto kFields = std::tuple{
        Field{0, "appName", &HiveMetadataApp::appName, Text::shared},
        Field{1, "packageName", &HiveMetadataApp::packageName, Text::shared},
        Field{2, "version", &HiveMetadataApp::version, Text::shared},
        Field{3, "buildNumber", &HiveMetadataApp::buildNumber, Text::shared},
    };
};

template <> struct Layout<HiveMetadataDevice> {
    static constexpr int kTypeId = TypeRegistry::kMetadataDevice;
    static constexpr const char* kName = "HiveMetadataDevice";
    static constexpr auto kFields = std::tuple{
        Field{0, "id", &HiveMetadataDevice::id, Text::shared},
        Field{1, "model", &HiveMetadataDevice::model, Text::shared},
        Field{2, "unit", &HiveMetadataDevice::unit, Text::shared},
        Field{3, "platform", &HiveMetadataDevice::platform, Text::shared},
        Field{4, "osVersion", &HiveMetadataDevice::osVersion, Text::shared},
    };
};

// Every vault record, in the order the type registry registers them.
using VaultRecords = std::tuple<HiveOrviItem, HiveOrviField, HiveOrviFieldData, HiveOrviFieldChoices, HiveMetadata,
                                HiveMetadataApp, HiveMetadataDevice>;

// ---- derived from the tables --------------------------------------------------------------------------------

// The value a read of T starts from.
template <IsRecord T> T blank() {
    if constexpr (requires { Layout<T>::blank(); }) {
        return Layout<T>::blank();
    } else {
        return T{};
    }
}

template <IsRecord T> constexpr uint8_t fieldCount() {
    return static_cast<uint8_t>(std::tuple_size_v<decltype(Layout<T>::kFields)>);
}

// Inline, so the full specializations are one definition across files with any compiler: clang gives them external
// linkage and a definition in every file otherwise.
template <typename T> inline constexpr bool kIsOptional = false;
template <typename T> inline constexpr bool kIsOptional<std::optional<T>> = true;
template <> inline constexpr bool kIsOptional<OptionalText> = true;
template <> inline constexpr bool kIsOptional<OptionalJson> = true;

template <typename T> constexpr bool kIsShared = false;
template <IsRecord T> constexpr bool kIsShared<SharedRecord<T>> = true;

template <typename T> constexpr bool kIsRecordList = false;
template <IsRecord T> constexpr bool kIsRecordList<std::vector<T>> = true;

// How errors name the type of a member: the names of the installation that defined the format.
template <typename T> QString typeName() {
    if constexpr (std::is_same_v<T, OptionalText>) {
        return QStringLiteral("String?");
    } else if constexpr (std::is_same_v<T, OptionalJson>) {
        return QStringLiteral("Map<String, dynamic>?");
    } else if constexpr (kIsShared<T>) {
        return typeName<std::remove_cvref_t<decltype(*std::declval<T>())>>();
    } else if constexpr (kIsOptional<T>) {
        return typeName<typename T::value_type>() + QLatin1Char('?');
    } else if constexpr (IsRecord<T>) {
        return QLatin1String(Layout<T>::kName);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return QStringLiteral("List<String>");
    } else if constexpr (std::is_same_v<T, ItemFields>) {
        return QStringLiteral("List<HiveOrviField>");
    } else if constexpr (kIsRecordList<T>) {
        return QStringLiteral("List<%1>").arg(typeName<typename T::value_type>());
    } else if constexpr (std::is_same_v<T, QString>) {
        return QStringLiteral("String");
    } else if constexpr (std::is_same_v<T, bool>) {
        return QStringLiteral("bool");
    } else if constexpr (std::is_same_v<T, int>) {
        return QStringLiteral("int");
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return QStringLiteral("DateTime");
    } else {
        static_assert(std::is_same_v<T, nlohmann::ordered_json>, "a member type the value encoding does not know");
        return QStringLiteral("Map<String, dynamic>");
    }
}

template <typename Record, typename Member> constexpr bool isOptional(const Field<Record, Member>&) {
    return kIsOptional<Member>;
}

// One bit per field number, for the fields a record must hold.
template <IsRecord T> constexpr uint32_t requiredFields() {
    return std::apply([](const auto&... field) { return ((isOptional(field) ? 0u : 1u << field.number) | ... | 0u); },
                      Layout<T>::kFields);
}

// Calls visit(Layout<T>{}) for each vault record T, in the order of VaultRecords, until one returns false.
template <typename Visit> bool forEachRecord(Visit visit) {
    return [&]<typename... T>(std::type_identity<std::tuple<T...>>) {
        return (visit(Layout<T>{}) && ...);
    }(std::type_identity<VaultRecords>{});
}

// Field numbers are distinct, and few enough for a 32-bit mask of the fields seen.
template <IsRecord T> constexpr bool numbersHold() {
    uint32_t seen = 0;
    bool hold = true;
    std::apply(
        [&](const auto&... field) {
            ((hold = hold && field.number < 32 && !(seen & (1u << field.number)),
              seen |= field.number < 32 ? 1u << field.number : 0u),
             ...);
        },
        Layout<T>::kFields);
    return hold;
}
static_assert([]<typename... T>(std::type_identity<std::tuple<T...>>) {
    return (numbersHold<T>() && ...);
}(std::type_identity<VaultRecords>{}));

} // namespace RecordLayouts
