/*
 * Walks the item's fields and the form's controls side by side and copies what was edited into the
 * fields. Each field's type name is resolved first, types without an editing control are passed
 * over, and readBack() does the copy for the rest. The walk stops at the first failure, when the
 * fields before it already hold their new values.
 */
#include "FormFieldUtils.h"

#include "FormFieldAddress.h"

namespace {

// A type that falls to the default keeps its stored data, and its slot in controls is not looked
// at. A new editable type has to be listed here, or its edits are not copied back.
bool isEdited(OrviFieldType type) {
    switch (type) {
    case OrviFieldType::choices:
    case OrviFieldType::textField:
    case OrviFieldType::textArea:
    case OrviFieldType::richText:
    case OrviFieldType::password:
    case OrviFieldType::url:
    case OrviFieldType::email:
    case OrviFieldType::date:
    case OrviFieldType::phone:
    case OrviFieldType::pin:
    case OrviFieldType::number:
    case OrviFieldType::passport:
    case OrviFieldType::address:
    case OrviFieldType::mnemonicSeed:
        return true;
    default:
        return false;
    }
}

Result<void> readBack(HiveOrviField& field, OrviFieldType type, const FormField* control) {
    if (!control || control->fieldType() != type) {
        return Result<void>::fail(QStringLiteral("type error: the control of field \"%1\" is not a %2 control")
                                      .arg(field.identifier, fieldTypeName(type)));
    }
    // An address is kept in parts, so it goes to extra and the field's value stays as it was.
    if (const auto* address = qobject_cast<const FormFieldAddress*>(control)) {
        field.data.extra = address->extra();
        return Result<void>::success();
    }
    // An invalid QVariant stores no value at all, while an empty text is stored as an empty
    // string.
    const QVariant value = control->value();
    field.data.value = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    return Result<void>::success();
}

} // namespace

Result<std::vector<HiveOrviField>> FormFieldUtils::obtainFields(HiveOrviItem& item, const QList<FormField*>& controls) {
    using Fields = Result<std::vector<HiveOrviField>>;
    // Guards the index controls[i] below; surplus controls are accepted.
    if (qsizetype(item.fields.size()) > controls.size()) {
        return Fields::fail(
            QStringLiteral("type error: %1 fields but %2 controls").arg(item.fields.size()).arg(controls.size()));
    }
    for (size_t i = 0; i < item.fields.size(); ++i) {
        HiveOrviField& field = item.fields[i];
        const auto type = fieldTypeFromName(field.type);
        if (!type) {
            return Fields::fail(QStringLiteral("Unknown field type: ") + field.type);
        }
        if (!isEdited(*type)) {
            continue;
        }
        const auto read = readBack(field, *type, controls[qsizetype(i)]);
        if (!read) {
            return read.failure();
        }
    }
    return item.fields.list();
}
