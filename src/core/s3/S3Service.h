#pragma once

#include "archive/RestoreSummary.h"
#include "common/Console.h"
#include "common/Durability.h"
#include "common/Result.h"
#include "common/TransferLimits.h"
#include "remote/VaultLayout.h"
#include "s3/S3Content.h"
#include "s3/S3CopyResult.h"
#include "s3/S3ListedObject.h"
#include "s3/S3ObjectStat.h"
#include "s3/S3Trouble.h"
#include "s3/S3WriteCondition.h"
#include "s3/VaultVersion.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Box;
class ConfigService;
struct ConfigS3;
class PersistenceService;
class S3Client;

// The one way to the S3 bucket: where each kind of object lives under the vault's address, the storage operations
// (all refused with "offline" while synchronisation is not allowed) and the vault synchronisation with its
// observable state. Every operation runs on the caller's event loop and never throws; each network request of the
// client gives up after the request time-out without progress. The service must outlive the operations it runs.
struct HiveOrviItem;

class S3Service : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool inSync READ inSync NOTIFY inSyncChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY progressValueChanged)
    Q_PROPERTY(qint64 storageSize READ storageSize NOTIFY storageSizeChanged)
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)
    Q_PROPERTY(double restoreProgress READ restoreProgress NOTIFY restoreProgressChanged)

