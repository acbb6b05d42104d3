/*
 * Serves one-time-code entries to a view as a flat list. reset() swaps the entries, tick() sets
 * the time, and data() works out time-based codes afresh from that time at each read.
 * Counter-based codes are never computed here: they appear only after reveal() has stored one.
 * Unlocked items and revealed codes are kept by identifier instead of row, so they survive a
 * reset() that reorders or filters the rows.
 */
#include "OtpListModel.h"

#include "otp/OtpCode.h"

int OtpListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QHash<int, QByteArray> OtpListModel::roleNames() const {
    return {{TitleRole, "title"},
            {IssuerRole, "issuer"},
            {AccountRole, "account"},
            {CodeRole, "code"},
            {NextCodeRole, "nextCode"},
            {ShowNextRole, "showNext"},
            {SecondsLeftRole, "secondsLeft"},
            {PeriodRole, "period"},
            {CountedRole, "counted"},
            {HiddenRole, "hidden"},
            {ProtectedRole, "isProtected"},
            {ProblemRole, "problem"}};
}

// The field index separates several codes in one item: the field at index 2 of item "abc" gives
// "abc/2".
QString OtpListModel::keyOf(const OtpFields::Entry& entry) {
    return entry.item->identifier + QLatin1Char('/') + QString::number(entry.fieldIndex);
}

// Null for a row out of range, including the -1 of an invalid index. The pointer goes into
// m_entries, so the next reset() invalidates it.
const OtpFields::Entry* OtpListModel::entry(int row) const {
    return row >= 0 && size_t(row) < m_entries.size() ? &m_entries[size_t(row)] : nullptr;
}

// A row without a parsed otp counts as hidden, which lets data() dereference e->otp once hidden is
// false. A protected HOTP row needs both unlockItem() and reveal() before it shows.
bool OtpListModel::isHidden(int row) const {
    const OtpFields::Entry* e = entry(row);
    if (!e || !e->otp) {
        return true;
    }
    if (e->item->isProtected && !m_unlocked.contains(e->item->identifier)) {
        return true;
    }
    return e->otp->kind == OtpUri::Kind::hotp && !m_revealed.contains(keyOf(*e));
}

QVariant OtpListModel::data(const QModelIndex& index, int role) const {
    const OtpFields::Entry* e = entry(index.row());
    if (!e) {
        return {};
    }
    const bool counted = e->otp && e->otp->kind == OtpUri::Kind::hotp;
    const bool hidden = isHidden(index.row());
    switch (role) {
    case TitleRole:
        return e->item->title;
    case IssuerRole:
        return e->issuer();
    case AccountRole:
        return e->account();
    case CodeRole: {
        if (hidden) {
            return QString();
        }
        if (counted) {
            return m_revealed.value(keyOf(*e));
        }
        auto code = OtpCode::at(*e->otp, m_now);
        return code ? code.value() : QString();
    }
    case NextCodeRole: {
        if (hidden || counted) {
            return QString();
        }
        // One period ahead always lands in the following step: with a period of 30, time 45 lies
        // in step 1 and 75 in step 2.
        auto code = OtpCode::at(*e->otp, m_now + e->otp->period);
        return code ? code.value() : QString();
    }
    case ShowNextRole:
        return !hidden && !counted && OtpCode::secondsLeft(*e->otp, m_now) <= kNextCodeSeconds;
    case SecondsLeftRole:
        return e->otp && !counted ? OtpCode::secondsLeft(*e->otp, m_now) : 0;
    case PeriodRole:
        return e->otp && !counted ? int(e->otp->period) : 0;
    case CountedRole:
        return counted;
    case HiddenRole:
        return hidden;
    case ProtectedRole:
        return e->item->isProtected;
    case ProblemRole:
        return e->problem;
    default:
        return {};
    }
}

void OtpListModel::reset(const std::vector<ItemPtr>& items, const QString& query) {
    beginResetModel();
    m_entries.clear();
    for (OtpFields::Entry& e : OtpFields::find(items)) {
        if (OtpFields::matches(e, query)) {
            m_entries.push_back(std::move(e));
        }
    }
    endResetModel();
}

void OtpListModel::tick(qint64 unixTime) {
    m_now = unixTime;
    if (m_entries.empty()) {
        return;
    }
    // The early return above matters here, since an empty list would give a last row of -1.
    emit dataChanged(index(0), index(int(m_entries.size()) - 1),
                     {CodeRole, NextCodeRole, ShowNextRole, SecondsLeftRole});
}

void OtpListModel::unlockItem(const QString& identifier) {
    m_unlocked.insert(identifier);
    if (!m_entries.empty()) {
        // Every row is announced because one item can own several rows.
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
    }
}

void OtpListModel::reveal(int row, const QString& code) {
    const OtpFields::Entry* e = entry(row);
    if (!e) {
        return;
    }
    m_revealed.insert(keyOf(*e), code);
    // Without a role list all roles count as changed, so the code and its hidden flag refresh
    // together.
    emit dataChanged(index(row), index(row));
}
