#include "ExportScreenController.h"

#include "archive/ExportTarget.h"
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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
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
    if (!self || proved != QVariant(true)) {
        co_return false;
    }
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
    // Closed only while the archive is made, so no write lands in the middle of it.
    HiveManager::closeBoxes();
    auto archive = OrviManager::createArchive(OrviPaths::hive(), path.value());
    auto reopened = HiveManager::openBoxes();
    if (!archive || !reopened) {
        UIUtils::showSimpleDialog(kFileSystemError, !archive ? archive.error() : reopened.error());
        idle();
        co_return false;
    }
    m_archive = archive.value();
    console.info(QStringLiteral("path: ") + m_archive);
    setStatus(Status::Loading, QStringLiteral("Choose export path..."));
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
    (void)exportTo(m_pendingFolder, true);
}

void ExportScreenController::replaceDeclined() {
    m_pendingFolder.clear();
    idle();
}

QCoro::Task<bool> ExportScreenController::exportTo(QString folder, bool replace) {
    QPointer<ExportScreenController> self{this};
    if (m_archive.isEmpty() || !QFileInfo::exists(m_archive)) {
        idle();
        co_return false;
    }
    const QString name = QFileInfo(m_archive).fileName();
    const QString target = QDir(folder).filePath(name);
    console.info(QStringLiteral("export path: ") + folder);
    if (!QFileInfo(folder).isDir()) {
        UIUtils::showSimpleDialog(kFileSystemError, QStringLiteral("%1 is not a folder.").arg(folder));
        idle();
        co_return false;
    }
    if (auto checked = ExportTarget::check(target, OrviPaths::main()); !checked) {
        UIUtils::showSimpleDialog(kFileSystemError, checked.error());
        idle();
        co_return false;
    }
    if (QFileInfo::exists(target) && !replace) {
        m_pendingFolder = folder;
        idle();
        emit replaceRequested(target, ExportTarget::keptName(target));
        co_return false;
    }
    m_pendingFolder.clear();
    setStatus(Status::Loading, QStringLiteral("Exporting to: ") + folder);
    co_await QCoro::sleepFor(std::chrono::seconds(1));
    if (!self) {
        co_return false;
    }
    auto delivered = ExportTarget::deliver(m_archive, target, OrviPaths::main(), replace);
    if (!delivered) {
        UIUtils::showSimpleDialog(kFileSystemError, delivered.error());
        idle();
        co_return false;
    }
    if (!delivered.value().isEmpty()) {
        console.info(QStringLiteral("kept the replaced file as ") + delivered.value());
    }
    m_archive.clear();
    (void)NotificationsManager::notify(name, QStringLiteral("Successfully Exported Vault"));
    idle();
    emit finished();
    co_return true;
}
