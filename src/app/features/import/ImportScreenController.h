#pragma once

#include "shell/ScreenController.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

// Restoring an existing vault on a device that has none: its archive comes from the vault's own copy in the cloud
// bucket or from a file, the seed phrase proves it opens, the box goes into place and password creation writes a new
// wallet file. Every attempt unpacks into a scratch folder of its own, so nothing an earlier attempt left behind can
// be taken for this archive's box; a box already in place is kept aside before it is replaced.
class ImportScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool fileMode READ fileMode WRITE setFileMode NOTIFY changed)
    Q_PROPERTY(QString seed READ seed WRITE setSeed NOTIFY changed)
    Q_PROPERTY(QString seedError READ seedError NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY changed)
    Q_PROPERTY(QString filePathError READ filePathError NOTIFY changed)

public:
    // "ImportMode.orvi" (the default) and "ImportMode.file", as the mode is named in logs.
    static QString modeText(bool fileMode);

    explicit ImportScreenController(QObject* parent = nullptr);

    bool fileMode() const { return m_fileMode; }
    void setFileMode(bool fileMode);
    QString seed() const { return m_seed; }
    // Line breaks are removed, as in every seed phrase field.
    void setSeed(const QString& seed);
    QString seedError() const;
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path);
    QString filePathError() const;

    // The file chooser's answers.
    Q_INVOKABLE void fileChosen(const QUrl& file);
    Q_INVOKABLE void fileCancelled();
    Q_INVOKABLE void continuePressed();

    // Completes true once the box is in place and password creation is open.
    QCoro::Task<bool> importVault();

signals:
    void changed();

private:
    // The vault's copy in the bucket, downloaded into scratch; empty after a failure (already shown).
    QCoro::Task<QString> downloadVault(QString scratch);
    bool installBox(const QString& unpackedBox);
    void idle();

    bool m_fileMode = false;
    QString m_seed;
    QString m_filePath;
    bool m_touched = false;
};
