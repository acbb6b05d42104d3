#include "HiveManager.h"

#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/Wallet.h"

#include <botan/secmem.h>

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

// Trashed items whose last change lies ten or more days back are removed in one write.
void deleteDueTrashItems() {
    if (!s_items || !s_items->isOpen()) {
        return;
    }
    std::vector<BoxKey> due;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const ItemPtr& item : s_items->values()) {
        if (item->trashed && item->daysLeftToDelete(now) < 1) {
            due.push_back(*item->key);
        }
    }
    if (due.empty()) {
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

Result<void> HiveManager::openBoxes(BoxAccess access) {
    if (!Globals::wallet) {
        return Result<void>::fail(QStringLiteral("The vault is locked."));
    }
    const auto& key = Globals::wallet->privateKey();
    auto box = theStore().openBox(QString::fromLatin1(kItemsBox), key, OrviPaths::hive(), true, access);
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
    deleteDueTrashItems();
    watchBoxes();
    console.info(QStringLiteral("openBoxes"));
    return Result<void>::success();
}

void HiveManager::closeBoxes() {
    if (s_items && s_items->isOpen()) {
        s_items->close();
    }
    unwatchBoxes();
    console.info(QStringLiteral("closeBoxes"));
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
    box.value()->close();
    return true;
}

Result<void> HiveManager::checkEncryptionKey(std::span<const uint8_t> key, const QString& directory) {
    auto box = theStore().openBox(QString::fromLatin1(kItemsBox), key, directory, false, BoxAccess::readOnly);
    if (!box) {
        console.error(QStringLiteral("checkEncryptionKey: ") + box.error());
        return box.failure();
    }
    box.value()->close();
    return Result<void>::success();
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
