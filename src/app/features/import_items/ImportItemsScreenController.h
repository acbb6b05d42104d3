#pragma once

#include "migrate/ItemImport.h"
#include "shared/TimeLockPause.h"
#include "shell/ScreenController.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

struct ImportedSource;

// Items from another manager's export into the vault: the file read and mapped on a worker, a preview of what will be
// added and what will not be carried, then one all-or-nothing write. Nothing touches the vault before import().
class ImportItemsScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)
    Q_PROPERTY(QStringList formats READ formats CONSTANT)
    // Empty: told from the file's content.
    Q_PROPERTY(QString format READ format WRITE setFormat NOTIFY changed)
    Q_PROPERTY(QString detectedFormat READ detectedFormat NOTIFY changed)
    Q_PROPERTY(bool needsPassword READ needsPassword NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString keyFile READ keyFile NOTIFY changed)
    Q_PROPERTY(bool keepDuplicates READ keepDuplicates WRITE setKeepDuplicates NOTIFY changed)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)
    // [{category, count}], by category name.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    // [{title, username}] of the first entries.
    Q_PROPERTY(QVariantList firstEntries READ firstEntries NOTIFY changed)
    Q_PROPERTY(QStringList losses READ losses NOTIFY changed)
    Q_PROPERTY(QStringList duplicates READ duplicates NOTIFY changed)
    // Entries the file holds twice (same title, username and URL), after the first.
    Q_PROPERTY(QStringList repeated READ repeated NOTIFY changed)
    // How far the reading or the import has come, from 0 to 1; -1 while it cannot tell (a database's key derivation).
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    static constexpr int kFirstEntries = 5;

    explicit ImportItemsScreenController(QObject* parent = nullptr);
    ~ImportItemsScreenController() override;

    QString filePath() const { return m_filePath; }
    QStringList formats() const;
    QString format() const { return m_format; }
    void setFormat(const QString& format);
    QString detectedFormat() const { return m_detected; }
    bool needsPassword() const;
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    QString keyFile() const { return m_keyFile; }
    bool keepDuplicates() const { return m_keepDuplicates; }
    void setKeepDuplicates(bool keep);
    bool hasPreview() const { return m_source != nullptr; }
    int itemCount() const { return m_itemCount; }
    QVariantList categories() const { return m_categories; }
    QVariantList firstEntries() const { return m_firstEntries; }
    QStringList losses() const { return m_losses; }
    QStringList duplicates() const { return m_duplicates; }
    QStringList repeated() const { return m_repeated; }
    double progress() const { return m_progress; }
    QString error() const { return m_error; }

    // A chooser leaves the window inactive while the user browses: the inactivity lock waits for its answer.
    Q_INVOKABLE void chooserOpened();
    Q_INVOKABLE void chooserClosed();
    Q_INVOKABLE void fileChosen(const QUrl& file);
    Q_INVOKABLE void keyFileChosen(const QUrl& file);
    Q_INVOKABLE void previewPressed();
    Q_INVOKABLE void importPressed();

    // Reads the file and plans the import against the vault; completes true with a preview to show.
    QCoro::Task<bool> preview();
    // Writes the previewed items; completes with the number added, or -1 after a refusal (shown in error()).
    QCoro::Task<int> importItems();

signals:
    void changed();
    void progressChanged();
    // The import is in the vault: the screen goes back.
    void imported(int count);

private:
    // What the worker made of a write: the plan, and the prepared box when the plan adds anything.
    struct Written {
        Result<ItemImport::Plan> plan = Result<ItemImport::Plan>::fail(QString());
        std::optional<Result<ItemImport::Prepared>> prepared;
    };
    static constexpr int kWriteAttempts = 3;
    QCoro::Task<Result<std::pair<ItemImport::Plan, QString>>> writeOffThread(ImportProgressSink progress);

    // The parts of a job the bar spans: reading then mapping for a preview, mapping then writing for an import.
    enum class Job { preview, replan, import };
    // The worker's reports, as a percentage of the job it stores; the GUI thread reads it on a timer while busy, so
    // the worker never touches this object, which may be gone before it ends.
    ImportProgressSink startProgress(const QString& label, Job job);
    void stopProgress();
    void showProgress();

    void choosePath(const QString& path);
    void forgetPreview();
    void refuse(const QString& message);
    // Plans the read source against the vault; progress carries on the preview's bar, or a bar of its own.
    QCoro::Task<bool> replan(ImportProgressSink progress = {});

    QString m_filePath;
    QString m_format;
    QString m_detected;
    QString m_password;
    QString m_keyFile;
    bool m_keepDuplicates = false;
    std::shared_ptr<const ImportedSource> m_source;
    int m_itemCount = 0;
    QVariantList m_categories;
    QVariantList m_firstEntries;
    QStringList m_losses;
    QStringList m_duplicates;
    QStringList m_repeated;
    double m_progress = -1;
    QString m_progressLabel;
    std::shared_ptr<std::atomic<int>> m_progressShare;
    QTimer m_progressTimer;
    QString m_error;
    std::unique_ptr<TimeLockPause> m_chooserPause;
};
