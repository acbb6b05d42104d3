#pragma once

#include "box/Box.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <vector>

// The rows of an item list (the main list, the search results): one shared item per row, read only. Views
// instantiate only the rows they show, so tens of thousands of items cost one pointer each here.
// A list that fills an empty view reaches it in steps: a few rows at once, a few more after each of the window's next
// frames until a tall window's screenful is there, then the rest. A view builds a tile for every row it shows in the
// turn the rows arrive, and a screenful of tiles at once kept the interface thread busy beyond a frame; in steps each
// turn builds a few. count() and items() hold every row all along; only rowCount(), what views read, grows.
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

    // How many rows an empty view is given at once, and with each frame after: as many tiles as a turn builds well
    // within a frame.
    static constexpr int kStepRows = 5;
    // The rows given in steps before the rest comes in one: more than a screenful of tiles on a tall window.
    static constexpr int kStepsUpTo = 20;

    int count() const { return int(m_items.size()); }
    const std::vector<ItemPtr>& items() const { return m_items; }
    // Replaces every row; an empty view first sees only the first rows (see above).
    void setItems(std::vector<ItemPtr> items);
    // Replaces the rows in place: the rows both lists have change, the others are inserted or removed at the end. A
    // view keeps the delegates it built and only binds them again, where after a reset it builds every one it shows
    // anew (with each letter typed into a search). The view stays where it was.
    void refill(std::vector<ItemPtr> items);

signals:
    void countChanged();

private:
    // Shows the next step of the rows after the next frame, unless the rows were replaced meanwhile.
    void showMoreAfterFrame();

    std::vector<ItemPtr> m_items;
    // The rows views have been told of: the first of m_items.
    int m_shown = 0;
    // Counts the replacements, so a step left over from an earlier list does nothing.
    quint64 m_generation = 0;
};