public:
    static inline const QString kOffline = QStringLiteral("offline");
    // The object metadata key under which an upload carries the uploading device's vault metadata.
    static inline const QString kClientMetadata = QStringLiteral("client");
    static inline const QString kNotInSync = QStringLiteral("not in sync with server");
    // The server's item box, extracted into the temp folder under this name for the merge.
    static inline const QString kServerBoxName = QStringLiteral("temp_items");
    // The start of a failure whose cause is the vault object itself: it cannot be read or merged, so no sync gets
    // past it until replaceServerVault() puts this device's vault in its place.
    static inline const QString kUnreadableServerVault = QStringLiteral("The vault on the server cannot be read");
    // The start of a failure to keep a copy of the vault object before replacing it; nothing was uploaded.
    static inline const QString kBackupFailed =
        QStringLiteral("No copy of the vault on the server could be kept before replacing it");
    // The start of a failure of a conditional copy into place, or of finding the vault object replaced before an
    // unconditional one: another device uploaded meanwhile, and the sync merges again.
    static inline const QString kServerChanged = QStringLiteral("The vault on the server changed during the sync");
    // Whether the sync may replace the vault object when no copy of it could be kept: only when the user agreed.
    enum class Backup { required, waived };
    // "20250102T030405.678Z": sorts as it reads, and needs no character that keys or file systems treat specially.
    static inline const QString kBackupTimeFormat = QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'");

    // The registered service, or nullptr before start-up registered it.
    static S3Service* to();

    // Finds ConfigService and PersistenceService in the service registry; without the latter nothing may sync.
    S3Service();
    // With services of the caller's own rather than registered ones (a command that must not register settings,
    // whose start-up step writes).
    S3Service(std::shared_ptr<ConfigService> config, std::shared_ptr<PersistenceService> persistence);
    ~S3Service() override;

    // Run by the registry: starts the client set-up without waiting for it.
    void onInit();

    // Longest time one request may go without progress; takes effect with the next client (the current one is
    // dropped). 30 seconds unless changed.
    void setRequestTimeout(std::chrono::milliseconds timeout);
    // How long a request or a listing may take as a whole; takes effect with the next client, as the time-out does.
    void setTransferLimits(const TransferLimits& limits);
    // The pause between the two configuration fetches of a set-up with an empty endpoint; 2 seconds unless changed.
    void setConfigRetryDelay(std::chrono::milliseconds delay);
    // How that pause is taken: a real sleep unless a test counts the pauses instead of sitting them out.
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    void setConfigRetrySleep(Sleep sleep);

    // Takes the storage settings the user just saved: the next operation sets a client up with them.
    void useConfig(const ConfigS3& config);
    // Whether an endpoint is configured at all (it may still be wrong).
    bool isConfigured() const;
    // A failure of this service in words a person understands, with the technical text as the detail.
    S3Trouble explain(const QString& failure) const;

    bool syncing() const { return m_syncing; }
    bool inSync() const { return m_inSync; }
    double progressValue() const { return m_progressValue; }
    qint64 storageSize() const { return m_storageSize; }
    bool restoring() const { return m_restoring; }
    // 0 to 1 through a restore; 1 once the last one ended.
    double restoreProgress() const { return m_restoreProgress; }

    // "{address}/": the common prefix of everything the vault owner stores.
    QString rootPath() const;
    // "{address}/{address}.orvi".
    QString vaultPath() const;
    // The same for any address, such as the one a seed phrase yields before its vault is imported.
    static QString vaultPathFor(const QString& address);
    // "{address}/Backups", "{address}/History" (no trailing "/").
    QString backupsPath() const;
    QString historyPath() const;
    // "{address}/Files/{selected group}/".
    QString filesPath() const;
    // The vault object as content: path vaultPath, a directory of size 0 without a listed object.
    S3Content orviContent() const;

    // Fails with FailureKind::notFound only when the server answers 404 and a listing of the key shows no such object.
    QCoro::Task<Result<S3ObjectStat>> stat(S3Content content);
    // Server-side copy to "{backupsPath}/{UTC time}/{last segment of the path}", so every generation is kept.
    QCoro::Task<Result<S3CopyResult>> backup(S3Content content);
    // Puts the file at key with the user metadata "client" = metadata; returns the entity tag.
    QCoro::Task<Result<QString>> uploadFile(QString filePath, QString metadata, QString key);
    // Writes the object to localPath, which changes only once the whole object has arrived; returns localPath.
    // force lets it run while synchronisation is not allowed (importing a vault). An object larger than
    // OrviManager::kMaxExtractBytes is cut off and fails.
    QCoro::Task<Result<QString>> downloadFile(QString localPath, QString key, bool force = false,
                                              Durability durability = Durability::durable);
    // downloadFile for a vault archive: an object larger than OrviManager::kMaxExtractBytes is refused before any of
    // it is fetched. A missing object fails with a text isNotFound() recognises.
    QCoro::Task<Result<QString>> downloadArchive(QString localPath, QString key, bool force = false);
    // Whether the failure of a stat or a download says that the object is not there (rather than the bucket, the
    // connection or the credentials failing): the server's 404, never a text. stat() also has the listing confirm it.
    static bool isNotFound(const Failure& failure);
    QCoro::Task<Result<bool>> remove(S3Content content);
    // A zero-length marker "{parentPath}/{name}/" with the user metadata "client"; returns its entity tag.
    QCoro::Task<Result<QString>> createFolder(QString name, QString metadata, QString parentPath);
    // Bytes of every object under the prefix, at any depth.
    QCoro::Task<Result<qint64>> folderSize(QString prefix);
    // storageSize <- folderSize(rootPath); a failure is only logged.
    QCoro::Task<void> fetchStorageSize();
    // One level of the prefix: its folders first (listing order), then its objects other than the folder's own
    // marker, those outside the owner's folder and, when extensions (".orvi") are given, those of other extensions.
    QCoro::Task<Result<QList<S3Content>>> fetch(QStringList extensions, QString prefix);

    // The metadata text for an upload: the stored "vault metadata" (or a fresh record when there is none or it
    // cannot be read) with this device and application and updatedTime now. JSON in printable ASCII, as S3
    // metadata must be. The setting is not written.
    QString updatedLocalMetadata() const;

    // Downloads the vault object, merges it into the local item box and uploads the result. Success false when
    // synchronisation is not allowed or already running. Nothing is uploaded that lacks an item the local vault
    // held when the sync began; syncing is false again and the box watched again on every way out. Nothing is
    // uploaded either when the merged items are the server's. An upload goes under a temporary key, is checked
    // (size, and MD5 where the entity tag is one) and copied into place only if the vault object is still the one
    // merged; when another device replaced it meanwhile the sync merges again, a few times at most. The object it
    // replaces is first copied into the backups folder, and the upload fails when that copy fails unless backup is
    // waived.
    QCoro::Task<Result<bool>> sync(Backup backup = Backup::required);
    // The way out when the vault object cannot be read: uploads this device's vault in its place without a merge,
    // after copying the object into the backups folder (nothing is uploaded when that copy fails). In sync after.
    QCoro::Task<Result<bool>> replaceServerVault();
    // Whether a sync failed on the vault object itself (kUnreadableServerVault), or on keeping its copy
    // (kBackupFailed).
    static bool isUnreadableServerVault(const QString& failure);
    static bool isBackupFailure(const QString& failure);
    // Archives the local vault and uploads it as the vault object (keeping a backup of the object it replaces).
    QCoro::Task<Result<bool>> upSync();
    // Downloads the vault object and merges it into the local item box (success false when not allowed).
    QCoro::Task<Result<bool>> downSync();
    // Merges the server box of the downloaded archive (which it removes) into the local item box. The server box is
    // unpacked as "temp_items" and opened with crash recovery off: a damaged or foreign box is a failure, never an
    // empty box.
    QCoro::Task<Result<void>> mergeItems(QString archivePath);
    void reportSyncProgress(double value);

    // The vault's earlier versions in the bucket, newest first (ties by key, descending): the archives this service
    // keeps in the backups folder as "{backupsPath}/{UTC time}/{name}.orvi" (the generations the sync sets aside, and
    // the copies backup() makes), and every ".orvi" object at any depth under the history folder. The current vault
    // object is not one of them.
    QCoro::Task<Result<QList<VaultVersion>>> vaultVersions();
    // Makes the local vault look like the version at key, in a way the next sync keeps (VersionRestore): the
    // version's items come back stamped with the present, local items it lacks go to the trash, nothing is deleted.
    // The version must be a ".orvi" object in the vault's own folder and open with the vault key; a failure at any
    // step (download, archive, key, write) leaves the vault exactly as it was. Before the change the local box file
    // is copied into the temp folder (RestoreSummary::keptCopy). Needs the vault's box open for changes; refused
    // while a sync or another restore runs. restoring is true meanwhile and restoreProgress moves from 0 to 1; a
    // done restore emits vaultReloadRequested and counts one vault change. It does not sync: the caller does, when
    // synchronisation is on, so the other devices take the restored state. One that would move more than half of
    // the live items to the trash needs trashGuard's agreement (ArchiveRestore::TrashGuard).
    QCoro::Task<Result<RestoreSummary>> restoreVersion(QString key,
                                                       std::function<bool(qsizetype, qsizetype)> trashGuard = {});

