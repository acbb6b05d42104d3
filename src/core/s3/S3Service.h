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

#include <QDateTime>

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

// The one way to the S3 bucket: the client's set-up, where each kind of object lives under the vault's address
// (VaultLayout), and the storage operations, all refused with "offline" while synchronisation is not allowed. The
// synchronisation (S3Sync) and the earlier versions (S3Versions) work through it. Every operation runs on the
// caller's event loop and never throws; each network request of the client gives up after the request time-out
// without progress. The service must outlive the operations it runs.

class S3Service : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 storageSize READ storageSize NOTIFY storageSizeChanged)

public:
    static inline const QString kOffline = QStringLiteral("offline");
    // The object metadata key under which an upload carries the uploading device's vault metadata.
    static inline const QString kClientMetadata = QStringLiteral("client");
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

    // The clock the storage stamps backups with and measures the age of backups and uploads against: the system's
    // UTC time unless a test moves it.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);
    QDateTime now() const;

    // Takes the storage settings the user just saved: the next operation sets a client up with them.
    void useConfig(const ConfigS3& config);
    // Whether an endpoint is configured at all (it may still be wrong).
    bool isConfigured() const;
    // A failure of this service in words a person understands, with the technical text as the detail.
    S3Trouble explain(const QString& failure) const;

    qint64 storageSize() const { return m_storageSize; }

    // A sync and a restore both change the vault and the vault object: one runs at a time, whichever it is.
    enum class Activity { none, syncing, restoring };
    Activity activity() const { return m_activity; }
    void setActivity(Activity activity) { m_activity = activity; }

    // Whether the settings allow synchronisation (and a wallet is unlocked).
    bool canSync() const;
    // The client set up with the configuration, set up now when there is none yet.
    QCoro::Task<Result<std::shared_ptr<S3Client>>> prepare();
    // The unlocked vault's address; empty without one.
    QString address() const;
    PersistenceService* persistence() const { return m_persistence.get(); }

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

    // The objects of a listing of the backups folder that are generations the sync wrote.
    QList<S3ListedObject> backupGenerations(const QList<S3ListedObject>& objects) const;
    // Whether an object of this size may be fetched as a vault archive.
    static Result<void> checkArchiveSize(const QString& key, qint64 bytes);

signals:
    void storageSizeChanged();
    // The configuration now names another storage, which may hold another vault or an older one.
    void storageReplaced();

private:
    QCoro::Task<void> setUp();
    bool hasUsableClient() const;
    VaultLayout layout() const;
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
    Clock m_clock;

    qint64 m_storageSize = 0;
    Activity m_activity = Activity::none;
};
