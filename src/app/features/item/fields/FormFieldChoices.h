#pragma once

#include "FormField.h"

#include <QStringList>

// The drop-down control of a choices field: one entry per choice, preselected on the stored value; its value is the
// chosen entry's value, or the empty text when none is chosen.
class FormFieldChoices : public FormField {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by FieldParser")
    Q_PROPERTY(QStringList names READ names CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedValue READ selectedValue NOTIFY selectionChanged)

public:
    FormFieldChoices(HiveOrviField* field, QObject* parent);

    QStringList names() const;
    // The index of the entry holding the selected value; -1 when none does.
    int currentIndex() const;
    // Picks the entry at index; an index outside the entries clears the selection.
    Q_INVOKABLE void select(int index);
    // The last selected entry value; absent while nothing is chosen.
    std::optional<QString> selected() const { return m_selected; }
    QString selectedValue() const { return m_selected.value_or(QString()); }

    QVariant value() const override { return selectedValue(); }

signals:
    void selectionChanged();

private:
    const std::vector<HiveOrviFieldChoices>& choices() const;

    std::optional<QString> m_selected;
};
