/*
 * Turns a stored field into the control object for its type. parse resolves the type name, refuses
 * fields that lack the data their control depends on, and then builds a special control, a plain
 * FormField or, through textControl, a text control set up with filters, a validator and a moment
 * of validation.
 */
#include "FieldParser.h"

#include "FormFieldAddress.h"
#include "FormFieldChoices.h"
#include "FormFieldDate.h"
#include "FormFieldRichText.h"
#include "FormFieldText.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"

namespace {

using Filter = InputFormatters::Filter;
using Validator = FormValidators::Validator;
using Validation = FormFieldText::Validation;

constexpr Filter kRestrictSpaces = &InputFormatters::inputFormatterRestrictSpaces;
constexpr Filter kNumericOnly = &InputFormatters::inputFormatterNumericOnly;

// Types with rules of their own pass them here; the remaining text types take the defaults of
// FormFieldText. A pin and a number are set up alike and differ only in the type, which selects
// another QML control.
FormField* textControl(OrviFieldType type, HiveOrviField* field, QObject* parent) {
    switch (type) {
    case OrviFieldType::mnemonicSeed:
        return new FormFieldText(type, field, parent, {&InputFormatters::inputFormatterNoLineBreaks},
                                 Validator::seedPhrase, Validation::asTyped);
    case OrviFieldType::phone:
        return new FormFieldText(type, field, parent, {kRestrictSpaces}, Validator::phone, Validation::onSave);
    case OrviFieldType::email:
        return new FormFieldText(type, field, parent, {kRestrictSpaces}, Validator::email, Validation::asTyped);
    case OrviFieldType::url:
        return new FormFieldText(type, field, parent, {}, Validator::url, Validation::asTyped);
    case OrviFieldType::pin:
    case OrviFieldType::number:
        return new FormFieldText(type, field, parent, {kRestrictSpaces, kNumericOnly}, Validator::numeric,
                                 Validation::onSave);
    case OrviFieldType::passport:
        return new FormFieldText(type, field, parent, {}, Validator::passport, Validation::asTyped);
    default: // textField, textArea, password
        return new FormFieldText(type, field, parent);
    }
}

// Without a ConfigService the list is empty rather than an error. The address control still opens
// and keeps its stored country, although the drop-down has no entry to show for it.
std::vector<HiveOrviFieldChoices> countries() {
    const ConfigService* config = ServiceRegistry::global().find<ConfigService>();
    return config ? config->countries() : std::vector<HiveOrviFieldChoices>{};
}

} // namespace

Result<FormField*> FieldParser::parse(HiveOrviField* field, QObject* parent) {
    const auto type = fieldTypeFromName(field->type);
    // tags is a known type name but has no control, so it is refused together with names that do
    // not resolve.
    if (!type || *type == OrviFieldType::tags) {
        return Result<FormField*>::fail(QStringLiteral("Unknown field type"));
    }
    switch (*type) {
    case OrviFieldType::section:
        if (!field->data.value) {
            return Result<FormField*>::fail(QStringLiteral("A section field needs a value"));
        }
        return new FormField(*type, field, parent);
    case OrviFieldType::choices:
        return new FormFieldChoices(field, parent);
    case OrviFieldType::richText:
        return new FormFieldRichText(field, parent);
    case OrviFieldType::address:
        // FormFieldAddress reads its parts from extra while it is being constructed, without
        // checking, so this test must come first.
        if (!field->data.extra || !field->data.extra->is_object()) {
            return Result<FormField*>::fail(QStringLiteral("An address field needs an extra object"));
        }
        return new FormFieldAddress(field, countries(), parent);
    case OrviFieldType::date:
        return new FormFieldDate(field, parent);
    case OrviFieldType::time:
    case OrviFieldType::datetime:
    case OrviFieldType::coordinates:
    case OrviFieldType::divider:
    case OrviFieldType::spacer:
        // These controls get no field, so their identifier, label, hint and stored value are empty
        // even when the record holds some.
        return new FormField(*type, nullptr, parent);
    default:
        return textControl(*type, field, parent);
    }
}
