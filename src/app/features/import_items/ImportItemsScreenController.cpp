/*
 * Brings entries from another program's export into the open vault, in two stages: a preview that
 * changes nothing and an import that writes. The preview reads the source on a worker, keeps it in
 * m_source and plans it against a snapshot of the box; the import plans that same source again,
 * since the vault may have changed. Workers get copies or shared immutable data, and results are
 * applied back on the controller's thread after testing that it still exists. Progress crosses
 * threads through one shared atomic that a timer polls. Choosing another file or format drops the
 * preview, and without one importing does nothing.
 */
#include "ImportItemsScreenController.h"

#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/Globals.h"
#include "keys/Wallet.h"
#include "migrate/ItemImport.h"
#include "migrate/ItemMapping.h"
#include "migrate/SourceOpen.h"
#include "shared/SecretText.h"
#include "shell/Icons.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"

#include <botan/secmem.h>

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {
const Console console(QStringLiteral("ImportItemsScreenController"));

// Lets the worker create the result first and fill it in afterwards: the default is a failure with
// no text, replaced by what the source returned. Held by a shared pointer, the parsed source can
// be moved out instead of copied.
struct Opened {
    Result<ImportedSource> source = Result<ImportedSource>::fail(QString());
};

ItemImport::Duplicates duplicatesChoice(bool keep) {
    return keep ? ItemImport::Duplicates::keep : ItemImport::Duplicates::skip;
}

// Often enough for a bar to move smoothly, seldom enough to cost nothing.
constexpr int kProgressPollMs = 50;

} // namespace

ImportItemsScreenController::ImportItemsScreenController(QObject* parent) : ScreenController(parent) {
    setStatus(Status::Success);
    m_progressTimer.setInterval(kProgressPollMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &ImportItemsScreenController::showProgress);
}

// Starts the timer and returns the function that workers call to report. That function holds the
// shared number and the job but not the controller, so a worker that outlasts the screen still
// writes to valid memory.
ImportProgressSink ImportItemsScreenController::startProgress(const QString& label, Job job) {
    m_progressLabel = label;
    m_progress = -1;
    // Until the first report the value is -1, which shows the label without a percentage; each job
    // gets a new number, so a late report from an earlier one cannot move this bar.
    m_progressShare = std::make_shared<std::atomic<int>>(-1);
    m_progressTimer.start();
    setStatus(Status::Loading, label);
    emit progressChanged();
    return [share = m_progressShare, job](const ImportProgress& at) {
        using Stage = ImportProgress::Stage;
        // A stage whose total is not known yet counts as 0, which also avoids a division by zero.
        const double part = at.total > 0 ? double(at.done) / double(at.total) : 0.0;
        double whole = part;
        // Maps the stages of a job onto one bar. Half of the reading in a preview gives 0.9 * 0.5,
        // shown as 45, and half of what follows gives 0.9 + 0.1 * 0.5, shown as 95. In an import,
        // mapping fills the first tenth, so half of the writing gives 0.1 + 0.9 * 0.5, shown as
        // 55. A replan uses its fraction as it is.
        if (job == Job::preview) {
            whole = at.stage == Stage::reading ? 0.9 * part : 0.9 + 0.1 * part;
        } else if (job == Job::import) {
            whole = at.stage == Stage::mapping ? 0.1 * part : at.stage == Stage::writing ? 0.1 + 0.9 * part : 0.0;
        }
        // Relaxed order is enough because the number stands alone: no other data is read on the
        // strength of it.
        share->store(std::clamp(int(whole * 100.0), 0, 100), std::memory_order_relaxed);
    };
}

void ImportItemsScreenController::showProgress() {
    if (!m_progressShare) {
        return;
    }
    const int percent = m_progressShare->load(std::memory_order_relaxed);
    const double progress = percent < 0 ? -1.0 : percent / 100.0;
    // Most polls of a slow job find the same percentage, and returning here spares the screen
    // needless updates.
    if (progress == m_progress) {
        return;
    }
    m_progress = progress;
    setStatus(Status::Loading,
              percent < 0 ? m_progressLabel : QStringLiteral("%1 %2%").arg(m_progressLabel).arg(percent));
    emit progressChanged();
}

// Drops only the controller's hold on the shared number; a reporting function still in use keeps
// its own. The status is left alone, so callers set it to Success themselves.
void ImportItemsScreenController::stopProgress() {
    m_progressTimer.stop();
    m_progressShare.reset();
    m_progress = -1;
    emit progressChanged();
}

ImportItemsScreenController::~ImportItemsScreenController() {
    SecretText::wipe(m_password);
}

