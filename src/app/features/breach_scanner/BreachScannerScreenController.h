#pragma once

#include "shared/ItemActions.h"
#include "shared/ItemKey.h"

#include "breach/BreachScan.h"
#include "shell/ScreenController.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <memory>

// The Breach Scanner screen: the vault's passwords against the Pwned Passwords corpus, in a downloaded file (the
// default) or online by range after the user agreed to what leaves the machine. The results live in this object only.
class BreachScannerScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    // "file" or "online".
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY sourceChanged)
    // The online service's address (the setting "breach range url"), named in the confirmation.
    Q_PROPERTY(QString rangeUrl READ rangeUrl CONSTANT)
    Q_PROPERTY(bool onlineConfirmed READ onlineConfirmed NOTIFY sourceChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool scanned READ scanned NOTIFY resultsChanged)
    Q_PROPERTY(int passwords READ passwords NOTIFY resultsChanged)
    // One row per breached password: {title, field, count, hiveKey}.
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)

public:
    explicit BreachScannerScreenController(QObject* parent = nullptr);
    ~BreachScannerScreenController() override;

    QString source() const { return m_source; }
    void setSource(const QString& source);
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path);
    QString rangeUrl() const { return m_rangeUrl; }
    bool onlineConfirmed() const { return m_onlineConfirmed; }
    double progress() const { return m_progress; }
    bool scanned() const { return m_scanned; }
    int passwords() const { return m_passwords; }
    QVariantList results() const { return m_results; }

    // Online without the user's agreement asks for it (onlineConfirmationRequested) and sends nothing.
    Q_INVOKABLE void scan();
    // The user agreed that the first 5 hex digits of each password's SHA-1 go to rangeUrl: the scan goes ahead.
    Q_INVOKABLE void confirmOnline();
    // A file chooser's URL ("file:///…") as a path.
    Q_INVOKABLE void setFileUrl(const QUrl& url) { setFilePath(url.toLocalFile()); }
    Q_INVOKABLE void openItem(const QString& hiveKey) {
        (void)ItemActions::openFound(ItemKey::fromRouteText(hiveKey), this);
    }

    QCoro::Task<void> scanOnline();

signals:
    void sourceChanged();
    void progressChanged();
    void resultsChanged();
    void onlineConfirmationRequested();

private:
    void show(const Result<BreachReport>& report);
    void setProgress(double progress);

    QString m_source = QStringLiteral("file");
    QString m_filePath;
    QString m_rangeUrl;
    bool m_onlineConfirmed = false;
    double m_progress = 0.0;
    bool m_scanned = false;
    int m_passwords = 0;
    QVariantList m_results;
    QFutureWatcher<Result<BreachReport>> m_watcher;
    QNetworkAccessManager m_network;
};
