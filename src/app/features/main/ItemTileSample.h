#pragma once

#include "shared/ItemListModel.h"

// One made-up login carrying every mark a tile can show (favourite, protected, in the trash, a tag), for a tile that
// is built ahead of time and never shown: the first screenful of real tiles then finds the fonts it draws with
// already loaded.
class ItemTileSample : public ItemListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ItemTileSample(QObject* parent = nullptr);
};