QStringList ImportItemsScreenController::formats() const {
    return SourceOpen::formats();
}

bool ImportItemsScreenController::needsPassword() const {
    // A format the user picked wins over the detected one.
    return SourceOpen::needsPassword(m_format.isEmpty() ? m_detected : m_format);
}

void ImportItemsScreenController::setFormat(const QString& format) {
    // An empty format is allowed and means going back to detection; an unknown name is ignored.
    // The preview is dropped because it was read under the former format.
    if (format != m_format && (format.isEmpty() || SourceOpen::formats().contains(format))) {
        m_format = format;
        forgetPreview();
        emit changed();
    }
}

void ImportItemsScreenController::setPassword(const QString& password) {
    if (password != m_password) {
        // The old text is wiped before the assignment, which would otherwise let go of it with its
        // contents intact.
        SecretText::wipe(m_password);
        m_password = password;
        emit changed();
    }
}

void ImportItemsScreenController::setKeepDuplicates(bool keep) {
    if (keep == m_keepDuplicates) {
        return;
    }
    m_keepDuplicates = keep;
    emit changed();
    // The source in memory is planned again under the new choice without reading the file a second
    // time.
    if (m_source && !busy()) {
        (void)replan();
    }
}

void ImportItemsScreenController::chooserOpened() {
    // The pause lasts as long as this object does; a chosen file, a chosen key file and a closed
    // chooser each end it.
    m_chooserPause = std::make_unique<TimeLockPause>();
}

void ImportItemsScreenController::chooserClosed() {
    m_chooserPause.reset();
}

void ImportItemsScreenController::fileChosen(const QUrl& file) {
    m_chooserPause.reset();
    choosePath(file.isLocalFile() ? file.toLocalFile() : file.toString());
}

void ImportItemsScreenController::keyFileChosen(const QUrl& file) {
    m_chooserPause.reset();
    m_keyFile = file.isLocalFile() ? file.toLocalFile() : file.toString();
    emit changed();
}

void ImportItemsScreenController::choosePath(const QString& path) {
    m_filePath = path;
    m_detected.clear();
    m_error.clear();
    forgetPreview();
    // A peek at the head only: the whole file is read once, on the worker, bounded by the reader.
    QFile peek(path);
    if (peek.open(QIODevice::ReadOnly)) {
        auto detected = SourceOpen::detect(peek.read(4096));
        if (detected) {
            m_detected = detected.value();
        } else {
            // A failed detection does not block the preview, which needs only a path: the user can
            // still name the format by hand.
            m_error = detected.error();
        }
    } else {
        m_error = QStringLiteral("Could not open %1: %2").arg(path, peek.errorString());
    }
    emit changed();
}

// Clears the source together with everything shown from it, so that the lists never describe a
// source that is gone. It emits nothing; callers announce the change once they are done.
void ImportItemsScreenController::forgetPreview() {
    m_source.reset();
    m_itemCount = 0;
    m_categories.clear();
    m_firstEntries.clear();
    m_losses.clear();
    m_duplicates.clear();
    m_repeated.clear();
}

void ImportItemsScreenController::refuse(const QString& message) {
    console.warning(QStringLiteral("refused: ") + message);
    m_error = message;
    emit changed();
}

void ImportItemsScreenController::previewPressed() {
    (void)preview();
}

void ImportItemsScreenController::importPressed() {
    (void)importItems();
}

// Reads the source, then lets replan fill in what the screen shows. It completes true only when
// both have succeeded.
QCoro::Task<bool> ImportItemsScreenController::preview() {
    if (busy() || m_filePath.isEmpty()) {
        co_return false;
    }
    QPointer<ImportItemsScreenController> self{this};
    // The old preview goes first, so a failed read leaves nothing behind that could be imported by
    // mistake.
    forgetPreview();
    m_error.clear();
    const ImportProgressSink progress = startProgress(QStringLiteral("Reading..."), Job::preview);
    emit changed();
    SourceOpen::Secrets secrets;
    secrets.password = m_password;
    secrets.keyFile = m_keyFile;
    // Reading and mapping a large export (or deriving a database's key) takes far longer than a frame.
    QFuture<std::shared_ptr<Opened>> reading =
        QtConcurrent::run([path = m_filePath, format = m_format, secrets, progress]() {
            auto opened = std::make_shared<Opened>();
            opened->source = SourceOpen::open(path, format, secrets, progress);
            return opened;
        });
    const std::shared_ptr<Opened> opened = co_await reading;
    if (!self) {
        co_return false;
    }
    if (!opened->source) {
        stopProgress();
        setStatus(Status::Success);
        refuse(opened->source.error());
        co_return false;
    }
    // Stored as const and shared, so later workers can read it without a copy and without a lock.
    m_source = std::make_shared<const ImportedSource>(std::move(opened->source).value());
    // Handing over the same progress function lets the bar go on from the reading share instead of
    // starting again.
    co_return co_await replan(progress);
}

