#include "FormFieldText.h"

#include "otp/OtpUri.h"

FormFieldText::FormFieldText(OrviFieldType type, HiveOrviField* field, QObject* parent,
                             std::vector<InputFormatters::Filter> filters, FormValidators::Validator validator,
                             Validation validation)
    : FormField(type, field, parent), m_filters(std::move(filters)), m_validator(validator), m_validation(validation),
      m_text(storedValue()) {}

void FormFieldText::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    emit textChanged();
}

QString FormFieldText::filtered(const QString& text) const {
    QString result = text;
    // The filters run in the given order, each on the result of the one before.
    for (const auto filter : m_filters) {
        result = filter(result);
    }
    return result;
}

QString FormFieldText::edit(const QString& typed) {
    // Must come before validate(), which checks m_text and not the typed text.
    setText(filtered(typed));
    if (m_validation == Validation::asTyped) {
        validate();
    } else {
        // A message from the last save attempt no longer describes the edited text.
        setError({});
    }
    return m_text;
}

bool FormFieldText::validate() {
    QString problem = FormValidators::check(m_validator, m_text);
    // A password that is meant as a one-time-code secret and cannot make codes is refused: stored, it would show
    // nothing but its error wherever codes are listed.
    if (problem.isEmpty() && fieldType() == OrviFieldType::password && OtpUri::isOtpUri(m_text)) {
        if (auto otp = OtpUri::parse(m_text); !otp) {
            problem = otp.error();
            problem[0] = problem[0].toUpper();
        }
    }
    setError(problem);
    return error().isEmpty();
}
