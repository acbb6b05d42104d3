// Power cuts at every file system call of the stores that must never lose data: the box file's appends and
// compactions, the wallet file's rewrite and the settings file's write.
//
// Every file system call under a recorded folder is written down (CrashSimulation.h), and from that log come the
// disks a power cut could leave at each call. Each such disk is laid out in a fresh folder and opened by the real
// readers, which must find everything that had been reported done.

#include "CrashSimulation.h"
#include "TestFiles.h"
#include "box/BoxStore.h"
#include "common/FileSystem.h"
#include "common/OrviPaths.h"
#include "keys/Keystore.h"
#include "keys/SecureBytes.h"
#include "keys/WalletService.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>
#include <optional>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

// ---- the stores ---------------------------------------------------------------------------------------------

std::vector<uint8_t> boxKey() {
    return std::vector<uint8_t>(32, 1);
}

HiveOrviItem makeItem(const QString& title, int fieldCount = 3) {
    std::vector<HiveOrviField> fields;
    for (int i = 0; i < fieldCount; ++i) {
        HiveOrviField field;
        field.identifier = QStringLiteral("field_%1").arg(i);
        field.type = QStringLiteral("textField");
        field.data.label = QStringLiteral("Label %1").arg(i);
        field.data.value = QStringLiteral("value %1 of %2").arg(i).arg(title);
        fields.push_back(field);
    }
    return HiveOrviItem::create(QStringLiteral("login"), title, std::move(fields));
}

// The items of a box whose keys are all integers, by title.
using Titles = std::map<quint32, QString>;

Titles titlesOf(const Box& box) {
    Titles titles;
    for (const BoxKey& key : box.keys()) {
        titles[std::get<quint32>(key)] = box.get(key)->title;
    }
    return titles;
}

QString text(const Titles& titles) {
    QStringList parts;
    for (const auto& [key, title] : titles) {
        parts << QStringLiteral("%1=%2").arg(key).arg(title);
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(' ')) + QLatin1Char('}');
}

// One operation on a box, and the frames it appends in order (a title, or none for a deletion), so a power cut
// in the middle of a batch may leave the frames before the cut.
struct BoxOperation {
    QString name;
    std::function<Result<void>(Box&)> run;
    std::vector<std::pair<quint32, std::optional<QString>>> frames;
    bool compacts = false; // the box file is replaced whole: old or new, never a mix
};

BoxOperation putting(const QString& name, std::vector<std::pair<quint32, QString>> items, int fields = 3) {
    BoxOperation op{name, {}, {}};
    for (const auto& [key, title] : items) {
        op.frames.emplace_back(key, title);
    }
    op.run = [items, fields](Box& box) {
        std::vector<std::pair<BoxKey, HiveOrviItem>> entries;
        for (const auto& [key, title] : items) {
            entries.emplace_back(BoxKey(key), makeItem(title, fields));
        }
        return box.putMany(std::move(entries));
    };
    return op;
}

BoxOperation deleting(const QString& name, std::vector<quint32> keys) {
    BoxOperation op{name, {}, {}};
    for (quint32 key : keys) {
        op.frames.emplace_back(key, std::nullopt);
    }
    op.run = [keys](Box& box) {
        std::vector<BoxKey> boxKeys;
        for (quint32 key : keys) {
            boxKeys.emplace_back(key);
        }
        return box.deleteMany(boxKeys);
    };
    return op;
}

BoxOperation compacting() {
    BoxOperation op{QStringLiteral("compact"), [](Box& box) { return box.compact(); }, {}, true};
    return op;
}

struct BoxFolder {
    QTemporaryDir dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/orvi-crash-box-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/orvi-crash-box-XXXXXX")};
    QString hivePath() const { return dir.path() + QStringLiteral("/items.hive"); }
};

std::unique_ptr<BoxStore> storeOver(const QString& folder) {
    auto store = std::make_unique<BoxStore>();
    store->init(folder);
    (void)store->types().registerVaultRecords();
    return store;
}

} // namespace

class TestCrashSimulation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void simulationCatchesUnsyncedReplace();
    void appendsKeepEveryAcknowledgedWrite();
    void compactionLeavesOldOrNewBox();
    void repairOnOpenKeepsWholeFrames_data();
    void repairOnOpenKeepsWholeFrames();
    void walletRewriteAlwaysOpens_data();
    void walletRewriteAlwaysOpens();
    void settingsWriteLeavesOldOrNewFile();

private:
    // Records the operations on the box of the folder (opened, like every store, after recording began) and
    // simulates a power cut at each of their calls.
    void simulateBox(BoxFolder& folder, const std::vector<BoxOperation>& operations, const char* label);
    void report(const char* label, const Figures& figures);

    Figures m_total;
    QElapsedTimer m_clock;
};

