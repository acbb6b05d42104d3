/*
 * Runs one scan at a time over a snapshot of the open box and turns its report into rows for the
 * view. scan() is the gate: it refuses without an open box, asks for agreement before going online
 * and needs a path for a file search. The file route runs as a future followed by m_watcher, the
 * online route as a coroutine on this object. Both end in show(), which alone fills the results
 * and sets the final status.
 */
#include "BreachScannerScreenController.h"

#include "box/HiveManager.h"
#include "breach/PwnedRangeClient.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"
#include "shared/ItemActions.h"
#include "shared/ItemKey.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

#include <QUrl>

BreachScannerScreenController::BreachScannerScreenController(QObject* parent) : ScreenController(parent) {
    const auto settings = ServiceRegistry::global().findShared<PersistenceService>();
    // Without a registered settings service, a freshly built one supplies the address. It is read
    // once, so a later change of the setting does not reach an open screen.
    m_rangeUrl = settings ? settings->breachRangeUrl.get() : PersistenceService().breachRangeUrl.get();
    // The maximum can still be 0, so the divisor is at least 1: 250 of 1000 gives 0.25, and 0 of 0
    // gives 0.
    connect(&m_watcher, &QFutureWatcher<Result<BreachReport>>::progressValueChanged, this,
            [this](int value) { setProgress(double(value) / std::max(1, m_watcher.progressMaximum())); });
    connect(&m_watcher, &QFutureWatcher<Result<BreachReport>>::finished, this, [this] {
        // A future that was cancelled or ended without a result has nothing to read, and asking it
        // for one would be invalid.
        if (!m_watcher.isCanceled() && m_watcher.future().resultCount() > 0) {
            show(m_watcher.future().result());
        }
    });
}

BreachScannerScreenController::~BreachScannerScreenController() {
    m_watcher.cancel();
}

void BreachScannerScreenController::setSource(const QString& source) {
    // An unknown name leaves the earlier source in place, so scan() can treat whatever is not
    // "online" as a file search.
    if (source == m_source || (source != QLatin1String("file") && source != QLatin1String("online"))) {
        return;
    }
    m_source = source;
    emit sourceChanged();
}

void BreachScannerScreenController::setFilePath(const QString& path) {
    if (path == m_filePath) {
        return;
    }
    m_filePath = path;
    emit sourceChanged();
}

void BreachScannerScreenController::setProgress(double progress) {
    m_progress = progress;
    emit progressChanged();
}

void BreachScannerScreenController::scan() {
    if (busy()) {
        return;
    }
    const Box* box = HiveManager::items();
    if (!box) {
        setStatus(Status::Error, QStringLiteral("The vault is locked."));
        return;
    }
    if (m_source == QLatin1String("online")) {
        if (!m_onlineConfirmed) {
            emit onlineConfirmationRequested();
            return;
        }
        (void)scanOnline();
        return;
    }
    if (m_filePath.isEmpty()) {
        setStatus(Status::Error, QStringLiteral("Choose the Pwned Passwords file (SHA-1, ordered by hash) first."));
        return;
    }
    setProgress(0.0);
    setStatus(Status::Loading, QStringLiteral("Searching the file…"));
    m_watcher.setFuture(BreachScan::startInFile(m_filePath, *box->snapshot()));
}

void BreachScannerScreenController::confirmOnline() {
    // Must be set before scan(), which would otherwise ask for the agreement again. It is kept for
    // this object's life, so later online scans start at once.
    m_onlineConfirmed = true;
    emit sourceChanged();
    scan();
}

QCoro::Task<void> BreachScannerScreenController::scanOnline() {
    QPointer self{this};
    const Box* box = HiveManager::items();
    if (!box) {
        co_return;
    }
    setProgress(0.0);
    setStatus(Status::Loading, QStringLiteral("Asking the breach service…"));
    auto client = std::make_shared<PwnedRangeClient>(&m_network, m_rangeUrl);
    // The progress goes through a guarded pointer: the screen may close while a range is on its way.
    BreachScan::Progress progress = [self](int done, int total) {
        if (!self) {
            return false;
        }
        self->setProgress(double(done) / std::max(1, total));
        return true;
    };
    Result<BreachReport> report =
        co_await BreachScan::online(*client, BreachScan::digests(*box->snapshot()), std::move(progress));
    // The screen may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self) {
        co_return;
    }
    show(report);
}

void BreachScannerScreenController::show(const Result<BreachReport>& report) {
    // A failed scan changes only the status; the rows of an earlier scan stay.
    if (!report) {
        setStatus(Status::Error, report.error());
        return;
    }
    m_results.clear();
    for (const BreachFinding& finding : report.value().breached) {
        m_results.append(
            QVariantMap{{QStringLiteral("title"),
                         finding.item->title.isEmpty() ? QStringLiteral("(untitled)") : finding.item->title},
                        {QStringLiteral("field"), finding.field},
                        {QStringLiteral("count"), QVariant::fromValue(finding.count)},
                        {QStringLiteral("hiveKey"), ItemKey::from(finding.item->key).text()}});
    }
    m_passwords = report.value().passwords;
    m_scanned = true;
    setProgress(1.0);
    emit resultsChanged();
    setStatus(m_results.isEmpty() ? Status::Empty : Status::Success);
}
