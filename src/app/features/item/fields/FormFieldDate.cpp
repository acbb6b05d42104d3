/*
 * Edits a date as text: the stored day-first value is parsed once, shown in kPattern, and then
 * changed by typing or through the picker.
 */
#include "FormFieldDate.h"

namespace {

QDate parseDayFirst(const std::optional<QString>& stored) {
    if (!stored || stored->isEmpty()) {
        return {};
    }
    // Day and month may come without their leading zero ("1/2/2020"), as the day-first pattern reads leniently.
    QDate date = QDate::fromString(*stored, QStringLiteral("d/M/yyyy"));
    return date;
}

} // namespace

FormFieldDate::FormFieldDate(HiveOrviField* field, QObject* parent, QDate today)
    : FormFieldText(OrviFieldType::date, field, parent,
                    {&InputFormatters::inputFormatterRestrictSpaces, &InputFormatters::inputFormatterDate},
                    FormValidators::Validator::date, Validation::asTyped),
      m_today(today), m_initialDate(parseDayFirst(field ? field->data.value : std::nullopt)) {
    // The text shown is replaced here because the base starts from the field, whose value is
    // day-first. A stored "1/2/2020" is read as 1 February 2020; an unreadable one gives an empty
    // text.
    setText(m_initialDate.isValid() ? m_initialDate.toString(kPattern) : QString());
}

QString FormFieldDate::hint() const {
    return m_today.toString(kPattern);
}

// Prefers what is typed now, then the stored date, then today, so a half-typed date does not leave
// the picker without a start.
QDate FormFieldDate::pickerStartDate() const {
    const QDate typed = QDate::fromString(text(), Qt::ISODate);
    if (typed.isValid()) {
        return typed;
    }
    return m_initialDate.isValid() ? m_initialDate : m_today;
}

// An impossible date such as 30 February, or one out of range, leaves the text untouched.
void FormFieldDate::pick(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) {
        return;
    }
    setText(date.toString(kPattern));
    validate();
}

QString FormFieldDate::initialText(const std::optional<QString>& stored) {
    const QDate date = parseDayFirst(stored);
    return date.isValid() ? date.toString(kPattern) : QString();
}
