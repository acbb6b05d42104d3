#pragma once

#include "otp/OtpFields.h"

#include <QAbstractListModel>
#include <QHash>
#include <QQmlEngine>
#include <QSet>

#include <memory>

// The rows of the OTP Generator: one per code of the vault, with its code and countdown at the time last given to
// tick(). A counter-based (HOTP) code and the code of a protected item stay hidden until revealed, since showing the
// one spends a counter and the other needs the vault password.
class OtpListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by OtpScreenController")

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        IssuerRole,
        AccountRole,
        CodeRole,
        NextCodeRole,
        ShowNextRole,
        SecondsLeftRole,
        PeriodRole,
        CountedRole,
        HiddenRole,
        ProtectedRole,
        ProblemRole,
    };
    Q_ENUM(Role)

    // The next code is shown beside the current one for the last seconds of a step.
    static constexpr int kNextCodeSeconds = 5;

    explicit OtpListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rows for the codes of items that match query, as OtpFields::matches reads it; revealed codes stay revealed.
    void reset(const std::vector<ItemPtr>& items, const QString& query);
    // Moves every row to unixTime; only the codes and countdowns are announced as changed.
    void tick(qint64 unixTime);

    const OtpFields::Entry* entry(int row) const;
    // A protected item's codes may be shown from now on, until the screen closes.
    void unlockItem(const QString& identifier);
    bool isUnlocked(const QString& identifier) const { return m_unlocked.contains(identifier); }
    // The HOTP code just taken for row, shown until the screen closes.
    void reveal(int row, const QString& code);
    bool isHidden(int row) const;

private:
    static QString keyOf(const OtpFields::Entry& entry);

    std::vector<OtpFields::Entry> m_entries;
    QHash<QString, QString> m_revealed;
    QSet<QString> m_unlocked;
    qint64 m_now = 0;
};
