#pragma once

#include "ipfs/IpfsRecords.h"
#include "shell/ScreenController.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <optional>

// One row of the IPFS explorer as QML reads it.
struct IpfsEntryView {
    Q_GADGET
    QML_VALUE_TYPE(ipfsEntry)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString size MEMBER size)
    Q_PROPERTY(QString hash MEMBER hash)
    Q_PROPERTY(bool directory MEMBER directory)
    Q_PROPERTY(bool canBackup MEMBER canBackup)

public:
    QString name;
    // Readable, for files only.
    QString size;
    QString hash;
    bool directory = false;
    // A vault file outside the backups folder.
    bool canBackup = false;
};

// The application's folder on the user's node: every vault published from here, each with its history and backups.
// Only folders and vault files (".orvi") are listed; a vault file can be restored into the local vault, or copied
// into the backups folder under its content hash (the node refuses a second copy of the same content).
class IPFSExplorerScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY entriesChanged)
    Q_PROPERTY(bool canUp READ canUp NOTIFY entriesChanged)
    // Why the listing failed, while the status is Error.
    Q_PROPERTY(QString failure READ failure NOTIFY statusChanged)

public:
    explicit IPFSExplorerScreenController(QObject* parent = nullptr);

    QVariantList entries() const;
    QString currentPath() const { return m_currentPath; }
    bool canUp() const;
    QString failure() const { return m_failure; }

    Q_INVOKABLE void open(const QString& path) { (void)load(path); }
    Q_INVOKABLE void up();
    // A folder row opens it; a file row asks the screen to confirm its restore.
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void restore(int row) { (void)restoreAsync(row); }
    // The restore once more, after the user agreed that it moves most of the vault's items to the trash.
    Q_INVOKABLE void restoreAnyway(int row) { (void)restoreAsync(row, true); }
    Q_INVOKABLE void backup(int row) { (void)backupAsync(row); }

    // A listing that ends after a later one started is dropped: the folder shown is the one asked for last.
    QCoro::Task<void> load(QString path);
    // As the time machine's restore: a notification once done, then a publication when IPFS sync is on, so the
    // node holds the restored state too. trashAgreed: the user already agreed to a restore that moves more than half
    // of the items to the trash.
    QCoro::Task<bool> restoreAsync(int row, bool trashAgreed = false);
    QCoro::Task<bool> backupAsync(int row);

signals:
    void entriesChanged();
    void restoreRequested(int row, const QString& hash);
    // The restore would move more than half of the vault's live items to the trash: the screen asks again.
    void trashConfirmationRequested(int row, const QString& hash, int trashed, int live);

private:
    std::optional<FilesLsEntry> entryAt(int row) const;
    bool inBackups() const { return m_currentPath.contains(QStringLiteral("/Backups")); }

    QString m_currentPath;
    QList<FilesLsEntry> m_entries;
    QString m_failure;
    quint64 m_loads = 0;
};
