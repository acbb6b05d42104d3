/*
 * Serves item rows to views while controlling how many of them the views may know of. Rows below
 * m_shown are visible through rowCount() and data(); the rest wait in m_items. A full replacement
 * resets the model and may schedule further steps, while a refill edits the visible rows in place
 * and reveals all the others at once. Both raise m_generation, which cancels steps still scheduled
 * for the previous rows.
 */
#include "ItemListModel.h"

#include "ItemActions.h"
#include "common/RelativeTime.h"
#include "shell/AfterFrame.h"

ItemListModel::ItemListModel(QObject* parent) : QAbstractListModel(parent) {}

// A flat list: a row has no children, so a valid parent gives 0.
int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shown;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_shown) {
        return {};
    }
    const HiveOrviItem& item = *m_items[size_t(index.row())];
    switch (role) {
    case TitleRole:
        return item.title;
    case SubtitleRole: {
        // Computed only for the rows on screen; an item without a subtitle field shows none.
        const auto subTitle = item.subTitle();
        return subTitle.ok() ? subTitle.value() : QString();
    }
    case CategoryRole:
        return item.category;
    case IconUrlRole:
        return item.iconUrl;
    case FavoriteRole:
        return item.favorite;
    case ProtectedRole:
        return item.isProtected;
    case TrashedRole:
        return item.trashed;
    case TagsRole: {
        QStringList tags;
        for (const QString& tag : item.tags) {
            if (!tag.isEmpty()) {
                tags.append(tag);
            }
        }
        return tags;
    }
    case AgeRole:
        return RelativeTime::ago(item.metadata.updatedTime);
    case DaysLeftRole:
        return item.daysLeftToDelete();
    case HiveKeyRole:
        return QVariant::fromValue(ItemKey::from(item.key));
    case IdentifierRole:
        return item.identifier;
    default:
        return {};
    }
}

QHash<int, QByteArray> ItemListModel::roleNames() const {
    return {
        {TitleRole, "title"},       {SubtitleRole, "subtitle"}, {CategoryRole, "category"},
        {IconUrlRole, "iconUrl"},   {FavoriteRole, "favorite"}, {ProtectedRole, "isProtected"},
        {TrashedRole, "trashed"},   {TagsRole, "tags"},         {AgeRole, "age"},
        {DaysLeftRole, "daysLeft"}, {HiveKeyRole, "hiveKey"},   {IdentifierRole, "identifier"},
    };
}

void ItemListModel::setItems(std::vector<ItemPtr> items) {
    // Compared before the move below replaces the old rows.
    const bool countChanges = items.size() != m_items.size();
    const bool viewEmpty = m_shown == 0;
    ++m_generation;
    beginResetModel();
    m_items = std::move(items);
    // A view that already shows rows gets the whole new list in one reset; only an empty one
    // starts with at most kStepRows.
    m_shown = viewEmpty ? std::min(count(), kStepRows) : count();
    endResetModel();
    if (countChanges) {
        emit countChanged();
    }
    if (m_shown < count()) {
        showMoreAfterFrame();
    }
}

// With 100 items the visible rows go 5, 10, 15, 20, then 100; with 12 they go 5, 10, 12. Each step
// schedules the next one until every row is out.
void ItemListModel::showMoreAfterFrame() {
    AfterFrame::run(this, [this, generation = m_generation] {
        if (generation != m_generation || m_shown >= count()) {
            return;
        }
        // Rows beyond a screenful cost the view no tile: they come all at once.
        const int shown = m_shown < kStepsUpTo ? std::min(count(), m_shown + kStepRows) : count();
        beginInsertRows({}, m_shown, shown - 1);
        m_shown = shown;
        endInsertRows();
        if (m_shown < count()) {
            showMoreAfterFrame();
        }
    });
}

void ItemListModel::refill(std::vector<ItemPtr> items) {
    // Against the rows views know: a list still on its way to them is completed by this one.
    const int oldShown = m_shown;
    const int oldCount = count();
    const auto newCount = int(items.size());
    // Past this point both lists have at least one row, so the range given to dataChanged below is
    // never empty.
    if (oldShown == 0 || newCount == 0) {
        setItems(std::move(items));
        return;
    }
    ++m_generation;
    // Surplus rows go while m_items still holds the old list: swapping first would let data()
    // index past the end of a shorter one. With 10 shown and 3 new, rows 3 to 9 are removed.
    if (newCount < oldShown) {
        beginRemoveRows({}, newCount, oldShown - 1);
        m_shown = newCount;
        endRemoveRows();
    }
    // The rows views have not been told of yet are replaced without a word, as they know none of them.
    const int common = std::min(oldShown, newCount);
    m_items = std::move(items);
    emit dataChanged(index(0), index(common - 1));
    // With 5 of 30 rows shown and 8 new ones, rows 0 to 4 change and rows 5 to 7 are inserted.
    if (newCount > common) {
        beginInsertRows({}, common, newCount - 1);
        m_shown = newCount;
        endInsertRows();
    }
    // Compared with the full old count, not the shown rows: 30 items replacing 30 emit nothing,
    // even if only 5 were visible.
    if (newCount != oldCount) {
        emit countChanged();
    }
}