// Needs m_source to be set. Called without a progress function, as after a change of the
// duplicates choice, it starts a bar of its own.
QCoro::Task<bool> ImportItemsScreenController::replan(ImportProgressSink progress) {
    Box* box = HiveManager::items();
    if (!box) {
        stopProgress();
        setStatus(Status::Success);
        forgetPreview();
        refuse(QStringLiteral("The vault is locked; nothing was imported."));
        co_return false;
    }
    QPointer<ImportItemsScreenController> self{this};
    if (!progress) {
        progress = startProgress(QStringLiteral("Reading..."), Job::replan);
    }
    // A reference of its own keeps the source alive for the worker even if the preview is
    // forgotten meanwhile.
    const std::shared_ptr<const ImportedSource> source = m_source;
    QFuture<Result<ItemImport::Plan>> planning =
        QtConcurrent::run([source, vault = box->snapshot(), choice = duplicatesChoice(m_keepDuplicates), progress]() {
            return ItemImport::plan(*source, *vault, choice, progress);
        });
    const Result<ItemImport::Plan> plan = co_await planning;
    if (!self) {
        co_return false;
    }
    stopProgress();
    setStatus(Status::Success);
    if (!plan) {
        forgetPreview();
        refuse(plan.error());
        co_return false;
    }
    const ItemImport::Plan& planned = plan.value();
    m_itemCount = int(planned.items.size());
    m_categories.clear();
    for (const auto& [category, count] : planned.perCategory) {
        m_categories.append(QVariantMap{{QStringLiteral("category"), category}, {QStringLiteral("count"), count}});
    }
    m_firstEntries.clear();
    // Only the first kFirstEntries items are listed as a sample, while m_itemCount above covers
    // the whole plan.
    for (size_t i = 0; i < planned.items.size() && i < size_t(kFirstEntries); ++i) {
        m_firstEntries.append(QVariantMap{{QStringLiteral("title"), planned.items[i].title},
                                          {QStringLiteral("username"), ItemMapping::usernameOf(planned.items[i])}});
    }
    m_losses = planned.losses.lines;
    m_duplicates = planned.duplicates;
    m_repeated = planned.repeated;
    m_error.clear();
    emit changed();
    co_return true;
}

// Completes with the number of items imported, or -1 when nothing was. Zero is a success too: a
// plan left without items, for instance because all were duplicates, still closes the screen.
QCoro::Task<int> ImportItemsScreenController::importItems() {
    if (busy() || !m_source) {
        co_return -1;
    }
    Box* box = HiveManager::items();
    if (!box || !Globals::wallet) {
        refuse(QStringLiteral("The vault is locked; nothing was imported."));
        co_return -1;
    }
    QPointer<ImportItemsScreenController> self{this};
    const ImportProgressSink progress = startProgress(QStringLiteral("Importing..."), Job::import);
    auto written = co_await writeOffThread(progress);
    if (!self) {
        co_return -1;
    }
    stopProgress();
    setStatus(Status::Success);
    // Looked up again because the vault may have been locked during the wait, which would leave
    // the earlier pointer stale.
    box = HiveManager::items();
    if (!written || !box) {
        refuse(written ? QStringLiteral("The vault is locked; nothing was imported.") : written.error());
        co_return -1;
    }
    const ItemImport::Plan& planned = written.value().first;
    const QString& kept = written.value().second;
    const int count = int(planned.items.size());
    console.info(QStringLiteral("imported %1 items; the box before is kept as %2").arg(count).arg(kept));
    // The install tells no watcher: one change, announced here, brings the vault list up to date.
    const std::vector<BoxKey> keys = box->keys();
    if (count > 0 && !keys.empty()) {
        emit box->changed(BoxEvent{keys.back(), box->get(keys.back())});
    }
    SecretText::wipe(m_password);
    // With the source gone, another press of the import button returns at once instead of
    // importing the same items twice. The plan used for the count belongs to the local result and
    // is not affected.
    forgetPreview();
    emit changed();
    UIUtils::showSnackBar(QStringLiteral("Items Imported"),
                          count == 1 ? QStringLiteral("1 item imported")
                                     : QStringLiteral("%1 items imported").arg(count),
                          Icons::check(), 3);
    emit imported(count);
    Router::instance().back();
    co_return count;
}

