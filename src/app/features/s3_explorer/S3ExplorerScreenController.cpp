/*
 * Drives a bucket browser whose rows come from a folder listing or from the vault's version
 * history, a choice made at construction. Actions arrive as row numbers and pass through a plain
 * slot into a coroutine, which after a successful change calls load() to fetch the rows anew;
 * errors go through failed(), which keeps the rows. The coroutines hold a QPointer to this object
 * and test it after a wait before using members, because the screen can close meanwhile. A
 * download has two steps: downloadAsync() fills a temp file and asks for a folder, then
 * downloadTo() or downloadCancelled() answers.
 */
#include "S3ExplorerScreenController.h"

#include "archive/ArchiveRestore.h"
#include "common/Console.h"
#include "common/FileSystemMoves.h"
#include "common/OrviPaths.h"
#include "common/RelativeTime.h"
#include "common/SafeNames.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "s3/ByteSize.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "s3/S3Versions.h"
#include "settings/PersistenceService.h"
#include "shell/NotificationsManager.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

namespace {
const Console console(QStringLiteral("S3ExplorerScreenController"));

// Shows the version's time in the local zone: 12:00:00 UTC reads as 14:00:00 at UTC+2.
QString versionName(const VaultVersion& version) {
    return version.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

S3ExplorerScreenController::S3ExplorerScreenController(QObject* parent)
    : ScreenController(parent),
      m_timeMachine(Router::instance().parameter(QStringLiteral("type")) == QStringLiteral("time_machine")) {
    // The mode is already settled in the initializer list, which the first load needs because
    // rootPath() depends on it.
    setStatus(Status::Loading);
    (void)load(rootPath());
}

// Empty in the time machine, where load() does not use the path, and without an S3Service, where
// load() stops before using it.
QString S3ExplorerScreenController::rootPath() const {
    const S3Service* s3 = S3Service::to();
    return s3 && !m_timeMachine ? s3->filesPath() : QString();
}

// Gives both modes one shape, so restore and backup need not know which list a row came from. A
// version is rebuilt as an S3Content from its key, size and time. A row outside the current list,
// negative ones included, gives nullopt.
std::optional<S3Content> S3ExplorerScreenController::contentAt(int row) const {
    if (m_timeMachine) {
        if (row < 0 || row >= m_versions.size()) {
            return std::nullopt;
        }
        const VaultVersion& version = m_versions[row];
        S3Content content;
        content.name = S3Content::lastSegment(version.key);
        content.path = version.key;
        content.size = version.bytes;
        content.object = S3ListedObject{version.key, version.bytes, version.time, {}};
        return content;
    }
    if (row < 0 || row >= m_contents.size()) {
        return std::nullopt;
    }
    return m_contents[row];
}

QString S3ExplorerScreenController::rowTitle(int row) const {
    if (m_timeMachine && row >= 0 && row < m_versions.size()) {
        return versionName(m_versions[row]);
    }
    const auto content = contentAt(row);
    return content ? content->name : QString();
}

QVariantList S3ExplorerScreenController::entries() const {
    QVariantList rows;
    const qsizetype count = m_timeMachine ? m_versions.size() : m_contents.size();
    for (int i = 0; i < count; ++i) {
        // i stays below the size of the list that contentAt() reads in this mode, so the optional
        // holds a value.
        const S3Content content = *contentAt(i);
        S3EntryView row;
        row.name = rowTitle(i);
        row.directory = content.type == S3ContentType::directory;
        // An entry of 0 bytes shows neither size nor age.
        if (content.size >= 1) {
            row.subtitle = ByteSize::format(content.size);
            row.age = content.updatedTimeAgo();
        }
        row.version = !row.directory && content.isVaultFile();
        // Copying a backup generation into the backups folder again would only make a second copy of it.
        row.canBackup = row.version && !content.path.contains(QStringLiteral("Backups/"));
        rows << QVariant::fromValue(row);
    }
    return rows;
}

QString S3ExplorerScreenController::displayPath() const {
    if (m_timeMachine) {
        return QStringLiteral("Earlier versions of this vault, newest first");
    }
    const S3Service* s3 = S3Service::to();
    QString shown = m_currentPath;
    // The prefix is the service's rootPath(), not this class's rootPath(). If it is "abc/", the
    // path "abc/Files/g/" is shown as "Root/Files/g/".
    if (s3 && shown.startsWith(s3->rootPath())) {
        shown = QStringLiteral("Root/") + shown.mid(s3->rootPath().size());
    }
    return shown;
}

// The starting folder is the top: up() never climbs above it, though the bucket has levels over
// it.
bool S3ExplorerScreenController::canUp() const {
    return !m_timeMachine && m_currentPath != rootPath();
}

// Ends Loading after success and failure alike. The status depends on whether the current mode's
// list has rows, so a failed action over a filled list returns to Success.
void S3ExplorerScreenController::idle() {
    setStatus(m_timeMachine ? (m_versions.isEmpty() ? Status::Empty : Status::Success)
                            : (m_contents.isEmpty() ? Status::Empty : Status::Success));
}

// Leaves Loading before the dialog opens, so the rows are usable again whatever the user does with
// it.
void S3ExplorerScreenController::failed(const QString& title, const QString& error) {
    console.error(title + QStringLiteral(": ") + error);
    idle();
    UIUtils::showSimpleDialog(title, error);
}

// m_currentPath is empty until a first listing succeeds, so a reload after a failed start begins
// at the root.
void S3ExplorerScreenController::reload() {
    (void)load(m_currentPath.isEmpty() ? rootPath() : m_currentPath);
}

void S3ExplorerScreenController::up() {
    if (!canUp()) {
        return;
    }
    QString parent = m_currentPath;
    // Folder paths end in a slash. Without the chop, lastIndexOf() would find that slash and the
    // path would not change. "abc/Files/g/docs/" loses its slash, then is cut after the last one
    // left, giving "abc/Files/g/".
    parent.chop(1);
    parent = parent.left(parent.lastIndexOf(QLatin1Char('/')) + 1);
    (void)load(parent);
}

// The path is taken by value because callers pass m_currentPath or a temporary, and a reference
// could change or dangle while the coroutine waits.
QCoro::Task<void> S3ExplorerScreenController::load(QString path) {
    QPointer<S3ExplorerScreenController> self{this};
    S3Service* s3 = S3Service::to();
    if (!s3) {
        failed(QStringLiteral("Fetch Error"), QStringLiteral("offline -> load()"));
        co_return;
    }
    setStatus(Status::Loading);
    if (m_timeMachine) {
        S3Versions* timeMachine = S3Versions::to();
        if (!timeMachine) {
            failed(QStringLiteral("Fetch Error"), QStringLiteral("offline -> load()"));
            co_return;
        }
        auto versions = co_await timeMachine->vaultVersions();
        // Only locals of the coroutine frame, such as self, may be read until this test passes.
        if (!self) {
            co_return;
        }
        if (!versions) {
            failed(QStringLiteral("Fetch Error"), versions.error() + QStringLiteral(" -> load()"));
            co_return;
        }
        m_versions = versions.value();
    } else {
        auto listed = co_await s3->fetch({}, path);
        if (!self) {
            co_return;
        }
        if (!listed) {
            failed(QStringLiteral("Fetch Error"), listed.error() + QStringLiteral(" -> load()"));
            co_return;
        }
        // List and path change together, and only after success. A failed listing thus leaves
        // m_currentPath naming the folder whose rows are shown, which is where uploads and new
        // folders go.
        m_contents = listed.value();
        m_currentPath = path;
    }
    emit entriesChanged();
    idle();
    (void)s3->fetchStorageSize();
}

void S3ExplorerScreenController::activate(int row) {
    const auto content = contentAt(row);
    if (busy() || !content) {
        return;
    }
    // A file that is neither a folder nor a vault archive does nothing when activated.
    if (content->type == S3ContentType::directory) {
        (void)load(content->path);
    } else if (content->isVaultFile()) {
        emit restoreRequested(row, rowTitle(row));
    }
}

void S3ExplorerScreenController::restore(int row) {
    (void)restoreAsync(row);
}

void S3ExplorerScreenController::restoreAnyway(int row) {
    (void)restoreAsync(row, true);
}

// A restore can take two calls. Without agreement the guard may refuse, and the screen is asked to
// confirm; restoreAnyway() then starts over with trashAgreed set. The result is true once the
// vault is restored, even if the sync afterwards fails.
QCoro::Task<bool> S3ExplorerScreenController::restoreAsync(int row, bool trashAgreed) {
    QPointer<S3ExplorerScreenController> self{this};
    S3Versions* versions = S3Versions::to();
    S3Sync* s3 = S3Sync::to();
    const auto content = contentAt(row);
    if (!versions || !s3 || !content || content->type != S3ContentType::file || !content->isVaultFile()) {
        co_return false;
    }
    // Taken before the wait, since the row may name another entry once the list is replaced.
    const QString title = rowTitle(row);
    setStatus(Status::Loading, QStringLiteral("Restoring..."));
    const ArchiveRestore::TrashQuestion question(trashAgreed);
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    ArchiveRestore::TrashGuard guard = question.guard();
    auto restored = co_await versions->restoreVersion(content->path, std::move(guard));
    if (!self) {
        co_return false;
    }
    // A refusal also arrives as a failed restore, so it must be tested first. Otherwise the user
    // would see "Restore Failed" in place of the question.
    if (!restored && question.refused()) {
        idle();
        emit trashConfirmationRequested(row, title, int(question.trashed()), int(question.live()));
        co_return false;
    }
    if (!restored) {
        failed(QStringLiteral("Restore Failed"), restored.error());
        co_return false;
    }
    console.info(QStringLiteral("restored %1 items, %2 to the trash; the box before is kept as %3")
                     .arg(restored.value().restored)
                     .arg(restored.value().trashed)
                     .arg(restored.value().keptCopy));
    (void)NotificationsManager::notify(title, QStringLiteral("Vault Restored"));
    const auto* settings = ServiceRegistry::global().find<PersistenceService>();
    if (settings && settings->sync.get()) {
        // The restored items carry the time of the restore, so the sync makes them the bucket's state too.
        setStatus(Status::Loading, QStringLiteral("Syncing..."));
        auto synced = co_await s3->sync();
        // Still true, because the restore was complete before the sync began.
        if (!self) {
            co_return true;
        }
        // A failed sync does not undo the restore; it is reported, and the list is still reloaded
        // below.
        if (!synced) {
            UIUtils::showSimpleDialog(QStringLiteral("Sync Failed"),
                                      QStringLiteral("The vault is restored on this device; the next sync takes it "
                                                     "to the cloud. ") +
                                          synced.error());
        }
    }
    co_await load(m_currentPath);
    co_return true;
}

void S3ExplorerScreenController::backup(int row) {
    (void)backupAsync(row);
}

QCoro::Task<bool> S3ExplorerScreenController::backupAsync(int row) {
    QPointer<S3ExplorerScreenController> self{this};
    S3Service* s3 = S3Service::to();
    // A copy held in the coroutine frame: it outlives the wait even if the list is replaced.
    const auto content = contentAt(row);
    // The rule behind canBackup in entries(), applied again because the row comes in as a bare
    // number.
    if (!s3 || !content || !content->isVaultFile() || content->path.contains(QStringLiteral("Backups/"))) {
        co_return false;
    }
    setStatus(Status::Loading, QStringLiteral("Backing up..."));
    auto copied = co_await s3->backup(*content);
    if (!self) {
        co_return false;
    }
    if (!copied) {
        failed(QStringLiteral("Error Backup"), copied.error());
        co_return false;
    }
    console.info(QStringLiteral("success: ") + copied.value().etag);
    co_await load(m_currentPath.isEmpty() ? rootPath() : m_currentPath);
    co_return true;
}

// Compares with the folders of the listing on screen, case-sensitively. A file of the same name
// does not count, nor does a folder created elsewhere since the last load.
QString S3ExplorerScreenController::folderNameError(const QString& name) const {
    if (QString invalid = Utils::validateFolderName(name); !invalid.isEmpty()) {
        return invalid;
    }
    for (const S3Content& content : m_contents) {
        if (content.type == S3ContentType::directory && content.name == name) {
            return QStringLiteral("Folder Already Exists");
        }
    }
    return {};
}

bool S3ExplorerScreenController::createFolder(const QString& name) {
    const QString error = folderNameError(name);
    // The error is recognised by its text, so this literal must stay identical to the one
    // folderNameError() returns. If they differ, the duplicate falls through to the silent branch
    // below.
    if (error == QStringLiteral("Folder Already Exists")) {
        UIUtils::showSimpleDialog(error, QStringLiteral("\"%1\" already exists.").arg(name));
        return false;
    }
    if (!error.isEmpty()) {
        return false;
    }
    (void)createFolderAsync(name);
    return true;
}

QCoro::Task<bool> S3ExplorerScreenController::createFolderAsync(QString name) {
    QPointer<S3ExplorerScreenController> self{this};
    S3Service* s3 = S3Service::to();
    // Checked again because this coroutine can be called without createFolder().
    if (m_timeMachine || !s3 || !folderNameError(name).isEmpty()) {
        co_return false;
    }
    setStatus(Status::Loading);
    auto created = co_await s3->createFolder(name, s3->updatedLocalMetadata(), m_currentPath);
    if (!self) {
        co_return false;
    }
    if (!created) {
        failed(QStringLiteral("Create Folder Failed"), QStringLiteral("Error: ") + created.error());
        co_return false;
    }
    (void)NotificationsManager::notify(name, QStringLiteral("Folder Created"));
    co_await load(m_currentPath);
    co_return true;
}

void S3ExplorerScreenController::remove(int row) {
    (void)removeAsync(row);
}

QCoro::Task<bool> S3ExplorerScreenController::removeAsync(int row) {
    QPointer<S3ExplorerScreenController> self{this};
    S3Service* s3 = S3Service::to();
    if (m_timeMachine || !s3 || row < 0 || row >= m_contents.size()) {
        co_return false;
    }
    // Copied, not referenced: a load that ends during the wait replaces m_contents and would leave
    // a reference dangling.
    const S3Content content = m_contents[row];
    setStatus(Status::Loading);
    auto removed = co_await s3->remove(content);
    if (!self) {
        co_return false;
    }
    if (!removed) {
        failed(QStringLiteral("Delete Failed"), QStringLiteral("Error: ") + removed.error());
        co_return false;
    }
    (void)NotificationsManager::notify(content.name, QStringLiteral("Successfully Deleted"));
    co_await load(m_currentPath);
    co_return true;
}

void S3ExplorerScreenController::upload(const QUrl& file) {
    (void)uploadAsync(file.isLocalFile() ? file.toLocalFile() : file.toString());
}

QCoro::Task<bool> S3ExplorerScreenController::uploadAsync(QString file) {
    QPointer<S3ExplorerScreenController> self{this};
    S3Service* s3 = S3Service::to();
    if (m_timeMachine || !s3) {
        co_return false;
    }
    console.info(QStringLiteral("picked: ") + file);
    const auto* config = ServiceRegistry::global().find<ConfigService>();
    // Without a ConfigService the limit is 0, so any file of 1 byte or more is refused. A file
    // exactly at the limit passes.
    const qint64 limit = config ? config->app().settings.maxUploadSize : 0;
    // QFileInfo reports size 0 for a missing file, which passes here; the outcome of uploadFile()
    // then decides.
    if (QFileInfo(file).size() > limit) {
        idle();
        UIUtils::showSimpleDialog(QStringLiteral("File Too Large"), QStringLiteral("Upload size limit is ") +
                                                                        ByteSize::format(limit) +
                                                                        QStringLiteral(" per file"));
        co_return false;
    }
    const QString name = QFileInfo(file).fileName();
    setStatus(Status::Loading);
    // The object key is the folder path plus the bare file name: "abc/Files/g/" and "a.pdf" give
    // "abc/Files/g/a.pdf". This relies on the path's trailing slash.
    auto uploaded = co_await s3->uploadFile(file, s3->updatedLocalMetadata(), m_currentPath + name);
    if (!self) {
        co_return false;
    }
    if (!uploaded) {
        failed(QStringLiteral("Upload Failed"), QStringLiteral("Error: ") + uploaded.error());
        co_return false;
    }
    (void)NotificationsManager::notify(name, QStringLiteral("Successfully Uploaded"));
    co_await load(m_currentPath);
    co_return true;
}

void S3ExplorerScreenController::download(int row) {
    (void)downloadAsync(row);
}

// First half of a download. On success the status stays Loading, and the file waits until
// downloadTo() or downloadCancelled() answers folderRequested(). True means only that the file
// reached the temp folder.
QCoro::Task<bool> S3ExplorerScreenController::downloadAsync(int row) {
    QPointer<S3ExplorerScreenController> self{this};
    S3Service* s3 = S3Service::to();
    if (m_timeMachine || !s3 || row < 0 || row >= m_contents.size() || m_contents[row].type != S3ContentType::file) {
        co_return false;
    }
    const S3Content content = m_contents[row];
    // Whatever the bucket calls it, the file gets a plain name of its own in the temp folder.
    const QString name = SafeNames::plainFileName(content.path);
    auto local = SafeNames::claimFreePath(OrviPaths::temp(), name);
    if (!local) {
        failed(QStringLiteral("Failed To Download"), local.error() + QStringLiteral(" -> download()"));
        co_return false;
    }
    setStatus(Status::Loading);
    auto downloaded = co_await s3->downloadFile(local.value(), content.path);
    if (!self) {
        co_return false;
    }
    if (!downloaded) {
        // Clears what the failed download left at the claimed path. An error from this deletion is
        // ignored, so the user sees the download's own.
        FileSystem::deleteFile(local.value()).ok();
        failed(QStringLiteral("Failed To Download"), downloaded.error() + QStringLiteral(" -> download()"));
        co_return false;
    }
    // File, name and pause are set before the signal, because a directly connected receiver may
    // call downloadTo() at once, which reads the first two and ends the pause.
    m_downloaded = local.value();
    m_downloadName = name;
    m_chooserPause = std::make_unique<TimeLockPause>();
    emit folderRequested();
    co_return true;
}

void S3ExplorerScreenController::downloadTo(const QUrl& folder) {
    // The chooser has closed, so the pause ends before the move starts, whether or not the move
    // succeeds.
    m_chooserPause.reset();
    finishDownload(folder.isLocalFile() ? folder.toLocalFile() : folder.toString());
}

void S3ExplorerScreenController::downloadCancelled() {
    m_chooserPause.reset();
    // The file stays in the temp folder.
    idle();
}

// Second half of a download. m_downloaded is cleared only on success, so after a refused folder or
// a failed move a further call still knows the file. An empty value means nothing is waiting, and
// the call just ends Loading.
bool S3ExplorerScreenController::finishDownload(const QString& folder) {
    console.info(QStringLiteral("export path: ") + folder);
    if (m_downloaded.isEmpty()) {
        idle();
        return false;
    }
    if (FileSystem::isInside(folder, OrviPaths::main())) {
        failed(QStringLiteral("Failed To Download"),
               QStringLiteral("%1 lies inside the vault's own folder; choose a folder outside it.").arg(folder));
        return false;
    }
    // A file already there keeps its name: the download takes the next free one.
    auto target = SafeNames::claimFreePath(folder, m_downloadName);
    // A failed claim is turned into a failed move, so the branch below reports both kinds of
    // error.
    auto moved = target ? FileSystem::moveFile(m_downloaded, target.value()) : Result<QString>::fail(target.error());
    if (!moved) {
        // Only a claimed path is cleaned up; when the claim itself failed, there is no target to
        // delete.
        if (target) {
            FileSystem::deleteFile(target.value()).ok();
        }
        failed(QStringLiteral("Failed To Download"), moved.error() + QStringLiteral(" -> download()"));
        return false;
    }
    (void)NotificationsManager::notify(QFileInfo(target.value()).fileName(), QStringLiteral("Downloaded File"));
    m_downloaded.clear();
    idle();
    return true;
}
