#pragma once

#include "ItemKey.h"
#include "box/Box.h"
#include "common/Result.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

// What a tile's menu, swipe or keys ask of its item; QML names them ItemAction.Favorite and so on.
namespace ItemAction {
Q_NAMESPACE
QML_ELEMENT

enum Action { Favorite, Trash, Restore, Delete, Details };
Q_ENUM_NS(Action)

} // namespace ItemAction

// What an item tile can do to its item: the tile's menu entries, the changes it saves (each with fresh change
// metadata, so the box's change event reloads the list and counts one unsynced change), the permanent delete and
// the password prompt that guards protected items.
class ItemActions {
public:
    ItemActions() = delete;

    // The stored item under that key in the open item box, or null.
    static ItemPtr find(const ItemKey& key);

    // MenuEntry values keyed by their ItemAction: Restore, Delete Permanently, Details for a trashed item; Favorite or
    // Unfavorite, Move to trash, Details otherwise.
    static QVariantList menu(const HiveOrviItem& item);

    static Result<void> favorite(const ItemKey& key);
    static Result<void> trash(const ItemKey& key);
    static Result<void> restore(const ItemKey& key);
    // Removes the item from the box; the deletion event neither reloads nor counts, so the caller reloads.
    static Result<void> remove(const ItemKey& key);

    // Asks for the vault password ("/unlock" in password prompt mode); true only when it was given.
    static QCoro::Task<bool> unlock();
    // The parameters of "/item" that open the item for editing.
    static QVariantMap openParameters(const HiveOrviItem& item);
    // Opens the item stored under the key in the item screen, after the password when it is protected, for a screen
    // that lists items found in the vault: an item gone meanwhile says so. Nothing opens once owner is destroyed.
    static QCoro::Task<void> openFound(ItemKey key, QPointer<QObject> owner);
    // The parameters of the JSON viewer's route for the item: {"json": the item's JSON form}.
    static QVariantMap detailsParameters(const HiveOrviItem& item);

private:
    template <typename Change> static Result<void> saveChanged(const ItemKey& key, Change change);
};
