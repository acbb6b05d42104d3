#pragma once

#include "shared/TimeLockPause.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>

// A file an export made in the temp folder, on its way to the folder the user picks: the folder chooser (with the
// inactivity lock paused until it answers), the refusal of a folder inside the vault's own, the question before a
// file of the same name is replaced (kept beside it with the time appended first), the move on a worker, and the
// notification once the file is there. Every refusal and failure is told in the dialog "File System Error". The
// screen's controller owns one and turns its signals into its status and its way out.
class PendingExport : public QObject {
    Q_OBJECT

public:
    enum class Step {
        // The file may go into the folder.
        deliver,
        // A file of that name is there: ask whether to replace it (target() and keptName() say what).
        ask,
        // Refused or nothing held; the dialog, if any, is shown.
        refused,
    };
    // What becomes of the held file when the user steps back (chooser cancelled, replacing declined, a refusal) or
    // the owner goes away with it.
    enum class Leftover {
        // Stays in the temp folder until the next export replaces it.
        kept,
        // Removed: a copy of a secret must not stay behind.
        removed,
    };

    // doneSummary is the notification's summary once the file is delivered; its body is the file's name.
    PendingExport(QString doneSummary, Leftover leftover, QObject* parent = nullptr);
    ~PendingExport() override;

    // Holds file and asks for its folder (folderRequested); the inactivity lock stays paused until the chooser
    // answers or this object goes away.
    void offer(const QString& file);
    // The chooser's answers.
    void folderChosen(const QUrl& folder);
    void folderCancelled();
    // The answers to replaceRequested.
    void replaceConfirmed();
    void replaceDeclined();

    // Completes true once the file is in folder; false when it asked, was refused or failed (settled was emitted).
    QCoro::Task<bool> deliverTo(QString folder, bool replace);

    bool holding() const { return !m_file.isEmpty(); }
    bool choosing() const { return m_pause != nullptr; }
    QString fileName() const;
    QString pendingFolder() const { return m_pendingFolder; }
    QString target() const { return m_target; }
    QString keptName() const;

signals:
    void folderRequested();
    void replaceRequested(const QString& target, const QString& keptAs);
    // The move into folder has begun.
    void delivering(const QString& folder);
    // Back at rest without delivering: asked, declined, refused, cancelled or failed.
    void settled();
    // The file is in its folder and the notification is posted.
    void delivered();

private:
    Step plan(const QString& folder, bool replace);
    void stepBack();

    const QString m_doneSummary;
    const Leftover m_leftover;
    QString m_file;
    QString m_pendingFolder;
    QString m_target;
    bool m_replace = false;
    bool m_moving = false;
    std::unique_ptr<TimeLockPause> m_pause;
};
