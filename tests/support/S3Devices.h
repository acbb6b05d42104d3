#pragma once
// Two devices of one vault against a real S3 server: the installation's S3 file and services, each device's own
// main folder, settings and S3Service, the bucket seen directly, vault archives made without the engine's sync,
// and a server of a test's own for the cases that stop it. Shared by the sync, time machine and CLI cloud tests.
#include "AwaitTask.h"
#include "CliRunner.h"
#include "HostileArchive.h"
#include "OwnS3Server.h"
#include "TestFiles.h"
#include "archive/OrviManager.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/DefaultS3Config.h"
#include "keys/Wallet.h"
#include "keys/WalletService.h"
#include "records/HiveMetadata.h"
#include "s3/S3Client.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "s3/S3Versions.h"
#include "settings/PersistenceService.h"

#include <QCoroTask>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// Evaluates its argument once: it is often the operation under test.
#define QVERIFY_OK(expression)                                                                                         \
    do {                                                                                                               \
        const auto& outcome_ = (expression);                                                                           \
        QVERIFY2(outcome_.ok(), qPrintable(outcome_.ok() ? QString() : outcome_.error()));                             \
    } while (false)

const QString kPassword = QStringLiteral("Corr3ct!Horse");
const QString kBucket = QStringLiteral("orvi-test");
// s3rver's built-in account.
const QString kAccessKey = QStringLiteral("S3RVER");
const QDateTime kMorning = QDateTime(QDate(2025, 1, 2), QTime(9, 0), Qt::UTC);

inline QString randomKeyHex() {
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
    return QString::fromLatin1(key.toHex());
}

inline std::vector<uint8_t> keyBytes(const QString& hex) {
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

inline HiveOrviItem makeItem(const QString& title, const QDateTime& updated = kMorning) {
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("password"), title, {});
    item.metadata.updatedTime = updated;
    return item;
}

inline QStringList titlesOf(const std::vector<ItemPtr>& items) {
    QStringList titles;
    for (const ItemPtr& item : items) {
        titles << item->title;
    }
    return titles;
}

inline QString metadataText() {
    return QString::fromStdString(HiveMetadata::get().toJson().dump(-1, ' ', true));
}

// A vault archive as an upload makes it: the folder "hive" holding a box of the items sealed with the key.
// cutBytes takes that many bytes off the end of the box file, as a damaged copy would be.
inline QByteArray archiveOf(const QString& keyHex, const QList<HiveOrviItem>& items, int cutBytes = 0) {
    QTemporaryDir scratch;
    const QString hive = scratch.filePath(QStringLiteral("hive"));
    QDir().mkpath(hive);
    const std::vector<uint8_t> key = keyBytes(keyHex);
    auto box = HiveManager::store().openBox(QStringLiteral("items"), key, hive, true);
    if (!box) {
        return {};
    }
    for (const HiveOrviItem& item : items) {
        (void)box.value()->add(item);
    }
    box.value()->close();
    if (cutBytes > 0) {
        QFile file(box.value()->filePath());
        (void)file.resize(file.size() - cutBytes);
    }
    auto archive = OrviManager::createArchive(hive, scratch.filePath(QStringLiteral("vault.orvi")));
    return archive ? readAll(archive.value()) : QByteArray();
}

// The box inside an archive's bytes, opened with the key and crash recovery off; null when it does not open.
inline std::optional<std::vector<ItemPtr>> itemsInArchive(const QByteArray& bytes, const QString& keyHex) {
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("a.orvi"));
    if (!writeFile(path, bytes)) {
        return std::nullopt;
    }
    auto archive = OrviManager::readArchive(path);
    if (!archive) {
        return std::nullopt;
    }
    const QString folder = scratch.filePath(QStringLiteral("check"));
    QDir().mkpath(folder);
    for (const VaultArchive::Entry& entry : archive.value().entries) {
        if (entry.name.endsWith(QStringLiteral("/items.hive"))) {
            writeFile(folder + QStringLiteral("/items.hive"), entry.content);
        }
    }
    auto box = HiveManager::store().openBox(QStringLiteral("items"), keyBytes(keyHex), folder, false);
    if (!box) {
        return std::nullopt;
    }
    std::vector<ItemPtr> items = box.value()->values();
    box.value()->close();
    return items;
}

struct CountingListener : BoxChangeListener {
    int events = 0;
    void onBoxChanged(const BoxEvent&) override { ++events; }
};

// What every device of one case shares: the installation's S3 file and the process's services.
struct Installation {
    QTemporaryDir dir;
    std::shared_ptr<ConfigService> config;
    std::shared_ptr<CountingListener> listener = std::make_shared<CountingListener>();
    QString keyHex = randomKeyHex();
    bool ready = false;

