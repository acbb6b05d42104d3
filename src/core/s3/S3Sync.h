#pragma once

#include "common/Console.h"
#include "common/Result.h"
#include "s3/S3WriteCondition.h"

#include <QCoroTask>

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class S3Client;
class S3Service;
struct HiveOrviItem;

// The vault's synchronisation with the S3 bucket, over the storage of an S3Service: its observable state and
// progress, the rounds of download, merge (S3Merge.cpp) and checked upload (S3Upload.cpp), and the way past a vault
// object that cannot be read. Every operation runs on the caller's event loop and never throws; the object must
// outlive the operations it runs.
class S3Sync : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool inSync READ inSync NOTIFY inSyncChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY progressValueChanged)

public:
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

    // The registered synchronisation, or nullptr before start-up registered it.
    static S3Sync* to();

    explicit S3Sync(std::shared_ptr<S3Service> storage);
    ~S3Sync() override;

    S3Service& storage() const { return *m_storage; }
    bool syncing() const { return m_syncing; }
    bool inSync() const { return m_inSync; }
    double progressValue() const { return m_progressValue; }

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

signals:
    void syncingChanged();
    void inSyncChanged();
    void progressValueChanged();
    // The item box may have changed while nobody watched it (the merge, the reopening around an upload): the vault
    // browser reloads its list.
    void vaultReloadRequested();

private:
    using Items = std::vector<std::shared_ptr<const HiveOrviItem>>;

    // One stat, download, merge and upload of a sync.
    QCoro::Task<Result<bool>> syncRound(Items baseline, Backup backup, bool& vaultTouched);
    // The upload part of a sync; baseline holds the items whose identifiers the uploaded vault must still contain,
    // and condition what the vault object must still be (absent for a first upload).
    QCoro::Task<Result<bool>> upSyncKeeping(Items baseline, S3WriteCondition condition = S3WriteCondition::absent(),
                                            Backup backup = Backup::required);
    // The archive of the vault to upload, or none when its items are those this sync downloaded.
    QCoro::Task<Result<std::optional<QString>>> archiveVault(Items baseline);
    // Copies the vault object (of this entity tag) into the backups folder, unless the newest generation there
    // already is that object.
    QCoro::Task<Result<void>> keepServerCopy(QString etag);
    // The checked upload of the archive to the vault object under the condition; returns the new entity tag.
    QCoro::Task<Result<QString>> putVault(QString archivePath, QString metadata, S3WriteCondition condition);
    // Whether the server evaluates a copy's If-Match, found out once per client with the object at probeSource.
    QCoro::Task<Result<bool>> honoursConditions(std::shared_ptr<S3Client> client, QString probeSource);
    QCoro::Task<void> pruneBackups();
    void setSyncing(bool value);
    void setInSync(bool value);

    Console m_console{QStringLiteral("S3Sync")};
    std::shared_ptr<S3Service> m_storage;
    bool m_syncing = false;
    bool m_inSync = false;
    double m_progressValue = 0.05;
    // The server's items as this sync round downloaded them; null when it downloaded none.
    std::shared_ptr<const Items> m_downloaded;
    // The client whose server was probed for conditional writes, and the answer.
    std::weak_ptr<S3Client> m_probedClient;
    bool m_honoursConditions = false;
};