signals:
    void syncingChanged();
    void inSyncChanged();
    void progressValueChanged();
    void storageSizeChanged();
    void restoringChanged();
    void restoreProgressChanged();
    // The item box may have changed while nobody watched it (the merge, the reopening around an upload, a restore):
    // the vault browser reloads its list.
    void vaultReloadRequested();

private:
    QCoro::Task<void> setUp();
    QCoro::Task<Result<std::shared_ptr<S3Client>>> prepare();
    // One stat, download, merge and upload of a sync.
    QCoro::Task<Result<bool>> syncRound(std::vector<std::shared_ptr<const HiveOrviItem>> baseline, Backup backup,
                                        bool& vaultTouched);
    // The upload part of a sync; baseline holds the items whose identifiers the uploaded vault must still contain,
    // and condition what the vault object must still be (absent for a first upload).
    QCoro::Task<Result<bool>> upSyncKeeping(std::vector<std::shared_ptr<const HiveOrviItem>> baseline,
                                            S3WriteCondition condition = S3WriteCondition::absent(),
                                            Backup backup = Backup::required);
    // The archive of the vault to upload, or none when its items are those this sync downloaded.
    QCoro::Task<Result<std::optional<QString>>> archiveVault(std::vector<std::shared_ptr<const HiveOrviItem>> baseline);
    // Copies the vault object (of this entity tag) into the backups folder, unless the newest generation there
    // already is that object.
    QCoro::Task<Result<void>> keepServerCopy(QString etag);
    // The checked upload of the archive to the vault object under the condition; returns the new entity tag.
    QCoro::Task<Result<QString>> putVault(QString archivePath, QString metadata, S3WriteCondition condition);
    // Whether the server evaluates a copy's If-Match, found out once per client with the object at probeSource.
    QCoro::Task<Result<bool>> honoursConditions(std::shared_ptr<S3Client> client, QString probeSource);
    QCoro::Task<void> pruneBackups();
    // The objects of a listing of the backups folder that are generations this service wrote.
    QList<S3ListedObject> backupGenerations(const QList<S3ListedObject>& objects) const;
    Result<void> checkVersionKey(const QString& key) const;
    static Result<void> checkArchiveSize(const QString& key, qint64 bytes);
    QCoro::Task<Result<void>> downloadVersion(QString key, QString archivePath);
    void setRestoring(bool value);
    void reportRestoreProgress(double value);

    bool canSync() const;
    bool hasUsableClient() const;
    VaultLayout layout() const;
    QString address() const;
    void setSyncing(bool value);
    void setInSync(bool value);
    void setStorageSize(qint64 value);

    Console m_console{QStringLiteral("S3Service")};
    std::shared_ptr<ConfigService> m_config;
    std::shared_ptr<PersistenceService> m_persistence;
    std::shared_ptr<S3Client> m_client;
    QString m_initError;
    std::chrono::milliseconds m_requestTimeout{30000};
    TransferLimits m_transferLimits;
    std::chrono::milliseconds m_configRetryDelay{2000};
    Sleep m_configRetrySleep;

    bool m_syncing = false;
    bool m_inSync = false;
    double m_progressValue = 0.05;
    qint64 m_storageSize = 0;
    bool m_restoring = false;
    double m_restoreProgress = 1;
    // The server's items as this sync round downloaded them; null when it downloaded none.
    std::shared_ptr<const std::vector<std::shared_ptr<const HiveOrviItem>>> m_downloaded;
    // The client whose server was probed for conditional writes, and the answer.
    std::weak_ptr<S3Client> m_probedClient;
    bool m_honoursConditions = false;
};
