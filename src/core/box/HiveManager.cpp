#include "HiveManager.h"

#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/Wallet.h"

#include <botan/secmem.h>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {

const Console console(QStringLiteral("HiveManager"));

BoxStore& theStore() {
    // Botan's secure-memory pool is itself a function-local static; touching it first makes it outlive the
    // store, whose ciphers hand their key schedules back to it when the process exits.
    static const bool poolReady = [] {
        Botan::secure_vector<uint8_t> warm(1);
        return !warm.empty();
    }();
    Q_UNUSED(poolReady)
    static BoxStore store;
    return store;
}

Box* s_items = nullptr;
QMetaObject::Connection s_itemsStream;

// Trashed items whose last change lies ten or more days back. Looking at every item of a large vault takes longer
// than a frame, so an open in the background does it on its worker, before anyone else holds the box.
std::vector<BoxKey> dueTrash(const Box& box) {
    std::vector<BoxKey> due;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Held here: the loop must not rest on the box keeping its own copy alive.
    const std::shared_ptr<const std::vector<ItemPtr>> items = box.snapshot();
    for (const ItemPtr& item : *items) {
        if (item->trashed && item->daysLeftToDelete(now) < 1) {
            due.push_back(*item->key);
        }
    }
    return due;
}

// Removed in one write.
void deleteTrash(const std::vector<BoxKey>& due) {
    if (due.empty() || !s_items || !s_items->isOpen()) {
        return;
    }
    console.error(QStringLiteral("itemsToDelete: ") + QString::number(due.size()));
    if (auto deleted = s_items->deleteMany(due); !deleted) {
        console.error(QStringLiteral("trash purge failed: ") + deleted.error());
    }
}

} // namespace

BoxStore& HiveManager::store() {
    return theStore();
}

Box* HiveManager::items() {
    return s_items;
}

Result<void> HiveManager::init() {
    theStore().init(OrviPaths::hive());
    if (!theStore().types().isRegistered(TypeRegistry::kItem)) {
        if (auto registered = theStore().types().registerVaultRecords(); !registered) {
            return registered;
        }
    }
    console.info(QStringLiteral("init"));
    return Result<void>::success();
}

namespace {

// What an open does once the box is read: it becomes the vault's box; one opened for changes is purged of due
// trash and watched.
// due: the trash to purge, when it was looked for already; otherwise it is looked for here.
Result<void> adopt(Result<Box*> box, BoxAccess access, std::optional<std::vector<BoxKey>> due = std::nullopt) {
    if (!box) {
        return box.failure();
    }
    s_items = box.value();
    if (s_items->recovery().found()) {
        console.error(s_items->recovery().message(s_items->filePath()));
    }
    if (access == BoxAccess::readOnly) {
        console.info(QStringLiteral("openBoxes (read-only)"));
        return Result<void>::success();
    }
    deleteTrash(due ? *due : dueTrash(*s_items));
    HiveManager::watchBoxes();
    console.info(QStringLiteral("openBoxes"));
    return Result<void>::success();
}

} // namespace

Result<void> HiveManager::openBoxes(BoxAccess access) {
    if (!Globals::wallet) {
        return Result<void>::fail(QStringLiteral("The vault is locked."));
    }
    const auto& key = Globals::wallet->privateKey();
    return adopt(theStore().openBox(QString::fromLatin1(kItemsBox), key, OrviPaths::hive(), true, access), access);
}