    // secret: the one a signature-checking proxy in front of the server wants.
    explicit Installation(const QString& endpoint, const QString& secret = QStringLiteral("S3RVER")) {
        auto& registry = ServiceRegistry::global();
        registry.clear();
        const QString file = dir.filePath(QStringLiteral("s3.json"));
        ready = writeFile(file, QStringLiteral(R"({"key":"%1","secret":"%4","bucket":"%2","endpoint":"%3"})")
                                    .arg(kAccessKey, kBucket, endpoint, secret)
                                    .toUtf8());
        qputenv(DefaultS3Config::kEnvironmentVariable, QFile::encodeName(file));
        config = std::make_shared<ConfigService>();
        registry.put<ConfigService>(config);
        registry.put<BoxChangeListener>(listener);
    }
    ~Installation() {
        HiveManager::closeBoxes();
        Globals::wallet.reset();
        ServiceRegistry::global().clear();
        qunsetenv(DefaultS3Config::kEnvironmentVariable);
    }
};

// One device: its own main folder, settings and S3Service, the installation's vault key.
struct Device {
    QTemporaryDir dir;
    std::shared_ptr<const Wallet> wallet;
    std::shared_ptr<PersistenceService> persistence;
    std::shared_ptr<S3Service> s3;
    std::shared_ptr<S3Sync> s3sync;
    std::shared_ptr<S3Versions> versions;
    QList<double> progress;
    bool ready = false;

    explicit Device(const Installation& installation) {
        auto made = WalletService().privateKeyHexToWallet(installation.keyHex, kPassword);
        if (!made) {
            return;
        }
        wallet = made.value();
        persistence = std::make_shared<PersistenceService>(dir.path());
        if (!persistence->syncConfirmed.set(true) || !activate()) {
            return;
        }
        s3 = std::make_shared<S3Service>();
        s3->setRequestTimeout(std::chrono::seconds(5));
        s3sync = std::make_shared<S3Sync>(s3);
        versions = std::make_shared<S3Versions>(s3);
        QObject::connect(s3sync.get(), &S3Sync::progressValueChanged, [this] { progress << s3sync->progressValue(); });
        ready = true;
    }
    Device(const Device&) = delete;

    // The process now plays this device: its folders, its unlocked wallet, its settings and its open vault. Nothing
    // changes while it already does, so what a sync left behind (an unwatched box, say) stays visible.
    bool activate() {
        const Box* box = HiveManager::items();
        if (OrviPaths::main() == dir.path() && Globals::wallet == wallet && box && box->isOpen()) {
            return true;
        }
        HiveManager::closeBoxes();
        if (!OrviPaths::init(dir.path()) || !HiveManager::init()) {
            return false;
        }
        Globals::wallet = wallet;
        ServiceRegistry::global().put<PersistenceService>(persistence);
        return HiveManager::openBoxes().ok();
    }

    bool add(const HiveOrviItem& item) { return activate() && HiveManager::items()->add(item).ok(); }

    std::vector<ItemPtr> items() {
        activate();
        return HiveManager::items()->values();
    }
    QStringList titles() { return titlesOf(items()); }

    Result<bool> sync() {
        progress.clear();
        if (!activate()) {
            return Result<bool>::fail(QStringLiteral("cannot switch to the device"));
        }
        return await(s3sync->sync());
    }
};

// The bucket seen directly, as another program would see it.
struct Bucket {
    std::unique_ptr<S3Client> client;

    explicit Bucket(const QString& endpoint) {
        S3Config config{endpoint, kAccessKey, QStringLiteral("S3RVER"), kBucket};
        config.timeout = std::chrono::seconds(10);
        auto made = S3Client::create(config);
        if (made) {
            client = std::move(made).value();
        }
    }
    QByteArray get(const QString& key) {
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("object"));
        return await(client->getObject(key, path)).ok() ? readAll(path) : QByteArray();
    }
    QStringList keys(const QString& prefix) {
        auto listing = await(client->listObjects(prefix));
        QStringList keys;
        for (const S3ListedObject& object : listing.ok() ? listing.value().objects : QList<S3ListedObject>()) {
            keys << object.key;
        }
        return keys;
    }
};

inline CliRun cli(const QString& dataDir, const QString& s3File, const QStringList& args,
                  const QStringList& input = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(DefaultS3Config::kEnvironmentVariable), s3File);
    QByteArray bytes;
    for (const QString& line : input) {
        bytes += (line + QLatin1Char('\n')).toUtf8();
    }
    return runProgram(QStringLiteral(ORVI_CLI_PATH), QStringList{QStringLiteral("--data-dir"), dataDir} + args, bytes,
                      environment);
}
