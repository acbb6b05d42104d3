/*
 * Tracks a choice by its value, not its index, and translates between the two for the drop-down.
 * The stored value is taken over even if no entry has it: currentIndex is then -1, yet selected
 * still returns it until select changes it.
 */
#include "FormFieldChoices.h"

FormFieldChoices::FormFieldChoices(HiveOrviField* field, QObject* parent)
    : FormField(OrviFieldType::choices, field, parent), m_selected(field->data.value) {}

// The static empty list gives the returned reference something lasting to refer to.
const std::vector<HiveOrviFieldChoices>& FormFieldChoices::choices() const {
    static const std::vector<HiveOrviFieldChoices> none;
    return field()->data.choices ? *field()->data.choices : none;
}

QStringList FormFieldChoices::names() const {
    QStringList result;
    for (const auto& choice : choices()) {
        result.append(choice.name);
    }
    return result;
}

int FormFieldChoices::currentIndex() const {
    if (!m_selected) {
        return -1;
    }
    const auto& entries = choices();
    for (size_t i = 0; i < entries.size(); ++i) {
        // If two entries share a value, the first is reported, whichever was picked.
        if (entries[i].value == *m_selected) {
            return int(i);
        }
    }
    return -1;
}

void FormFieldChoices::select(int index) {
    const auto& entries = choices();
    std::optional<QString> selected;
    if (index >= 0 && size_t(index) < entries.size()) {
        selected = entries[size_t(index)].value;
    }
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    emit selectionChanged();
}