// Planned again against the vault as it is now (an item added since the preview is still told as a duplicate), then
// the box copied and the new box written on a worker, from a snapshot of the box; installed here, on the box's
// thread, only if the box is still that snapshot. A vault that changed meanwhile gets the write made again; the last
// try runs here, where nothing can change under it.
QCoro::Task<Result<std::pair<ItemImport::Plan, QString>>>
ImportItemsScreenController::writeOffThread(ImportProgressSink progress) {
    using R = Result<std::pair<ItemImport::Plan, QString>>;
    QPointer<ImportItemsScreenController> self{this};
    // Read once before the loop, so every attempt follows the choice that was set when the import
    // began.
    const ItemImport::Duplicates choice = duplicatesChoice(m_keepDuplicates);
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        // Fetched anew in every round, because the wait in the round before gave the vault time to
        // lock.
        Box* box = HiveManager::items();
        if (!box || !Globals::wallet) {
            co_return R::fail(QStringLiteral("The vault is locked; nothing was imported."));
        }
        // Serves both as the data to plan against and as the mark by which a change of the box is
        // noticed after the wait.
        const std::shared_ptr<const std::vector<ItemPtr>> snapshot = box->snapshot();
        const TypeRegistry* types = &HiveManager::store().types();
        const bool last = attempt + 1 == kWriteAttempts;
        // With three attempts, say, rounds 0 and 1 use a worker and round 2 comes here. There is
        // no co_await between taking the snapshot and writing, so no other work of this thread can
        // slip in; the price is that the screen stands still meanwhile.
        if (last) {
            auto plan = ItemImport::plan(*m_source, *snapshot, choice);
            if (!plan) {
                co_return plan.failure();
            }
            auto written = ItemImport::write(*box, *types, Globals::wallet->privateKey(), plan.value());
            if (!written) {
                co_return written.failure();
            }
            co_return std::pair{std::move(plan).value(), written.value()};
        }
        const std::span<const uint8_t> secret = Globals::wallet->privateKey();
        // The worker holds a copy of the key of its own: the vault may lock, and its key go, while it writes.
        QFuture<std::shared_ptr<Written>> writing =
            QtConcurrent::run([source = m_source, snapshot, choice, types, boxFile = box->filePath(), progress,
                               key = Botan::secure_vector<uint8_t>(secret.begin(), secret.end())]() {
                auto made = std::make_shared<Written>();
                made->plan = ItemImport::plan(*source, *snapshot, choice, progress);
                // A plan without items prepares no file, so the install further down is skipped
                // and the name of the kept box stays empty.
                if (made->plan && !made->plan.value().items.empty()) {
                    made->prepared.emplace(
                        ItemImport::prepare(boxFile, *snapshot, *types, key, made->plan.value(), {}, progress));
                }
                return made;
            });
        std::shared_ptr<Written> made = co_await writing;
        // Only local data is read up to the test of the controller below, so these failures can be
        // returned even when it is gone.
        if (!made->plan) {
            co_return made->plan.failure();
        }
        if (made->prepared && !made->prepared->ok()) {
            co_return made->prepared->failure();
        }
        box = HiveManager::items();
        // Locked or destroyed during the wait: the prepared box must not be installed, so it is
        // abandoned before the failure is returned.
        if (!self || !box || !Globals::wallet) {
            if (made->prepared) {
                ItemImport::abandon(made->prepared->value());
            }
            co_return R::fail(QStringLiteral("The vault was locked during the import; nothing was imported."));
        }
        // Compares the shared pointers, not the items: a different snapshot object means the box
        // has moved on, and installing a file built from the old one would lose that change. The
        // prepared box is abandoned and the next round plans afresh.
        if (box->snapshot() != snapshot) {
            if (made->prepared) {
                ItemImport::abandon(made->prepared->value());
            }
            continue;
        }
        QString kept;
        if (made->prepared) {
            // Follows the snapshot test with no wait in between, so on this thread the box cannot
            // change between the test and the install.
            auto installed = ItemImport::install(*box, std::move(made->prepared->value()));
            if (!installed) {
                co_return installed.failure();
            }
            kept = installed.value();
        }
        co_return std::pair{std::move(made->plan).value(), kept};
    }
    // The last round returns on every path, so the loop runs out only if kWriteAttempts were zero
    // or less; the line gives the coroutine a result in that case too.
    co_return R::fail(QStringLiteral("The vault kept changing during the import; nothing was imported."));
}
