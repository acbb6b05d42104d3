/*
 * Keeps the displayed month as the first day of that month, held between the months of the range's
 * two ends. Moves, jumps to a date and range changes all end in setShown(), which signals only a
 * real change. A new range end is announced first, then the shown month is pulled inside it.
 */
#include "DatePickerModel.h"

#include <QLocale>

namespace {

QDate firstOfMonth(const QDate& date) {
    return QDate(date.year(), date.month(), 1);
}

} // namespace

DatePickerModel::DatePickerModel(QObject* parent) : QObject(parent), m_shown(firstOfMonth(QDate::currentDate())) {}

void DatePickerModel::setMinimumDate(const QDate& date) {
    if (!date.isValid() || date == m_minimum) {
        return;
    }
    m_minimum = date;
    emit rangeChanged();
    showDate(m_shown);
}

void DatePickerModel::setMaximumDate(const QDate& date) {
    if (!date.isValid() || date == m_maximum) {
        return;
    }
    m_maximum = date;
    emit rangeChanged();
    showDate(m_shown);
}

QString DatePickerModel::title() const {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(m_shown, QStringLiteral("MMMM yyyy"));
}

bool DatePickerModel::canGoBack() const {
    return m_shown > firstOfMonth(m_minimum);
}

bool DatePickerModel::canGoForward() const {
    return m_shown < firstOfMonth(m_maximum);
}

void DatePickerModel::showDate(const QDate& date) {
    const QDate valid = date.isValid() ? date : QDate::currentDate();
    // Bounding precedes the cut to the first: with a minimum of 15 March, 10 January becomes 15
    // March, then 1 March.
    setShown(firstOfMonth(qBound(m_minimum, valid, m_maximum)));
}

void DatePickerModel::moveMonths(int months) {
    setShown(qBound(firstOfMonth(m_minimum), m_shown.addMonths(months), firstOfMonth(m_maximum)));
}

bool DatePickerModel::selectable(int year, int month, int day) const {
    // Month 1 with day 30 gives 30 February, an invalid date, hence false.
    const QDate date(year, month + 1, day);
    return date.isValid() && date >= m_minimum && date <= m_maximum;
}

void DatePickerModel::setShown(const QDate& firstOfMonth) {
    if (firstOfMonth == m_shown) {
        return;
    }
    m_shown = firstOfMonth;
    emit monthChanged();
}
