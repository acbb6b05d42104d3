/*
 * Fills the list model with a single fabricated login: its favourite, protected, trash and tag
 * marks are set while the item is still mutable, before it is moved into a shared const record.
 */
#include "ItemTileSample.h"

ItemTileSample::ItemTileSample(QObject* parent) : ItemListModel(parent) {
    HiveOrviField username;
    username.identifier = QStringLiteral("username");
    username.type = QStringLiteral("textField");
    username.data.label = QStringLiteral("Username");
    username.data.value = QStringLiteral("someone@example.com");
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Sample"), {username});
    item.favorite = true;
    item.isProtected = true;
    item.trashed = true;
    item.tags = {QStringLiteral("sample")};
    setItems({std::make_shared<const HiveOrviItem>(std::move(item))});
}
