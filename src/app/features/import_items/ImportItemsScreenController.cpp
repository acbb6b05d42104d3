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

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const Console console(QStringLiteral("ImportItemsScreenController"));

struct Opened {
    Result<ImportedSource> source = Result<ImportedSource>::fail(QString());
};

ItemImport::Duplicates duplicatesChoice(bool keep) {
    return keep ? ItemImport::Duplicates::keep : ItemImport::Duplicates::skip;
}
} // namespace

ImportItemsScreenController::ImportItemsScreenController(QObject* parent) : ScreenController(parent) {
    setStatus(Status::Success);
}

ImportItemsScreenController::~ImportItemsScreenController() {
    SecretText::wipe(m_password);
}

QStringList ImportItemsScreenController::formats() const {
    return SourceOpen::formats();
}

bool ImportItemsScreenController::needsPassword() const {
    return SourceOpen::needsPassword(m_format.isEmpty() ? m_detected : m_format);
}

void ImportItemsScreenController::setFormat(const QString& format) {
    if (format != m_format && (format.isEmpty() || SourceOpen::formats().contains(format))) {
        m_format = format;
        forgetPreview();
        emit changed();
    }
}

void ImportItemsScreenController::setPassword(const QString& password) {
    if (password != m_password) {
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
    if (m_source && !busy()) {
        (void)replan();
    }
}

void ImportItemsScreenController::chooserOpened() {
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
            m_error = detected.error();
        }
    } else {
        m_error = QStringLiteral("Could not open %1: %2").arg(path, peek.errorString());
    }
    emit changed();
}

void ImportItemsScreenController::forgetPreview() {
    m_source.reset();
    m_itemCount = 0;
    m_categories.clear();
    m_firstEntries.clear();
    m_losses.clear();
    m_duplicates.clear();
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

QCoro::Task<bool> ImportItemsScreenController::preview() {
    if (busy() || m_filePath.isEmpty()) {
        co_return false;
    }
    QPointer<ImportItemsScreenController> self{this};
    forgetPreview();
    m_error.clear();
    setStatus(Status::Loading, QStringLiteral("Reading..."));
    emit changed();
    SourceOpen::Secrets secrets;
    secrets.password = m_password;
    secrets.keyFile = m_keyFile;
    // Reading and mapping a large export (or deriving a database's key) takes far longer than a frame.
    QFuture<std::shared_ptr<Opened>> reading = QtConcurrent::run([path = m_filePath, format = m_format, secrets]() {
        auto opened = std::make_shared<Opened>();
        opened->source = SourceOpen::open(path, format, secrets);
        return opened;
    });
    const std::shared_ptr<Opened> opened = co_await reading;
    if (!self) {
        co_return false;
    }
    setStatus(Status::Success);
    if (!opened->source) {
        refuse(opened->source.error());
        co_return false;
    }
    m_source = std::make_shared<const ImportedSource>(std::move(opened->source).value());
    co_return co_await replan();
}

QCoro::Task<bool> ImportItemsScreenController::replan() {
    Box* box = HiveManager::items();
    if (!box) {
        forgetPreview();
        refuse(QStringLiteral("The vault is locked; nothing was imported."));
        co_return false;
    }
    QPointer<ImportItemsScreenController> self{this};
    setStatus(Status::Loading, QStringLiteral("Reading..."));
    const std::shared_ptr<const ImportedSource> source = m_source;
    QFuture<Result<ItemImport::Plan>> planning =
        QtConcurrent::run([source, vault = box->snapshot(), choice = duplicatesChoice(m_keepDuplicates)]() {
            return ItemImport::plan(*source, *vault, choice);
        });
    const Result<ItemImport::Plan> plan = co_await planning;
    if (!self) {
        co_return false;
    }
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
    for (size_t i = 0; i < planned.items.size() && i < size_t(kFirstEntries); ++i) {
        m_firstEntries.append(QVariantMap{{QStringLiteral("title"), planned.items[i].title},
                                          {QStringLiteral("username"), ItemMapping::usernameOf(planned.items[i])}});
    }
    m_losses = planned.losses.lines;
    m_duplicates = planned.duplicates;
    m_error.clear();
    emit changed();
    co_return true;
}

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
    setStatus(Status::Loading, QStringLiteral("Importing..."));
    // Planned again against the vault as it is now: an item added since the preview is still told as a duplicate.
    QFuture<Result<ItemImport::Plan>> planning =
        QtConcurrent::run([source = m_source, vault = box->snapshot(), choice = duplicatesChoice(m_keepDuplicates)]() {
            return ItemImport::plan(*source, *vault, choice);
        });
    const Result<ItemImport::Plan> plan = co_await planning;
    if (!self) {
        co_return -1;
    }
    box = HiveManager::items();
    if (!plan || !box) {
        setStatus(Status::Success);
        refuse(plan ? QStringLiteral("The vault is locked; nothing was imported.") : plan.error());
        co_return -1;
    }
    // The write installs the new box file by rename on the box's own thread, which is this one.
    auto written = ItemImport::write(*box, HiveManager::store().types(), Globals::wallet->privateKey(), plan.value());
    setStatus(Status::Success);
    if (!written) {
        refuse(written.error());
        co_return -1;
    }
    const int count = int(plan.value().items.size());
    console.info(QStringLiteral("imported %1 items; the box before is kept as %2").arg(count).arg(written.value()));
    // The install tells no watcher: one change, announced here, brings the vault list up to date.
    const std::vector<BoxKey> keys = box->keys();
    if (count > 0 && !keys.empty()) {
        emit box->changed(BoxEvent{keys.back(), box->get(keys.back())});
    }
    SecretText::wipe(m_password);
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
