#include "SyncSettingScreenController.h"

#include "common/Console.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"

namespace {

const Console console(QStringLiteral("SyncSettingScreenController"));

PersistenceService* settings() {
    return ServiceRegistry::global().find<PersistenceService>();
}

} // namespace

bool SyncSettingScreenController::sync() const {
    const PersistenceService* store = settings();
    return store ? store->sync.get() : true;
}

void SyncSettingScreenController::setSync(bool sync) {
    PersistenceService* store = settings();
    if (!store) {
        return;
    }
    if (auto stored = store->sync.set(sync); !stored.ok()) {
        console.error(stored.error());
        UIUtils::showError(QStringLiteral("Setting not saved"), stored.error());
    }
    emit syncChanged();
}

void SyncSettingScreenController::continuePressed() {
    PersistenceService* store = settings();
    if (!store) {
        return;
    }
    if (auto stored = store->syncConfirmed.set(true); !stored.ok()) {
        // Going on would bring the user straight back here through the guard.
        console.error(stored.error());
        UIUtils::showError(QStringLiteral("Setting not saved"), stored.error());
        return;
    }
    Router::instance().offAllNamed(QStringLiteral("/"));
}
