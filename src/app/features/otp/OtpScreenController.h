#pragma once

#include "OtpListModel.h"

#include "shell/ScreenController.h"

#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>

// The OTP Generator: every code of the vault as a searchable list whose codes and countdowns move on the second.
// Copying a code follows the clipboard rules of passwords; a counter-based code spends its counter (saved first)
// when it is shown, and a protected item's code asks for the vault password once per screen.
class OtpScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OtpListModel* codes READ codes CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit OtpScreenController(QObject* parent = nullptr);

    OtpListModel* codes() { return &m_model; }
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    int count() const { return m_model.rowCount(); }

    // Copies row's code to the clipboard (and shows it when hidden): after the password for a protected item, after
    // saving the next counter for a counter-based one. Nothing is copied when either fails.
    Q_INVOKABLE void copy(int row);

    // Seconds since 1970 as this screen reads the time; tests fix it. Takes effect at once.
    void setClock(std::function<qint64()> clock);
    // What the one-second timer does: the list follows the box if it changed, and the codes move to the present.
    void tick();

signals:
    void queryChanged();
    void countChanged();
    // A code was copied (for the screen's own feedback); the clipboard notice is the application's.
    void copied(int row);

private:
    QCoro::Task<void> copyAsync(int row);
    void reload();

    OtpListModel m_model;
    QString m_query;
    QTimer m_timer;
    std::function<qint64()> m_clock;
    // The box's item list the rows were made from: a new one means the box changed.
    std::shared_ptr<const std::vector<ItemPtr>> m_snapshot;
};
