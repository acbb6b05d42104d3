/*
 * Takes the user from a password prompt to a vault archive sitting in a folder they picked. The
 * unlock coroutine proves the password, snapshots the open vault, zips it on a worker and hands
 * the archive to the PendingExport member. From there the chooser's and the replace question's
 * answers are passed straight into that member, and its signals, wired in the constructor, come
 * back as status changes and requests to the screen. The coroutine is therefore over before a
 * folder is known; only the delivered signal ends the export.
 */
#include "ExportScreenController.h"

#include "archive/OrviManager.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {
const Console console(QStringLiteral("ExportScreenController"));

// Built outside the coroutine: GCC 12 cannot place an initializer list's array in a coroutine frame.
QVariantMap passwordPromptParameters() {
    return {{QStringLiteral("mode"), QStringLiteral("password_prompt")}};
}

const QString kFileSystemError = QStringLiteral("File System Error");
} // namespace

ExportScreenController::ExportScreenController(QObject* parent)
    : ScreenController(parent), m_export(QStringLiteral("Successfully Exported Vault"), PendingExport::Leftover::kept) {
    connect(&m_export, &PendingExport::folderRequested, this, &ExportScreenController::folderRequested);
    connect(&m_export, &PendingExport::replaceRequested, this, &ExportScreenController::replaceRequested);
    connect(&m_export, &PendingExport::delivering, this,
            [this](const QString& folder) { setStatus(Status::Loading, QStringLiteral("Exporting to: ") + folder); });
    connect(&m_export, &PendingExport::settled, this, &ExportScreenController::idle);
    // The status is reset before finished is emitted, so the screen no longer shows a running
    // export when it is told to close.
    connect(&m_export, &PendingExport::delivered, this, [this] {
        idle();
        emit finished();
    });
    // Read once at construction, which fits the property being CONSTANT; without a registered
    // settings service the count stays 0.
    if (const auto* settings = ServiceRegistry::global().find<PersistenceService>()) {
        m_attempts = settings->unlockAttempts.get();
    }
    setStatus(Status::Success);
}

void ExportScreenController::unlock() {
    (void)unlockAsync();
}

void ExportScreenController::idle() {
    setStatus(Status::Success);
}

QCoro::Task<bool> ExportScreenController::unlockAsync() {
    QPointer<ExportScreenController> self{this};
    const QVariant proved =
        co_await Router::instance().toNamedForResult(QStringLiteral("/unlock"), passwordPromptParameters());
    // Only an explicit true counts as proof: a prompt that was left, giving an empty variant or
    // anything else, ends here. The pointer is tested first because the controller may be
    // destroyed while the prompt is open.
    if (!self || proved != QVariant(true)) {
        co_return false;
    }
    // Checked after the prompt and not before it: the status does not change while the prompt is
    // open, so another run may have started meanwhile.
    if (busy()) {
        console.warning(QStringLiteral("still busy"));
        co_return false;
    }
    setStatus(Status::Loading, QStringLiteral("Exporting..."));
    auto path = OrviManager::exportVaultFilePath();
    if (!path) {
        UIUtils::showSimpleDialog(kFileSystemError, path.error());
        idle();
        co_return false;
    }
    // The vault as it is now, zipped on a worker while it stays open: closing it would let another process take its
    // lock meanwhile, and opening it again would decode every item on this thread.
    auto snapshot = OrviManager::snapshotOpenVault();
    if (!snapshot) {
        UIUtils::showSimpleDialog(kFileSystemError, snapshot.error());
        idle();
        co_return false;
    }
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    QFuture<std::optional<Result<QString>>> zipping =
        QtConcurrent::run([snapshot = snapshot.value(), target = path.value()]() -> std::optional<Result<QString>> {
            return OrviManager::archiveSnapshot(*snapshot, target, Durability::durable);
        });
    std::optional<Result<QString>> archive = co_await zipping;
    if (!self) {
        co_return false;
    }
    if (!*archive) {
        UIUtils::showSimpleDialog(kFileSystemError, archive->error());
        idle();
        co_return false;
    }
    console.info(QStringLiteral("path: ") + archive->value());
    setStatus(Status::Loading, QStringLiteral("Choose export path..."));
    // From here PendingExport drives the flow through its signals; the true returned below means
    // that the archive waits for a folder, not that it was delivered.
    m_export.offer(archive->value());
    co_return true;
}

void ExportScreenController::folderChosen(const QUrl& folder) {
    m_export.folderChosen(folder);
}

void ExportScreenController::folderCancelled() {
    m_export.folderCancelled();
}

void ExportScreenController::replaceConfirmed() {
    m_export.replaceConfirmed();
}

void ExportScreenController::replaceDeclined() {
    m_export.replaceDeclined();
}

QCoro::Task<bool> ExportScreenController::exportTo(QString folder, bool replace) {
    return m_export.deliverTo(std::move(folder), replace);
}
