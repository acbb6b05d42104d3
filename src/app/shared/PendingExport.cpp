/*
 * Takes an exported file from where it was made to the folder the user picks. offer() holds it,
 * folderChosen() or replaceConfirmed() enters deliverTo(), plan() decides on the calling thread,
 * and a worker does the move. A non-empty m_file means a file is held; delivery clears it, and so
 * does stepBack() under the removed rule. An existing target ends the first pass with a question,
 * and m_pendingFolder carries the folder over to the second.
 */
#include "PendingExport.h"

#include "archive/ExportTarget.h"
#include "common/Console.h"
#include "common/FileSystemMoves.h"
#include "common/OrviPaths.h"
#include "shell/NotificationsManager.h"
#include "shell/UIUtils.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {
const Console console(QStringLiteral("PendingExport"));
const QString kFileSystemError = QStringLiteral("File System Error");
} // namespace

PendingExport::PendingExport(QString doneSummary, Leftover leftover, QObject* parent)
    : QObject(parent), m_doneSummary(std::move(doneSummary)), m_leftover(leftover) {}

PendingExport::~PendingExport() {
    // Leaving with the chooser or the question open: the pause ends with m_pause, the file goes by its rule.
    // A move under way finishes on its worker and takes the file with it.
    if (m_leftover == Leftover::removed && holding() && !m_moving) {
        FileSystem::deleteFile(m_file).ok();
    }
}

QString PendingExport::fileName() const {
    return QFileInfo(m_file).fileName();
}

QString PendingExport::keptName() const {
    return ExportTarget::keptName(m_target);
}

void PendingExport::offer(const QString& file) {
    m_file = file;
    m_pendingFolder.clear();
    // The new pause is built before the old one is destroyed: with one already held the depth goes
    // 1, 2, 1, so the lock does not come back on in between.
    m_pause = std::make_unique<TimeLockPause>();
    emit folderRequested();
}

// A URL that is not local is passed on as text; plan() then finds no such folder and refuses it
// with the dialog.
void PendingExport::folderChosen(const QUrl& folder) {
    m_pause.reset();
    (void)deliverTo(folder.isLocalFile() ? folder.toLocalFile() : folder.toString(), false);
}

void PendingExport::folderCancelled() {
    m_pause.reset();
    stepBack();
}

void PendingExport::replaceConfirmed() {
    (void)deliverTo(m_pendingFolder, true);
}

void PendingExport::replaceDeclined() {
    stepBack();
}

// Under Leftover::kept the file stays held, so holding() is still true when settled goes out.
void PendingExport::stepBack() {
    m_pendingFolder.clear();
    if (m_leftover == Leftover::removed && holding()) {
        FileSystem::deleteFile(m_file).ok();
        m_file.clear();
    }
    emit settled();
}

PendingExport::Step PendingExport::plan(const QString& folder, bool replace) {
    m_pendingFolder.clear();
    // With nothing held, or the file gone from disk, the refusal is silent; the later ones show a
    // dialog.
    if (m_file.isEmpty() || !QFileInfo::exists(m_file)) {
        return Step::refused;
    }
    console.info(QStringLiteral("export path: ") + folder);
    m_target = QDir(folder).filePath(fileName());
    m_replace = replace;
    auto checked = QFileInfo(folder).isDir() ? ExportTarget::check(m_target, OrviPaths::main())
                                             : Result<void>::fail(QStringLiteral("%1 is not a folder.").arg(folder));
    if (!checked) {
        UIUtils::showSimpleDialog(kFileSystemError, checked.error());
        return Step::refused;
    }
    if (QFileInfo::exists(m_target) && !replace) {
        m_pendingFolder = folder;
        return Step::ask;
    }
    return Step::deliver;
}

// folder is taken by value: replaceConfirmed() passes m_pendingFolder, which plan() clears at
// once, and the text is needed after that.
QCoro::Task<bool> PendingExport::deliverTo(QString folder, bool replace) {
    QPointer<PendingExport> self{this};
    const Step step = plan(folder, replace);
    if (step == Step::ask) {
        emit settled();
        emit replaceRequested(m_target, keptName());
        co_return false;
    }
    if (step == Step::refused) {
        stepBack();
        co_return false;
    }
    emit delivering(folder);
    // A move across file systems copies the whole archive and syncs it: on a worker, so the window keeps drawing.
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    m_moving = true;
    // The worker gets copies and does not touch this object, which may be destroyed while the move
    // runs.
    QFuture<std::optional<Result<QString>>> moving =
        QtConcurrent::run([file = m_file, target = m_target, vault = OrviPaths::main(),
                           replace = m_replace]() -> std::optional<Result<QString>> {
            return ExportTarget::deliver(file, target, vault, replace);
        });
    std::optional<Result<QString>> moved = co_await moving;
    if (!self) {
        co_return false;
    }
    m_moving = false;
    // *moved is the Result inside the optional, so this tests whether the delivery failed, not
    // whether the optional is filled.
    if (!*moved) {
        UIUtils::showSimpleDialog(kFileSystemError, moved->error());
        stepBack();
        co_return false;
    }
    if (!moved->value().isEmpty()) {
        console.info(QStringLiteral("kept the replaced file as ") + moved->value());
    }
    // Read before m_file is cleared, since fileName() is derived from it.
    const QString name = fileName();
    m_file.clear();
    (void)NotificationsManager::notify(name, m_doneSummary);
    emit delivered();
    co_return true;
}
