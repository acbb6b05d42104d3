#pragma once

#include "s3/S3Content.h"
#include "s3/VaultVersion.h"
#include "shared/TimeLockPause.h"
#include "shell/ScreenController.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// One row of the explorer as QML reads it.
struct S3EntryView {
    Q_GADGET
    QML_VALUE_TYPE(s3Entry)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString age MEMBER age)
    Q_PROPERTY(bool directory MEMBER directory)
    Q_PROPERTY(bool version MEMBER version)
    Q_PROPERTY(bool canBackup MEMBER canBackup)

public:
    QString name;
    // The size, for files of at least one byte.
    QString subtitle;
    // How long ago the object was written, when the listing says.
    QString age;
    bool directory = false;
    // A vault archive (".orvi"): it offers Restore in place of Download and Delete.
    bool version = false;
    // A vault archive outside the backups folder, which a server-side copy can keep there.
    bool canBackup = false;
};

// The vault's part of the bucket, in one of two modes chosen by the route parameter "type": the user's files
// ("explorer", {address}/Files/{group}/: browse, new folder, upload, download, delete) or the time machine
// ("time_machine": the vault's earlier versions wherever the sync keeps them, newest first, each restorable).
// Every storage operation runs through S3Service; a failure leaves the list as it was and names the operation.
class S3ExplorerScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool timeMachine READ timeMachine CONSTANT)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QString displayPath READ displayPath NOTIFY entriesChanged)
    Q_PROPERTY(bool canUp READ canUp NOTIFY entriesChanged)

public:
    explicit S3ExplorerScreenController(QObject* parent = nullptr);

    bool timeMachine() const { return m_timeMachine; }
    QVariantList entries() const;
    // The current path with the owner's folder shown as "Root/".
    QString displayPath() const;
    bool canUp() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void up();
    // A folder row opens it; a version row asks the screen to confirm a restore.
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void restore(int row);
    // The restore once more, after the user agreed that it moves most of the vault's items to the trash.
    Q_INVOKABLE void restoreAnyway(int row);
    // A server-side copy of the archive into the backups folder.
    Q_INVOKABLE void backup(int row);
    // "" when the name may be created here, else what the dialog says ("Invalid Folder Name", "Folder Already
    // Exists").
    Q_INVOKABLE QString folderNameError(const QString& name) const;
    // Starts creating the folder and answers true, or answers false: an invalid name (shown by the field) or one a
    // listed folder has, which the dialog "Folder Already Exists" reports.
    Q_INVOKABLE bool createFolder(const QString& name);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void upload(const QUrl& file);
    Q_INVOKABLE void download(int row);
    Q_INVOKABLE void downloadTo(const QUrl& folder);
    Q_INVOKABLE void downloadCancelled();

    QCoro::Task<void> load(QString path);
    // trashAgreed: the user already agreed to a restore that moves more than half of the items to the trash.
    QCoro::Task<bool> restoreAsync(int row, bool trashAgreed = false);
    QCoro::Task<bool> backupAsync(int row);
    QCoro::Task<bool> createFolderAsync(QString name);
    QCoro::Task<bool> removeAsync(int row);
    QCoro::Task<bool> uploadAsync(QString file);
    QCoro::Task<bool> downloadAsync(int row);
    bool finishDownload(const QString& folder);

signals:
    void entriesChanged();
    void restoreRequested(int row, const QString& name);
    // The restore would move more than half of the vault's live items to the trash: the screen asks again.
    void trashConfirmationRequested(int row, const QString& name, int trashed, int live);
    // The downloaded file waits in the temp folder for the user to pick where it goes.
    void folderRequested();

private:
    QString rootPath() const;
    // The row's entry in either mode (a version as the object it is), if the row exists.
    std::optional<S3Content> contentAt(int row) const;
    QString rowTitle(int row) const;
    void idle();
    void failed(const QString& title, const QString& error);

    bool m_timeMachine = false;
    QString m_currentPath;
    QList<S3Content> m_contents;
    QList<VaultVersion> m_versions;
    // The downloaded file and the name it should have, while the folder chooser is open.
    QString m_downloaded;
    QString m_downloadName;
    // While the folder chooser of a download is open; ends with the screen too.
    std::unique_ptr<TimeLockPause> m_chooserPause;
};
