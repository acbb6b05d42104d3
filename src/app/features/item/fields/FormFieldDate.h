#pragma once

#include "FormFieldText.h"

#include <QDate>

// The date control: a day-first text "dd/MM/yyyy" checked as typed, and a picker limited to 1 January 1900 ..
// 1 January of the current year plus 100. A stored value that is not a day-first date starts as the empty text.
class FormFieldDate : public FormFieldText {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by FieldParser")
    Q_PROPERTY(QDate initialDate READ initialDate CONSTANT)
    Q_PROPERTY(QDate minimumDate READ minimumDate CONSTANT)
    Q_PROPERTY(QDate maximumDate READ maximumDate CONSTANT)

public:
    static inline const QString kPattern = QStringLiteral("dd/MM/yyyy");

    FormFieldDate(HiveOrviField* field, QObject* parent, QDate today = QDate::currentDate());

    // Today's date as "dd/MM/yyyy", not the field's hint.
    QString hint() const override;
    // The stored value read day first; invalid when absent or unreadable.
    QDate initialDate() const { return m_initialDate; }
    QDate minimumDate() const { return QDate(1900, 1, 1); }
    QDate maximumDate() const { return QDate(m_today.year() + 100, 1, 1); }

    // Where the picker opens: the text read as an ISO-8601 date, else the initial date, else today.
    Q_INVOKABLE QDate pickerStartDate() const;
    // A picked day (month 1..12) replaces the text; days outside the picker's range are refused.
    Q_INVOKABLE void pick(int year, int month, int day);

    // The stored value read with "dd/MM/yyyy" and written again ("1/2/2020" gives "01/02/2020"); empty otherwise.
    static QString initialText(const std::optional<QString>& stored);

private:
    QDate m_today;
    QDate m_initialDate;
};
