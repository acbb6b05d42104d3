#include "MainScreenBinding.h"

#include "MainScreenController.h"
#include "common/ServiceRegistry.h"
#include "common/VaultFilters.h"
#include "features/main/drawer/DrawerMenuController.h"

void MainScreenBinding::dependencies() {
    ServiceRegistry& registry = ServiceRegistry::global();
    auto drawer = std::make_shared<DrawerMenuController>(nullptr);
    registry.put<DrawerMenuController>(drawer);
    registry.put<VaultFilters>(std::shared_ptr<VaultFilters>(drawer, drawer.get()));

    auto main = std::make_shared<MainScreenController>(nullptr);
    registry.put<MainScreenController>(main);
    registry.put<BoxChangeListener>(std::shared_ptr<BoxChangeListener>(main, main.get()));
    registry.put<VaultView>(std::shared_ptr<VaultView>(main, main.get()));
    main->onReady();

    // A box already open keeps notifying the listener it was watched with; point it at the new one.
    if (const Box* items = HiveManager::items(); items && items->isOpen()) {
        HiveManager::watchBoxes();
    }
}
