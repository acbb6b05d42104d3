/*
 * Serves shared items to list views, each role read from the item when a view asks for it. New
 * rows arrive either through setItems(), a full reset, or through refill(), which announces
 * removals, changes and insertions separately. Both emit countChanged only when the number of rows
 * differs.
 */
#include "ItemListModel.h"

#include "ItemActions.h"
#include "common/RelativeTime.h"

ItemListModel::ItemListModel(QObject* parent) : QAbstractListModel(parent) {}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_items.size())) {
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
        // Worked out at each read, so a row on screen keeps its old text until the view asks
        // again.
        return RelativeTime::ago(item.metadata.updatedTime);
    case DaysLeftRole:
        return item.daysLeftToDelete();
    case HiveKeyRole:
        // Handed over as an ItemKey, not as text, so that QML can give it back with its kind
        // intact.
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
    // Compared before the move below, which takes the old rows away.
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    if (countChanges) {
        emit countChanged();
    }
}

void ItemListModel::refill(std::vector<ItemPtr> items) {
    const auto oldCount = int(m_items.size());
    const auto newCount = int(items.size());
    // With either list empty there are no common rows, and the range 0 to common - 1 below would
    // end at -1, so a reset does the work.
    if (oldCount == 0 || newCount == 0) {
        setItems(std::move(items));
        return;
    }
    // Going from 5 rows to 3 removes rows 3 to 4 first; rows 0 to 2 are then overwritten. The
    // begin call must come before the resize, as views may still look at the old rows.
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        m_items.resize(size_t(newCount));
        endRemoveRows();
    }
    const int common = std::min(oldCount, newCount);
    std::move(items.begin(), items.begin() + common, m_items.begin());
    emit dataChanged(index(0), index(common - 1));
    // Going from 3 rows to 5 changes rows 0 to 2 above and inserts 3 to 4 here, taken from the
    // part of `items` not yet moved from.
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        m_items.insert(m_items.end(), std::make_move_iterator(items.begin() + common),
                       std::make_move_iterator(items.end()));
        endInsertRows();
    }
    if (newCount != oldCount) {
        emit countChanged();
    }
}
