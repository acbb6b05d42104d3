#pragma once

#include "shared/PendingExport.h"
#include "shell/ScreenController.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

// Writing the vault as an archive named after the wallet's address into a folder the user picks, after the vault
// password was proved. The archive is made in the temp folder with the box closed for that moment only, then moved.
// A file of that name already in the chosen folder is replaced only once the user agreed, and kept beside it with
// the time appended first; a folder inside the vault's own folder is refused.
class ExportScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int attempts READ attempts CONSTANT)

public:
    explicit ExportScreenController(QObject* parent = nullptr);

    int attempts() const { return m_attempts; }

    // The export button: password prompt, archive, then folderRequested.
    Q_INVOKABLE void unlock();
    // The folder chooser's answers; the inactivity lock is off while it is open.
    Q_INVOKABLE void folderChosen(const QUrl& folder);
    Q_INVOKABLE void folderCancelled();
    // The answers to replaceRequested.
    Q_INVOKABLE void replaceConfirmed();
    Q_INVOKABLE void replaceDeclined();

    // Completes true once the archive waits for its folder; false when the prompt was left or the archive failed.
    QCoro::Task<bool> unlockAsync();
    // Completes true once the archive is in the folder.
    QCoro::Task<bool> exportTo(QString folder, bool replace);

signals:
    void folderRequested();
    void replaceRequested(const QString& target, const QString& keptAs);
    // The export is over: the screen closes.
    void finished();

private:
    void idle();

    int m_attempts = 0;
    // The archive made in the temp folder; it stays there when the chooser is cancelled, until the next export.
    PendingExport m_export;
};
