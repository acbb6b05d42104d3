/*
 * Turns what a user asks of an item into menu rows, saved changes in the item box, or a route to
 * open. Nothing is kept between calls: items are looked up in the box by key each time, so a key
 * whose item is gone ends in null, a failed result or an error message. Favourite, trash and
 * restore share one path that edits a copy of the stored item and saves it.
 */
#include "ItemActions.h"

#include "MenuEntry.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "i18n/Translations.h"
#include "shell/Icons.h"
#include "shell/Router.h"
#include "shell/Theme.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

namespace {

const Console console(QStringLiteral("ItemActions"));

QVariant entry(ItemAction::Action action, const QString& titleKey, const QString& icon,
               const QColor& iconColor = Qt::transparent) {
    MenuEntry menuEntry;
    menuEntry.key = QVariant::fromValue(action);
    menuEntry.title = Translations::lookup(titleKey);
    menuEntry.icon = icon;
    menuEntry.iconColor = iconColor;
    return menuEntry.toVariant();
}

Result<Box*> openBox() {
    Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        return Result<Box*>::fail(QStringLiteral("box is not open"));
    }
    return box;
}

} // namespace

ItemPtr ItemActions::find(const ItemKey& key) {
    const Box* box = HiveManager::items();
    // Validity is tested before boxKey(), which dereferences an optional that an invalid key
    // leaves empty.
    return box && key.valid() ? box->get(key.boxKey()) : nullptr;
}

QVariantList ItemActions::menu(const HiveOrviItem& item) {
    QVariantList entries;
    if (item.trashed) {
        entries << entry(ItemAction::Restore, QStringLiteral("restore"), Icons::restore(), Theme::success())
                << entry(ItemAction::Delete, QStringLiteral("delete_permanently"), Icons::trash(), Theme::danger());
    } else {
        entries << entry(ItemAction::Favorite,
                         item.favorite ? QStringLiteral("unfavorite") : QStringLiteral("favorite"), Icons::heart(),
                         item.favorite ? Theme::favorite() : QColor(Qt::transparent))
                << entry(ItemAction::Trash, QStringLiteral("move_to_trash"), Icons::trash());
    }
    entries << entry(ItemAction::Details, QStringLiteral("details"), Icons::fileCode());
    return entries;
}

template <typename Change> Result<void> ItemActions::saveChanged(const ItemKey& key, Change change) {
    auto box = openBox();
    if (!box) {
        return box.failure();
    }
    const ItemPtr stored = key.valid() ? box.value()->get(key.boxKey()) : nullptr;
    if (!stored) {
        return Result<void>::fail(QStringLiteral("no item under key ") + key.text());
    }
    // The stored item is shared with the list models and may be read on the list worker at this
    // moment, so the change goes into a copy.
    HiveOrviItem changed = *stored;
    change(changed);
    changed.metadata = changed.metadata.getUpdated();
    return box.value()->save(std::move(changed));
}

// Flips the stored value, not the one a tile shows, so two calls cancel out. Trash and restore set
// a fixed value instead; repeating them leaves the flag alone but still saves with fresh metadata.
Result<void> ItemActions::favorite(const ItemKey& key) {
    return saveChanged(key, [](HiveOrviItem& item) { item.favorite = !item.favorite; });
}

Result<void> ItemActions::trash(const ItemKey& key) {
    return saveChanged(key, [](HiveOrviItem& item) { item.trashed = true; });
}

Result<void> ItemActions::restore(const ItemKey& key) {
    return saveChanged(key, [](HiveOrviItem& item) { item.trashed = false; });
}

Result<void> ItemActions::remove(const ItemKey& key) {
    auto box = openBox();
    if (!box) {
        return box.failure();
    }
    if (!key.valid()) {
        return Result<void>::fail(QStringLiteral("no item key"));
    }
    return box.value()->deleteKey(key.boxKey());
}

QCoro::Task<bool> ItemActions::unlock() {
    // Built before the await: GCC 12 cannot keep a braced initialiser alive across a suspension.
    QVariantMap parameters;
    parameters.insert(QStringLiteral("mode"), QStringLiteral("password_prompt"));
    const QVariant result = co_await Router::instance().toNamedForResult(QStringLiteral("/unlock"), parameters);
    // The type is checked first because toBool() also turns a non-zero number or most non-empty
    // texts into true. An empty result counts as not proved.
    const bool proved = result.typeId() == QMetaType::Bool && result.toBool();
    if (!proved) {
        console.warning(QStringLiteral("failed to unlock"));
    }
    co_return proved;
}

QVariantMap ItemActions::openParameters(const HiveOrviItem& item) {
    // The key travels as text: integer key 42 becomes "42", and an item without a key gives an
    // empty text.
    return {{QStringLiteral("mode"), QStringLiteral("update")},
            {QStringLiteral("category"), item.category},
            {QStringLiteral("hiveKey"), ItemKey::from(item.key).text()}};
}

QVariantMap ItemActions::detailsParameters(const HiveOrviItem& item) {
    return {{QStringLiteral("json"), QString::fromStdString(item.toJson().dump())}};
}

// Both parameters are taken by value so that they live in the coroutine's frame while the password
// prompt is open; references could dangle by then.
QCoro::Task<void> ItemActions::openFound(ItemKey key, QPointer<QObject> owner) {
    const ItemPtr item = find(key);
    if (!item) {
        UIUtils::showError(QStringLiteral("Item not found"), QStringLiteral("The item is no longer in the vault."));
        co_return;
    }
    if (item->isProtected && !co_await unlock()) {
        co_return;
    }
    // The owner may have been destroyed during the prompt, which sets the QPointer to null, so it
    // is tested after the await.
    if (!owner) {
        co_return;
    }
    Utils::instance().openRoute(QStringLiteral("/item"), QStringLiteral("toNamed"), openParameters(*item));
}
