#pragma once

#include "box/Box.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <vector>

// The rows of an item list (the main list, the search results): one shared item per row, read only. Views
// instantiate only the rows they show, so tens of thousands of items cost one pointer each here.
class ItemListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the vault browser's controllers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        CategoryRole,
        IconUrlRole,
        FavoriteRole,
        ProtectedRole,
        TrashedRole,
        TagsRole,
        AgeRole,
        DaysLeftRole,
        HiveKeyRole,
        IdentifierRole,
    };
    Q_ENUM(Role)

    explicit ItemListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const std::vector<ItemPtr>& items() const { return m_items; }
    // Replaces every row at once.
    void setItems(std::vector<ItemPtr> items);
    // Replaces the rows in place: the rows both lists have change, the others are inserted or removed at the end. A
    // view keeps the delegates it built and only binds them again, where after a reset it builds every one it shows
    // anew (with each letter typed into a search). The view stays where it was.
    void refill(std::vector<ItemPtr> items);

signals:
    void countChanged();

private:
    std::vector<ItemPtr> m_items;
};
