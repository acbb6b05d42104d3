#pragma once

#include <QString>

// A file an export made in the temp folder, waiting for the folder the user picks, and its way there: a folder
// inside the vault's own is refused, a file of the same name is replaced only once the user agreed (and kept beside
// it with the time appended first). Every refusal and failure is told in the dialog "File System Error".
class PendingExport {
public:
    enum class Step {
        // The file may go into the folder: call deliver().
        deliver,
        // A file of that name is there: ask whether to replace it (target() and keptName() say what), then call
        // plan() again for pendingFolder() with replace set.
        ask,
        // Refused or nothing held; the dialog, if any, is shown.
        refused,
    };

    void hold(const QString& file) { m_file = file; }
    bool holding() const { return !m_file.isEmpty(); }
    QString fileName() const;
    QString pendingFolder() const { return m_pendingFolder; }
    QString target() const { return m_target; }
    QString keptName() const;

    Step plan(const QString& folder, bool replace);
    // Moves the held file to target(), replacing what is there only when the plan was made with replace; true once
    // it is there.
    bool deliver();
    // Forgets the file; with removeFile it is deleted too (a copy of a secret must not stay behind).
    void release(bool removeFile);

private:
    QString m_file;
    QString m_pendingFolder;
    QString m_target;
    bool m_replace = false;
};
