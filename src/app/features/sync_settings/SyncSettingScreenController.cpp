/*
 * Puts the choice between cloud sync and offline straight into the persistent settings and keeps
 * no copy of it. Whether a storage is configured is read once, at construction, and decides both
 * the preselection and where continuing leads. Continuing either opens the storage form or records
 * the confirmation and goes to "/".
 */
#include "SyncSettingScreenController.h"

#include "common/Console.h"
#include "common/ServiceRegistry.h"
#include "s3/S3Service.h"
#include "settings/PersistenceService.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"

namespace {

const Console console(QStringLiteral("SyncSettingScreenController"));

PersistenceService* settings() {
    return ServiceRegistry::global().find<PersistenceService>();
}

} // namespace

SyncSettingScreenController::SyncSettingScreenController(QObject* parent) : ScreenController(parent) {
    const S3Service* s3 = S3Service::to();
    m_storageReady = s3 && s3->isConfigured();
    const PersistenceService* store = settings();
    // Only an unconfirmed choice is switched to offline; one the user has already confirmed stays
    // as it is.
    if (!m_storageReady && store && !store->syncConfirmed.get() && store->sync.get()) {
        setSync(false);
    }
}

bool SyncSettingScreenController::sync() const {
    const PersistenceService* store = settings();
    // Without a settings store, cloud sync shows as chosen, though setSync and continuePressed
    // then do nothing.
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
    // Sent after a failed write too, so a bound switch reads the stored value again.
    emit syncChanged();
}

void SyncSettingScreenController::continuePressed() {
    PersistenceService* store = settings();
    if (!store) {
        return;
    }
    if (store->sync.get() && !m_storageReady) {
        // Saving the storage form confirms the choice; going back leaves it open.
        Router::instance().toNamed(QStringLiteral("/storage"),
                                   {{QStringLiteral("from"), QStringLiteral("vault_management")}});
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
