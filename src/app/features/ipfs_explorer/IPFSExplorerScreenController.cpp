/*
 * Browses the vault archives on the user's IPFS node, restores one or copies it to the backups
 * folder. load is the one place that replaces m_entries and, after the constructor, m_currentPath,
 * and it does so only with a listing that succeeded. The screen names entries by row, an index
 * into m_entries, which entryAt turns into a copy. The counter m_loads lets a newer load overrule
 * an older one that is still waiting. Restoring may take two calls: the first can end in a
 * question about the trash, the second brings the agreement.
 */
#include "IPFSExplorerScreenController.h"

#include "archive/ArchiveRestore.h"
#include "common/Console.h"
#include "common/ServiceRegistry.h"
#include "ipfs/IPFSService.h"
#include "s3/ByteSize.h"
#include "settings/PersistenceService.h"
#include "shell/Icons.h"
#include "shell/NotificationsManager.h"
#include "shell/UIUtils.h"

#include <QPointer>

namespace {
const Console console(QStringLiteral("IPFSExplorerScreenController"));
// Serves both the listing's filter and the names of backups, so a copy made by backupAsync() shows
// up when its folder is opened.
const QString kVaultSuffix = QStringLiteral(".orvi");
} // namespace

IPFSExplorerScreenController::IPFSExplorerScreenController(QObject* parent) : ScreenController(parent) {
    const IPFSService* ipfs = IPFSService::to();
    m_currentPath = ipfs ? ipfs->appPath() : QStringLiteral("/");
    setStatus(Status::Loading);
    (void)load(m_currentPath);
}

// Builds the rows anew on each read, in the order of m_entries and without skipping any, so a row
// number from the screen fits entryAt().
QVariantList IPFSExplorerScreenController::entries() const {
    QVariantList rows;
    for (const FilesLsEntry& entry : m_entries) {
        IpfsEntryView row;
        row.name = entry.name;
        row.hash = entry.hash;
        row.directory = entry.isDirectory();
        // The node lists a folder with size 0, which would read as an empty folder.
        row.size = row.directory ? QString() : ByteSize::format(entry.size);
        // A backup copied into the backups folder again would only be refused as already there.
        row.canBackup = !row.directory && !inBackups();
        rows << QVariant::fromValue(row);
    }
    return rows;
}

// The app's own folder is the top: up() does nothing there, and nothing without the service
// either.
bool IPFSExplorerScreenController::canUp() const {
    const IPFSService* ipfs = IPFSService::to();
    return ipfs && m_currentPath != ipfs->appPath();
}

// Returns a copy, because callers keep the entry across waits during which load() may replace the
// list. A row out of range gives nullopt.
std::optional<FilesLsEntry> IPFSExplorerScreenController::entryAt(int row) const {
    if (row < 0 || row >= m_entries.size()) {
        return std::nullopt;
    }
    return m_entries[row];
}

void IPFSExplorerScreenController::up() {
    if (!canUp()) {
        return;
    }
    // For /a/b the last slash is at 2 and the parent is /a. For /a it is at 0, and cutting there
    // would leave an empty path, so the root is used.
    const qsizetype slash = m_currentPath.lastIndexOf(QLatin1Char('/'));
    (void)load(slash > 0 ? m_currentPath.left(slash) : QStringLiteral("/"));
}

QCoro::Task<void> IPFSExplorerScreenController::load(QString path) {
    QPointer<IPFSExplorerScreenController> self{this};
    // Each run takes the next number. If run 1 is still waiting when run 2 starts, m_loads is 2,
    // so run 1 finds its number outdated and drops its listing; otherwise a slow answer could
    // overwrite the folder opened last.
    const quint64 serial = ++m_loads;
    IPFSService* ipfs = IPFSService::to();
    setStatus(Status::Loading);
    if (!ipfs) {
        m_failure = QStringLiteral("the IPFS service is not running");
        setStatus(Status::Error);
        co_return;
    }
    // Opened before any connection test of this run: the client does not know the stored address yet.
    if (!ipfs->initialized()) {
        (void)co_await ipfs->init();
        // An overruled run leaves without setting a status, since that now belongs to the newer
        // run.
        if (!self || serial != m_loads) {
            co_return;
        }
    }
    auto listed = co_await ipfs->ipfs().files.ls(path, true);
    if (!self || serial != m_loads) {
        co_return;
    }
    // The entries and the path stay as they were, so up() still starts from the last folder that
    // could be listed.
    if (!listed) {
        m_failure = listed.error().mapText();
        console.error(QStringLiteral("ls %1: %2").arg(path, m_failure));
        setStatus(Status::Error);
        co_return;
    }
    m_entries.clear();
    for (const FilesLsEntry& entry : listed.value().entries) {
        // Folders stay so that they can be opened; of the files, only names ending in the suffix
        // are shown. The comparison is case-sensitive.
        if (entry.isDirectory() || entry.name.endsWith(kVaultSuffix)) {
            m_entries << entry;
        }
    }
    // Set together with the entries and before the signal, because rows are joined to this path
    // when they are opened, restored or backed up.
    m_currentPath = path;
    emit entriesChanged();
    // Judged after the filter: a folder holding only other files counts as empty.
    setStatus(m_entries.isEmpty() ? Status::Empty : Status::Success);
}