void TestCrashSimulation::initTestCase() {
    m_clock.start();
}

void TestCrashSimulation::cleanupTestCase() {
    qInfo().noquote() << "crash simulation, all operations:" << m_total.text() << "in" << m_clock.elapsed() << "ms";
}

void TestCrashSimulation::report(const char* label, const Figures& figures) {
    qInfo().noquote() << "crash simulation," << label << ":" << figures.text();
    m_total.add(figures);
}

// A writer that renames its new file into place before syncing it loses the file's content to a power cut:
// the simulation must see that, or its passing verdicts on the stores would mean nothing.
void TestCrashSimulation::simulationCatchesUnsyncedReplace() {
    BoxFolder folder;
    const QString target = folder.dir.path() + QStringLiteral("/data");
    writeTestFile(target, "old content");
    startRecording(folder.dir.path());
    mark(DiskOp::begin);
    {
        QFile file(target + QStringLiteral(".new"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("new content"), 11);
        file.close();
        QVERIFY(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) == 0);
        QVERIFY(FileSystem::syncDir(folder.dir.path()).ok());
    }
    mark(DiskOp::end);
    const Recording rec = stopRecording();
    Figures figures;
    const auto failures = simulate(
        rec,
        [&](const QString& at, const Progress& progress) {
            const QByteArray content = readAll(at + QStringLiteral("/data"));
            const bool whole = content == "new content" || (progress.acknowledged == 0 && content == "old content");
            return whole ? QString() : QStringLiteral("found \"%1\"").arg(QString::fromLatin1(content));
        },
        figures);
    QVERIFY2(!failures.isEmpty(), "a rename before the data was synced went unnoticed");
    QVERIFY(failures.join(QLatin1Char('\n')).contains(QStringLiteral("found \"\"")));
}

