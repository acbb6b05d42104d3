#include "MainScreenController.h"

#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"
#include "shell/Router.h"

MainScreenController::MainScreenController(QObject* parent) : ScreenController(parent)
{
    load();
}

void MainScreenController::load()
{
    m_titles.clear();
    if (const Box* items = HiveManager::items()) {
        for (const ItemPtr& item : items->values()) {
            m_titles.append(item->title);
        }
    }
    setStatus(m_titles.isEmpty() ? Status::Empty : Status::Success);
    emit titlesChanged();
}

int MainScreenController::unsyncedChanges() const
{
    const auto* settings = ServiceRegistry::global().find<PersistenceService>();
    return settings ? settings->vaultChangesCount.get() : 0;
}

bool MainScreenController::syncEnabled() const
{
    const auto* settings = ServiceRegistry::global().find<PersistenceService>();
    return settings && settings->sync.get();
}

void MainScreenController::openSettings()
{
    Router::instance().toNamed(QStringLiteral("/settings"));
}

void MainScreenController::lock()
{
    Globals::wallet.reset();
    Router::instance().offAllNamed(QStringLiteral("/"));
}