// A folder opens at once. A file only raises a signal, and nothing on the node or in the vault
// changes until restoreAsync() is called.
void IPFSExplorerScreenController::activate(int row) {
    const auto entry = entryAt(row);
    if (busy() || !entry) {
        return;
    }
    if (entry->isDirectory()) {
        (void)load(IPFSService::join(m_currentPath, entry->name));
    } else {
        emit restoreRequested(row, entry->hash);
    }
}

QCoro::Task<bool> IPFSExplorerScreenController::restoreAsync(int row, bool trashAgreed) {
    QPointer<IPFSExplorerScreenController> self{this};
    IPFSService* ipfs = IPFSService::to();
    // Taken before the wait: the hash is still needed for the messages afterwards, when the row
    // may mean something else.
    const auto entry = entryAt(row);
    if (!ipfs || !entry || entry->isDirectory() || busy()) {
        co_return false;
    }
    setStatus(Status::Loading, QStringLiteral("Restoring..."));
    const ArchiveRestore::TrashQuestion question(trashAgreed);
    // Named, not temporaries of the co_await expression: GCC 12 destroys those twice.
    const QString path = IPFSService::join(m_currentPath, entry->name);
    ArchiveRestore::TrashGuard guard = question.guard();
    auto restored = co_await ipfs->restore(path, std::move(guard));
    if (!self) {
        co_return false;
    }
    setStatus(Status::Success);
    // A restore stopped by the guard is a question and not an error. The counts go out with the
    // row, and a second call with trashAgreed true carries the user's consent.
    if (!restored && question.refused()) {
        emit trashConfirmationRequested(row, entry->hash, int(question.trashed()), int(question.live()));
        co_return false;
    }
    if (!restored) {
        console.error(QStringLiteral("restore failed: ") + restored.error());
        UIUtils::showSimpleDialog(QStringLiteral("Restore Failed"), restored.error());
        co_return false;
    }
    const RestoreSummary& summary = restored.value();
    console.info(QStringLiteral("restored %1 items, %2 to the trash; the box before is kept as %3")
                     .arg(summary.restored)
                     .arg(summary.trashed)
                     .arg(summary.keptCopy));
    (void)NotificationsManager::notify(entry->hash, QStringLiteral("Vault Restored"));
    UIUtils::showSnackBar(QStringLiteral("Vault Restored"),
                          QStringLiteral("%1 item(s) restored from %2, %3 moved to the trash. Your vault as it "
                                         "was before is kept in %4")
                              .arg(summary.restored)
                              .arg(entry->hash)
                              .arg(summary.trashed)
                              .arg(summary.keptCopy),
                          Icons::check());
    const auto* settings = ServiceRegistry::global().find<PersistenceService>();
    // With publishing off the restore ends here, its status already set to Success. With it on,
    // the status becomes Loading again and the load() after the publication settles it.
    if (settings && settings->ipfsSync.get()) {
        // The restored items carry the time of the restore, so the publication makes them the node's state too; what
        // it finds to say comes as the service's dialogs.
        setStatus(Status::Loading, QStringLiteral("Publishing..."));
        (void)co_await ipfs->sync();
        if (!self) {
            // Still true: the restore itself was finished before the publication began.
            co_return true;
        }
        // The publication set the node's previous vault aside: the folder shown may have changed.
        co_await load(m_currentPath);
    }
    co_return true;
}

QCoro::Task<bool> IPFSExplorerScreenController::backupAsync(int row) {
    QPointer<IPFSExplorerScreenController> self{this};
    IPFSService* ipfs = IPFSService::to();
    const auto entry = entryAt(row);
    // Repeats the rule behind canBackup, because the row may come from a list the screen drew
    // earlier.
    if (!ipfs || !entry || entry->isDirectory() || inBackups() || busy()) {
        co_return false;
    }
    const QString folder = ipfs->backupsPath();
    // The copy is named after the node's hash: only a real one keeps it inside the backups folder.
    if (!IPFSService::isContentHash(entry->hash)) {
        UIUtils::showSimpleDialog(QStringLiteral("Error Backing Up"),
                                  QStringLiteral("The node lists no content hash for %1, so it cannot be named in %2.")
                                      .arg(entry->name, folder));
        co_return false;
    }
    setStatus(Status::Loading, QStringLiteral("Backing up..."));
    // The destination comes first, the source second. A file with hash H becomes H.orvi in the
    // backups folder, so backing up the same content again meets the same name.
    auto copied = co_await ipfs->ipfs().files.cp(IPFSService::join(folder, entry->hash + kVaultSuffix),
                                                 IPFSService::join(m_currentPath, entry->name));
    if (!self) {
        co_return false;
    }
    setStatus(Status::Success);
    if (copied) {
        UIUtils::showSnackBar(QStringLiteral("Success"), QStringLiteral("Successfully backed up ") + entry->hash,
                              Icons::check());
        co_return true;
    }
    // Follows from naming copies by hash: an existing name means this content is already kept, so
    // the user gets a notice and no error is logged.
    if (copied.error().saysAlreadyHasEntry()) {
        UIUtils::showSimpleDialog(QStringLiteral("Already Backed Up"),
                                  QStringLiteral("You already have a backup of this vault with hash: ") + entry->hash);
    } else {
        console.error(QStringLiteral("backup failed: ") + copied.error().mapText());
        UIUtils::showSimpleDialog(QStringLiteral("Error Backing Up"),
                                  QStringLiteral("Failed to copy ") + entry->hash + QStringLiteral(" to ") + folder +
                                      QStringLiteral(" with error: ") + copied.error().mapText());
    }
    co_return false;
}
