/*
 * Supplies a QML form with what it shows for one record field: the control file to load, the texts
 * around it and the validation message. The texts are read through the field pointer on request,
 * with empty text standing in for a null field or an absent optional. component() chooses the file
 * through controlName(), apart from one-time codes. The message is the only state changed after
 * construction.
 */
#include "FormField.h"

#include "otp/OtpUri.h"

FormField::FormField(OrviFieldType type, HiveOrviField* field, QObject* parent)
    : QObject(parent), m_type(type), m_field(field) {}

QUrl FormField::component() const {
    // A one-time-code secret is a password field holding an otpauth:// URI: shown as its live code, never masked.
    const bool oneTimeCode =
        m_type == OrviFieldType::password && m_field && m_field->data.value && OtpUri::isOtpUri(*m_field->data.value);
    return QUrl(QStringLiteral("qrc:/Orvi/features/item/fields/%1.qml")
                    .arg(oneTimeCode ? QStringLiteral("OtpFormField") : controlName(m_type)));
}

QString FormField::identifier() const {
    return m_field ? m_field->identifier : QString();
}

QString FormField::inputName() const {
    return m_field ? QStringLiteral("field_") + m_field->identifier : QString();
}

QString FormField::label() const {
    return m_field ? m_field->data.label.value_or(QString()) : QString();
}

QString FormField::hint() const {
    return m_field ? m_field->data.hint.value_or(QString()) : QString();
}

QString FormField::storedValue() const {
    return m_field ? m_field->data.value.value_or(QString()) : QString();
}

void FormField::setError(const QString& error) {
    // Validating again with the same outcome emits nothing, so bindings are not re-evaluated.
    if (error == m_error) {
        return;
    }
    // Assigned before the signal, so that directly connected slots reading error() get the new
    // text.
    m_error = error;
    emit errorChanged();
}

// The names follow no single pattern (textField gives TextFieldForm, pin gives PINFormField), so
// they are listed instead of derived.
QString FormField::controlName(OrviFieldType type) {
    switch (type) {
    case OrviFieldType::section:
        return QStringLiteral("SectionFormField");
    case OrviFieldType::mnemonicSeed:
        return QStringLiteral("MnemonicFormField");
    case OrviFieldType::textField:
        return QStringLiteral("TextFieldForm");
    case OrviFieldType::textArea:
        return QStringLiteral("TextAreaFormField");
    case OrviFieldType::richText:
        return QStringLiteral("RichTextFormField");
    case OrviFieldType::address:
        return QStringLiteral("AddressFormField");
    case OrviFieldType::date:
        return QStringLiteral("DateFormField");
    case OrviFieldType::time:
        return QStringLiteral("TimeFormField");
    case OrviFieldType::datetime:
        return QStringLiteral("DateTimeFormField");
    case OrviFieldType::phone:
        return QStringLiteral("PhoneFormField");
    case OrviFieldType::email:
        return QStringLiteral("EmailFormField");
    case OrviFieldType::url:
        return QStringLiteral("URLFormField");
    case OrviFieldType::password:
        return QStringLiteral("PasswordFormField");
    case OrviFieldType::pin:
        return QStringLiteral("PINFormField");
    case OrviFieldType::choices:
        return QStringLiteral("ChoicesFormField");
    case OrviFieldType::coordinates:
        return QStringLiteral("CoordinatesFormField");
    case OrviFieldType::divider:
        return QStringLiteral("DividerFormField");
    case OrviFieldType::spacer:
        return QStringLiteral("SpacerFormField");
    case OrviFieldType::number:
        return QStringLiteral("NumberFormField");
    case OrviFieldType::passport:
        return QStringLiteral("PassportFormField");
    // Listed without a default label, which lets compilers warn about an enumerator lacking a
    // case.
    case OrviFieldType::tags:
        break;
    }
    return {};
}