QCoro::Task<Result<void>> HiveManager::openBoxesInBackground(BoxAccess access) {
    // The wallet is held by the worker, so a lock meanwhile cannot pull the key from under it.
    const auto wallet = Globals::wallet;
    if (!wallet) {
        co_return Result<void>::fail(QStringLiteral("The vault is locked."));
    }
    const QString folder = OrviPaths::hive();
    // The store is made on this thread, never first on the worker's.
    (void)theStore();
    // The future is named: GCC 12 destroys a temporary of a co_await expression twice, here the lambda and the
    // wallet it holds.
    struct Opened {
        Result<Box*> box;
        std::vector<BoxKey> due;
    };
    // A box already open is handed back as it is, and this thread may change it meanwhile: its trash is looked for
    // here, after the hand-over. Only a box the worker opens itself is the worker's alone until then.
    const Box* before = theStore().find(QString::fromLatin1(kItemsBox), folder);
    const bool opensAnew = !before || !before->isOpen();
    QFuture<std::optional<Opened>> reading =
        QtConcurrent::run([wallet, folder, access, opensAnew]() -> std::optional<Opened> {
            Opened opened{
                theStore().openBox(QString::fromLatin1(kItemsBox), wallet->privateKey(), folder, true, access), {}};
            if (opened.box && opensAnew && access == BoxAccess::readWrite) {
                opened.due = dueTrash(*opened.box.value());
            }
            return opened;
        });
    std::optional<Opened> opened = co_await reading;
    // Locked while the box was read: it is not handed to anyone.
    if (Globals::wallet != wallet) {
        if (opened && opened->box) {
            opened->box.value()->forget();
        }
        co_return Result<void>::fail(QStringLiteral("The vault was locked while it opened."));
    }
    // Built before the co_return: GCC 12 miscompiles a conditional with temporaries inside a coroutine's
    // co_return and co_await expressions.
    std::optional<std::vector<BoxKey>> due;
    if (opensAnew) {
        due = std::move(opened->due);
    }
    co_return adopt(std::move(opened->box), access, std::move(due));
}

void HiveManager::closeBoxes() {
    if (s_items && s_items->isOpen()) {
        s_items->close();
    }
    unwatchBoxes();
    console.info(QStringLiteral("closeBoxes"));
}

void HiveManager::forgetBoxes() {
    unwatchBoxes();
    if (s_items) {
        s_items->forget();
    }
    s_items = nullptr;
    console.info(QStringLiteral("forgetBoxes"));
}

Result<void> HiveManager::deleteBoxes() {
    unwatchBoxes();
    if (s_items) {
        if (auto deleted = s_items->deleteFromDisk(); !deleted) {
            return deleted;
        }
    }
    // A vault erased before it was ever opened in this run (too many wrong passwords) still has its box on
    // disk; left there, it would stand in the way of the next vault's box.
    for (const char* suffix : {".hive", ".hivec"}) {
        const QString path = OrviPaths::hive() + QLatin1Char('/') + QLatin1String(kItemsBox) + QLatin1String(suffix);
        if (auto removed = FileSystem::removeFile(path); !removed) {
            return removed;
        }
    }
    console.info(QStringLiteral("deleteBoxes"));
    return Result<void>::success();
}

Result<void> HiveManager::reset() {
    if (auto deleted = deleteBoxes(); !deleted) {
        return deleted;
    }
    s_items = nullptr;
    console.info(QStringLiteral("reset"));
    return Result<void>::success();
}

bool HiveManager::isEncryptionKeyCorrect(std::span<const uint8_t> key) {
    // Boxes are told apart by folder as well as name, so this never touches the vault's own open box.
    auto box = theStore().openBox(QString::fromLatin1(kItemsBox), key, OrviPaths::temp(), false);
    if (!box) {
        console.error(QStringLiteral("incorrect encryption key"));
        return false;
    }
    box.value()->forget();
    return true;
}

void HiveManager::watchBoxes() {
    QObject::disconnect(s_itemsStream);
    s_itemsStream = {};
    if (s_items) {
        std::weak_ptr<BoxChangeListener> listener = ServiceRegistry::global().findShared<BoxChangeListener>();
        s_itemsStream = QObject::connect(s_items, &Box::changed, [listener](const BoxEvent& event) {
            if (auto alive = listener.lock()) {
                alive->onBoxChanged(event);
            }
        });
    }
    console.info(QStringLiteral("watchBoxes"));
}

void HiveManager::unwatchBoxes() {
    QObject::disconnect(s_itemsStream);
    s_itemsStream = {};
    console.info(QStringLiteral("unwatchBoxes"));
}
