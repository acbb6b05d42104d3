/*
 * Takes the open vault to an archive in a folder the user picks, in two coroutines joined by
 * signals. unlockAsync asks for the password, zips a snapshot on a worker, gives the archive to
 * m_export and emits folderRequested; the chooser's answer then leads into exportTo, which plans,
 * may stop to ask about replacing a file, and delivers. m_export carries the archive and the
 * pending folder between these steps, so exportTo relies on an unlockAsync that got as far as
 * hold(). The global time lock is off from folderRequested until the chooser answers.
 */
#include "ExportScreenController.h"

#include "archive/OrviManager.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"
#include "shell/NotificationsManager.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {
const Console console(QStringLiteral("ExportScreenController"));

// Built outside the coroutine: GCC 12 cannot place an initializer list's array in a coroutine frame.
QVariantMap passwordPromptParameters() {
    return {{QStringLiteral("mode"), QStringLiteral("password_prompt")}};
}

const QString kFileSystemError = QStringLiteral("File System Error");
} // namespace

ExportScreenController::ExportScreenController(QObject* parent) : ScreenController(parent) {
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
    // A prompt left without a result gives a variant that differs from true, so the export ends
    // here with no dialog and the status untouched.
    if (!self || proved != QVariant(true)) {
        co_return false;
    }
    // Asked after the prompt rather than before it: another export may have begun while this one
    // waited for the password.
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
            // The lambda owns copies of the snapshot and the target and uses nothing of the
            // controller, so the worker can finish even if the screen is destroyed meanwhile.
            return OrviManager::archiveSnapshot(*snapshot, target, Durability::durable);
        });
    std::optional<Result<QString>> archive = co_await zipping;
    if (!self) {
        co_return false;
    }
    // The star reaches the Result inside the optional; testing the optional itself would only tell
    // that a value is there, not that zipping worked.
    if (!*archive) {
        UIUtils::showSimpleDialog(kFileSystemError, archive->error());
        idle();
        co_return false;
    }
    // Held before the signal goes out, because the answer to it runs exportTo, which reads the
    // archive from m_export.
    m_export.hold(archive->value());
    console.info(QStringLiteral("path: ") + archive->value());
    setStatus(Status::Loading, QStringLiteral("Choose export path..."));
    // Switched off ahead of the signal: a directly connected slot could answer at once, and its
    // switching on must come last. Both chooser answers switch it on again.
    Globals::timeLockEnabled = false;
    emit folderRequested();
    co_return true;
}

void ExportScreenController::folderChosen(const QUrl& folder) {
    Globals::timeLockEnabled = true;
    (void)exportTo(folder.isLocalFile() ? folder.toLocalFile() : folder.toString(), false);
}

void ExportScreenController::folderCancelled() {
    Globals::timeLockEnabled = true;
    // The archive stays in the temp folder until the next export replaces it.
    idle();
}

void ExportScreenController::replaceConfirmed() {
    (void)exportTo(m_export.pendingFolder(), true);
}

void ExportScreenController::replaceDeclined() {
    idle();
}

// Runs up to twice for one export: first with replace false, then, if plan() answered ask, again
// from replaceConfirmed with the pending folder and replace true. The folder is taken by value
// because it must outlive the caller across the sleep.
QCoro::Task<bool> ExportScreenController::exportTo(QString folder, bool replace) {
    QPointer<ExportScreenController> self{this};
    const PendingExport::Step step = m_export.plan(folder, replace);
    if (step == PendingExport::Step::ask) {
        // The status goes back first, so the screen is not left loading while the question is
        // open.
        idle();
        emit replaceRequested(m_export.target(), m_export.keptName());
        co_return false;
    }
    if (step == PendingExport::Step::refused) {
        idle();
        co_return false;
    }
    setStatus(Status::Loading, QStringLiteral("Exporting to: ") + folder);
    co_await QCoro::sleepFor(std::chrono::seconds(1));
    if (!self) {
        co_return false;
    }
    // Read before deliver(), so the notification's name does not depend on what delivery leaves in
    // m_export.
    const QString name = m_export.fileName();
    if (!m_export.deliver()) {
        idle();
        co_return false;
    }
    (void)NotificationsManager::notify(name, QStringLiteral("Successfully Exported Vault"));
    idle();
    emit finished();
    co_return true;
}
