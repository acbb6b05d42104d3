#pragma once

#include "archive/RestoreSummary.h"
#include "common/Console.h"
#include "common/Result.h"
#include "s3/VaultVersion.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class S3Service;

// The vault's earlier versions in the S3 bucket, over the storage of an S3Service: listing them, and bringing one
// back (the time machine). Every operation runs on the caller's event loop and never throws; the object must
// outlive the operations it runs.
class S3Versions : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)
    Q_PROPERTY(double restoreProgress READ restoreProgress NOTIFY restoreProgressChanged)

public:
    // The registered time machine, or nullptr before start-up registered it.
    static S3Versions* to();

    explicit S3Versions(std::shared_ptr<S3Service> storage);
    ~S3Versions() override;

    S3Service& storage() const { return *m_storage; }
    bool restoring() const { return m_restoring; }
    // 0 to 1 through a restore; 1 once the last one ended.
    double restoreProgress() const { return m_restoreProgress; }

    // The vault's earlier versions in the bucket, newest first (ties by key, descending): the archives the sync
    // keeps in the backups folder as "{backupsPath}/{UTC time}/{name}.orvi" (the generations the sync sets aside,
    // and the copies S3Service::backup() makes), and every ".orvi" object at any depth under the history folder. The
    // current vault object is not one of them.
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
    void restoringChanged();
    void restoreProgressChanged();
    // A restore changed the item box: the vault browser reloads its list.
    void vaultReloadRequested();

private:
    Result<void> checkVersionKey(const QString& key) const;
    QCoro::Task<Result<void>> downloadVersion(QString key, QString archivePath);
    void setRestoring(bool value);
    void reportRestoreProgress(double value);

    Console m_console{QStringLiteral("S3Versions")};
    std::shared_ptr<S3Service> m_storage;
    bool m_restoring = false;
    double m_restoreProgress = 1;
};
