#pragma once

#include <QDate>
#include <QObject>
#include <QQmlEngine>

// The month shown by the date picker and the moves between months and years, kept inside the picker's range.
// Months are 0-based (0 = January) as QtQuick.Controls' MonthGrid counts them.
class DatePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDate minimumDate READ minimumDate WRITE setMinimumDate NOTIFY rangeChanged)
    Q_PROPERTY(QDate maximumDate READ maximumDate WRITE setMaximumDate NOTIFY rangeChanged)
    Q_PROPERTY(int year READ year NOTIFY monthChanged)
    Q_PROPERTY(int month READ month NOTIFY monthChanged)
    Q_PROPERTY(QString title READ title NOTIFY monthChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY monthChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY monthChanged)

public:
    explicit DatePickerModel(QObject* parent = nullptr);

    QDate minimumDate() const { return m_minimum; }
    void setMinimumDate(const QDate& date);
    QDate maximumDate() const { return m_maximum; }
    void setMaximumDate(const QDate& date);
    int year() const { return m_shown.year(); }
    int month() const { return m_shown.month() - 1; }
    // "January 2025".
    QString title() const;
    bool canGoBack() const;
    bool canGoForward() const;

    // Shows the month of date, moved into the range.
    Q_INVOKABLE void showDate(const QDate& date);
    // Moves by whole months (12 for a year), stopping at the range's ends.
    Q_INVOKABLE void moveMonths(int months);
    // Whether a day (month 0-based) lies inside the range.
    Q_INVOKABLE bool selectable(int year, int month, int day) const;

signals:
    void rangeChanged();
    void monthChanged();

private:
    void setShown(const QDate& firstOfMonth);

    QDate m_minimum{1900, 1, 1};
    QDate m_maximum{QDate::currentDate().year() + 100, 1, 1};
    QDate m_shown;
};