void TestCrashSimulation::simulateBox(BoxFolder& folder, const std::vector<BoxOperation>& operations,
                                      const char* label) {
    std::unique_ptr<BoxStore> store = storeOver(folder.dir.path());
    // What the box held before each operation and after it, and the box file's bytes at the same moments.
    std::vector<Titles> states;
    std::vector<QByteArray> files;
    startRecording(folder.dir.path());
    auto opened = store->openBox(QStringLiteral("items"), boxKey());
    QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error()));
    Box* box = opened.value();
    states.push_back(titlesOf(*box));
    files.push_back(readAll(folder.hivePath()));
    for (const BoxOperation& operation : operations) {
        mark(DiskOp::begin);
        const auto done = operation.run(*box);
        mark(DiskOp::end, done.ok());
        QVERIFY2(done.ok(), qPrintable(operation.name + QStringLiteral(": ") + (done.ok() ? QString() : done.error())));
        states.push_back(titlesOf(*box));
        files.push_back(readAll(folder.hivePath()));
    }
    store.reset();
    const Recording rec = stopRecording();

    Figures figures;
    const auto failures = simulate(
        rec,
        [&](const QString& at, const Progress& progress) -> QString {
            const int done = progress.acknowledged;
            const QByteArray before = readAll(at + QStringLiteral("/items.hive"));
            const bool compacting = progress.inFlight && operations[size_t(done)].compacts;
            if (compacting && before != files[size_t(done)] && before != files[size_t(done) + 1]) {
                return QStringLiteral("the box file is neither the old one nor the compacted one");
            }
            auto reopened = storeOver(at);
            auto found = reopened->openBox(QStringLiteral("items"), boxKey());
            if (!found) {
                return QStringLiteral("the box does not open: ") + found.error();
            }
            if (compacting && !found.value()->recovery().damaged.empty()) {
                return QStringLiteral("the compacted box needed repair");
            }
            const Titles titles = titlesOf(*found.value());
            std::vector<Titles> allowed{states[size_t(done)]};
            if (progress.inFlight) {
                Titles partial = states[size_t(done)];
                for (const auto& [key, title] : operations[size_t(done)].frames) {
                    if (title) {
                        partial[key] = *title;
                    } else {
                        partial.erase(key);
                    }
                    allowed.push_back(partial);
                }
                allowed.push_back(states[size_t(done) + 1]);
            }
            if (std::find(allowed.begin(), allowed.end(), titles) != allowed.end()) {
                return {};
            }
            return QStringLiteral("the box holds %1, expected %2").arg(text(titles), text(states[size_t(done)]));
        },
        figures);
    report(label, figures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// Appends to a box from its first write on: single puts, a replacement, a batch and a deletion.
void TestCrashSimulation::appendsKeepEveryAcknowledgedWrite() {
    BoxFolder folder;
    simulateBox(
        folder,
        {
            putting(QStringLiteral("add"), {{0, QStringLiteral("first")}}),
            putting(QStringLiteral("add"), {{1, QStringLiteral("second")}}),
            putting(QStringLiteral("replace"), {{0, QStringLiteral("first again")}}, 12),
            putting(QStringLiteral("batch"),
                    {{2, QStringLiteral("third")}, {3, QStringLiteral("fourth")}, {4, QStringLiteral("fifth")}}),
            deleting(QStringLiteral("delete"), {1, 3}),
            putting(QStringLiteral("add"), {{5, QStringLiteral("sixth")}}, 40),
        },
        "append");
}

// Compaction by request and by an append that passes the threshold, of a box large enough to be copied in
// several pieces, each followed by appends to the new file; and a replacement of the whole box.
void TestCrashSimulation::compactionLeavesOldOrNewBox() {
    BoxFolder folder;
    {
        auto store = storeOver(folder.dir.path());
        Box* box = store->openBox(QStringLiteral("items"), boxKey()).value();
        for (quint32 i = 0; i < 40; ++i) {
            QVERIFY(box->put(BoxKey(i), makeItem(QStringLiteral("item %1").arg(i), 30)).ok());
        }
        // One change short of the automatic compaction's threshold.
        for (int round = 0; round < Box::kCompactionMinDeleted; ++round) {
            const quint32 key = quint32(round % 5);
            QVERIFY(box->put(BoxKey(key), makeItem(QStringLiteral("item %1 v%2").arg(key).arg(round))).ok());
        }
        QCOMPARE(box->deletedEntries(), Box::kCompactionMinDeleted);
    }
    simulateBox(folder,
                {
                    putting(QStringLiteral("append that compacts"), {{7, QStringLiteral("seventh anew")}}),
                    putting(QStringLiteral("add after compaction"), {{40, QStringLiteral("forty")}}),
                    putting(QStringLiteral("replace"), {{40, QStringLiteral("forty again")}}),
                    compacting(),
                    putting(QStringLiteral("add after compaction"), {{41, QStringLiteral("forty-one")}}),
                    BoxOperation{QStringLiteral("replace all"),
                                 [](Box& box) {
                                     std::vector<HiveOrviItem> items;
                                     items.push_back(makeItem(QStringLiteral("only"), 5));
                                     items.push_back(makeItem(QStringLiteral("two"), 5));
                                     return box.replaceAll(std::move(items));
                                 },
                                 {},
                                 true},
                    putting(QStringLiteral("add after replacing"), {{2, QStringLiteral("three")}}),
                },
                "compaction");
}

void TestCrashSimulation::repairOnOpenKeepsWholeFrames_data() {
    QTest::addColumn<bool>("middle");
    QTest::addRow("torn tail cut off") << false;
    QTest::addRow("damaged frame copied around") << true;
}

// The open that repairs a damaged box is itself cut short: the next open repairs it again, to the same items, and
// what is appended after the repair stays.
void TestCrashSimulation::repairOnOpenKeepsWholeFrames() {
    QFETCH(bool, middle);
    BoxFolder folder;
    {
        auto store = storeOver(folder.dir.path());
        Box* box = store->openBox(QStringLiteral("items"), boxKey()).value();
        for (quint32 i = 0; i < 3; ++i) {
            QVERIFY(box->put(BoxKey(i), makeItem(QStringLiteral("item %1").arg(i), 10)).ok());
        }
    }
    QByteArray bytes = readAll(folder.hivePath());
    if (middle) {
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    } else {
        bytes += bytes.left(bytes.size() / 5); // a frame's start, as a write cut short leaves it
    }
    writeTestFile(folder.hivePath(), bytes);
    simulateBox(folder, {putting(QStringLiteral("add after repair"), {{3, QStringLiteral("fourth")}})},
                middle ? "repair of a damaged frame" : "repair of a torn tail");
}

// Rewrites of the wallet file, each sealing a new key with a new password, as a password change does: the file
// is at every moment a keystore that opens, with the old password or the new one.
void TestCrashSimulation::walletRewriteAlwaysOpens_data() {
    QTest::addColumn<bool>("firstWallet");
    QTest::addRow("over an existing wallet") << false;
    QTest::addRow("first wallet, then a rewrite") << true;
}

void TestCrashSimulation::walletRewriteAlwaysOpens() {
    QFETCH(bool, firstWallet);
    BoxFolder folder;
    QVERIFY(OrviPaths::init(folder.dir.path(), OrviPaths::Use::readOnly).ok());
    WalletService service;
    struct Version {
        QString key;
        QString password;
        QByteArray file = {};
    };
    std::vector<Version> versions{
        {QStringLiteral("1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727"), QStringLiteral("first")},
        {QStringLiteral("2ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727"), QStringLiteral("second")},
        {QStringLiteral("3ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727"), QStringLiteral("third")},
    };
    std::vector<std::shared_ptr<const Wallet>> wallets;
    for (const Version& version : versions) {
        auto wallet = service.privateKeyHexToWallet(version.key, version.password);
        QVERIFY(wallet.ok());
        wallets.push_back(wallet.value());
    }
    if (firstWallet) {
        versions.erase(versions.begin()); // no file yet: the state before the first write is its absence
        wallets.erase(wallets.begin());
        versions.insert(versions.begin(), Version{});
        wallets.insert(wallets.begin(), nullptr);
    } else {
        QVERIFY(service.writeWallet(*wallets[0]).ok());
        versions[0].file = readAll(service.filePath());
    }
    startRecording(folder.dir.path());
    for (size_t i = 1; i < wallets.size(); ++i) {
        mark(DiskOp::begin);
        const auto written = service.writeWallet(*wallets[i]);
        mark(DiskOp::end, written.ok());
        QVERIFY(written.ok());
        versions[i].file = readAll(service.filePath());
    }
    const Recording rec = stopRecording();

    // Each version's file is opened once: the key derivation is the slow part, and equal bytes open alike.
    std::map<size_t, QString> opens;
    const auto openVersion = [&](size_t i) {
        if (!opens.count(i)) {
            auto wallet = Keystore::read(versions[i].file, versions[i].password);
            opens[i] = !wallet ? wallet.error()
                       : SecureBytes::toHex(wallet.value().privateKey()) != versions[i].key
                           ? QStringLiteral("another key")
                           : QString();
        }
        return opens[i];
    };
    Figures figures;
    const auto failures = simulate(
        rec,
        [&](const QString& at, const Progress& progress) -> QString {
            const QString path = at + QLatin1Char('/') + WalletService::fileName;
            const QByteArray content = readAll(path);
            const size_t done = size_t(progress.acknowledged);
            for (size_t i = done; i <= done + (progress.inFlight ? 1 : 0); ++i) {
                if (i == 0 && firstWallet && !QFileInfo::exists(path)) {
                    return {};
                }
                if (content == versions[i].file) {
                    const QString problem = openVersion(i);
                    return problem.isEmpty() ? QString() : QStringLiteral("the wallet file does not open: ") + problem;
                }
            }
            return QFileInfo::exists(path) ? QStringLiteral("the wallet file is a mix of %1 bytes").arg(content.size())
                                           : QStringLiteral("the wallet file is gone");
        },
        figures);
    report(firstWallet ? "wallet first write and rewrite" : "wallet rewrite", figures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// Writes of the settings file, growing, shrinking to nothing and growing again: it reads back as the old file
// or the new one, whole, and is never set aside as unreadable.
void TestCrashSimulation::settingsWriteLeavesOldOrNewFile() {
    BoxFolder folder;
    const QString path = folder.dir.path() + QStringLiteral("/settings.json");
    SettingsStore store(path);
    QVERIFY(store.load().ok());
    QVERIFY(store.write(QStringLiteral("theme"), "dark").ok());
    std::vector<QByteArray> files{readAll(path)};
    const std::vector<std::function<Result<void>()>> writes{
        [&] { return store.write(QStringLiteral("locale"), "de"); },
        [&] { return store.write(QStringLiteral("note"), std::string(3000, 'n')); },
        [&] { return store.eraseAll(); },
        [&] { return store.write(QStringLiteral("theme"), "light"); },
    };
    startRecording(folder.dir.path());
    for (const auto& write : writes) {
        mark(DiskOp::begin);
        const auto written = write();
        mark(DiskOp::end, written.ok());
        QVERIFY(written.ok());
        files.push_back(readAll(path));
    }
    const Recording rec = stopRecording();

    Figures figures;
    const auto failures = simulate(
        rec,
        [&](const QString& at, const Progress& progress) -> QString {
            SettingsStore reread(at + QStringLiteral("/settings.json"));
            if (auto loaded = reread.load(); !loaded) {
                return QStringLiteral("the settings do not load: ") + loaded.error();
            }
            if (QFileInfo::exists(reread.corruptFilePath())) {
                return QStringLiteral("the settings file was set aside as unreadable");
            }
            const QByteArray content = readAll(reread.filePath());
            const size_t done = size_t(progress.acknowledged);
            for (size_t i = done; i <= done + (progress.inFlight ? 1 : 0); ++i) {
                if (content == files[i]) {
                    return {};
                }
            }
            return QStringLiteral("the settings file holds %1 bytes, neither the old file nor the new")
                .arg(content.size());
        },
        figures);
    report("settings write", figures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestCrashSimulation)
#include "tst_crash_simulation.moc"
