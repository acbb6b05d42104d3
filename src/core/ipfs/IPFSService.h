#pragma once

#include "archive/ArchiveRestore.h"
#include "archive/RestoreSummary.h"
#include "common/Console.h"
#include "common/Result.h"
#include "ipfs/IPFS.h"
#include "records/HiveMetadata.h"
#include "remote/UploadArchive.h"
#include "remote/VaultLayout.h"

#include <QCoroTask>

#include <QObject>
#include <QPointer>

#include <functional>

#include <memory>
#include <optional>

class ConfigService;
class PersistenceService;

// Publishes the vault to the user's IPFS node through its mutable file system, one way and guarded by the vault
// metadata: the archive goes up only when the node's copy is older than the local state (or the local box changed
// since this device last published), after the node's previous vault file was copied into the history folder under
// its content hash. Nothing is merged here; when the node holds a newer vault the user is told so.
//
// Outcomes a person must see are announced through dialogRequested (the application shows them as dialogs, the
// command line prints them). The service must outlive the passes it runs; a pass that finds it gone stops.
class IPFSService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)

public:
    enum class Outcome { disabled, busy, published, alreadyInSync, notInSync, failed };

    // The registered service, or nullptr before start-up registered it.
    static IPFSService* to();

    // Finds ConfigService and PersistenceService in the service registry.
    IPFSService();
    // With services of the caller's own, and the process's IPFS object unless another is given.
    IPFSService(std::shared_ptr<ConfigService> config, std::shared_ptr<PersistenceService> persistence,
                IPFS* ipfs = nullptr);
    ~IPFSService() override;

    IPFS& ipfs() const { return *m_ipfs; }
    bool initialized() const { return m_initialized; }
    bool syncing() const { return m_syncing; }
    bool restoring() const { return m_restoring; }

    // "/{app}": the folder of every vault this application publishes, where the explorer starts.
    QString appPath() const;
    // "/{app}/{address}", and inside it the vault file, its metadata and the three folders.
    QString rootPath() const;
    QString vaultPath() const;
    QString metadataPath() const;
    QString historyPath() const;
    QString backupsPath() const;
    QString filesPath() const;
    QString baseUrl() const { return m_ipfs->client.baseUrl(); }

    // Applies the "ipfs ..." settings to the client, checks the connection and, when connected, makes the vault's
    // folders. True when the node answered.
    QCoro::Task<bool> init();
    // Lists the MFS root: true when that succeeds.
    QCoro::Task<bool> isConnected();
    // One publication attempt; dialogs say what a person must know.
    QCoro::Task<Outcome> sync();

    // Makes the local vault look like the vault archive at the MFS path (one of this vault's own), as the time
    // machine's restore does: the archive's items come back, local items it lacks go to the trash, nothing is
    // deleted, and the local box as it was is kept in the temp folder. Any failure leaves the vault as it was.
    // Restoring the node's current vault also takes its metadata as the local one: that is how a device that was
    // told "Local Not In Sync" catches up, and its next publication carries the restored state. One that would move
    // more than half of the live items to the trash needs trashGuard's agreement.
    QCoro::Task<Result<RestoreSummary>> restore(QString path, ArchiveRestore::TrashGuard trashGuard = {});

    // Whether the node's word for a content hash is one: letters and digits only (every base the node prints), so a
    // path built from it stays in its folder.
    static bool isContentHash(const QString& hash);

    // Joins MFS path segments with single "/".
    static QString join(const QString& folder, const QString& name);

signals:
    void dialogRequested(const QString& title, const QString& text);
    void syncingChanged();
    void restoringChanged();
    // The item box changed under the vault browser (a restore).
    void vaultReloadRequested();

private:
    // The node's metadata when it has some, or the map text of the failure that kept it from being read.
    struct ServerMetadata {
        std::optional<HiveMetadata> metadata;
        std::optional<QString> failure;
        // The node's metadata file as it is.
        QString text;
    };

    HiveMetadata obtainLocalMetadata() const;
    QCoro::Task<ServerMetadata> obtainServerMetadata();
    // The vault file's stat, none when the node has no vault file, or the text that ends the pass.
    QCoro::Task<Result<std::optional<FilesStatResponse>>> obtainServerStat();
    QCoro::Task<bool> copyToHistory(QString hash);
    // The archive to publish, with the SHA-256 of the box file it holds.
    QCoro::Task<Result<UploadArchive>> archiveOrvi();
    VaultLayout layout() const;
    // Publishes the local metadata, updated now, and keeps it as the local one.
    QCoro::Task<bool> syncLocalMetadata();
    // Whether the node's vault file is the one this device's unfinished publication moved into place.
    QCoro::Task<bool> holdsOwnPublication();
    // The box whose publication is done: what is still to publish is measured against it.
    void rememberPublished(const QString& boxHash);
    QCoro::Task<void> adoptServerMetadata();
    // The archive at the node's path into archivePath, while the service lasts.
    static QCoro::Task<Result<void>> download(QPointer<IPFSService> self, QString path, QString archivePath);
    // Given the content hash of the written file just before it moves into place; a failure stops the write there.
    using BeforeMove = std::function<Result<void>(const QString& contentHash)>;
    // Writes the local file under a temporary name beside path and then moves it into place, so the node's file at
    // path is always a whole one: the old or the new.
    QCoro::Task<IpfsResult<QString>> writeWhole(QString path, QString fileName, QString localFile,
                                                BeforeMove beforeMove = {});
    QString address() const;
    void showDialog(const QString& title, const QString& text);
    void setSyncing(bool value);
    void setRestoring(bool value);

    Console m_console{QStringLiteral("IPFSService")};
    std::shared_ptr<ConfigService> m_config;
    std::shared_ptr<PersistenceService> m_persistence;
    IPFS* m_ipfs;
    bool m_initialized = false;
    bool m_syncing = false;
    bool m_restoring = false;
};
