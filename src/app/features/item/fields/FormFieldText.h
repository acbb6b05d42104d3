#pragma once

#include "FormField.h"
#include "FormValidators.h"
#include "InputFormatters.h"

#include <vector>

// A control whose value is one text (text, text area, seed phrase, phone, e-mail, URL, password, PIN, number,
// passport, date). It starts from the field's stored value, runs its input filters over every user edit, and checks
// the text with its validator either as the user types or only when the item is saved.
class FormFieldText : public FormField {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by FieldParser")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    enum class Validation { asTyped, onSave };

    FormFieldText(OrviFieldType type, HiveOrviField* field, QObject* parent,
                  std::vector<InputFormatters::Filter> filters = {},
                  FormValidators::Validator validator = FormValidators::Validator::none,
                  Validation validation = Validation::onSave);

    QString text() const { return m_text; }
    // Sets the text as it is (no filters): a stored or picked value.
    void setText(const QString& text);

    // A user edit (typed or pasted): runs the filters, keeps the result and validates it when the control validates
    // as typed. Returns the text kept, which the view shows in place of what was typed.
    Q_INVOKABLE QString edit(const QString& typed);
    // What the filters keep of a text.
    QString filtered(const QString& text) const;

    QVariant value() const override { return m_text; }
    bool validate() override;

signals:
    void textChanged();

private:
    std::vector<InputFormatters::Filter> m_filters;
    FormValidators::Validator m_validator;
    Validation m_validation;
    QString m_text;
};
