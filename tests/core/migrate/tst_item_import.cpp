// The import's plan and write: duplicates against the vault and inside the source, the progress each stage reports,
// and the copies of the box each write keeps.
#include "box/BoxStore.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "migrate/ItemImport.h"
#include "migrate/ItemMapping.h"
#include "migrate/SourceOpen.h"

#include <QtTest>

#include <utime.h>

namespace {

// "title|username|url" -> an entry of a source.
ImportedEntry entryOf(const QString& spec) {
    // Parts the spec leaves out come back as empty strings from value(), so "Own|me|" gives an
    // entry with a title and a username and no URL at all, not a list holding one empty URL.
    const QStringList parts = spec.split(QLatin1Char('|'));
    ImportedEntry entry;
    entry.title = parts.value(0);
    entry.username = parts.value(1);
    if (!parts.value(2).isEmpty()) {
        entry.urls = {parts.value(2)};
    }
    // The password is the same in all entries built here, so two of them differ by title, username
    // or URL alone, which are the parts the duplicate rows vary.
    entry.password = QStringLiteral("pw");
    return entry;
}

// Vault items pass through the same mapping as the import uses, so a vault item and a source entry
// made from one spec agree in title, username and URL and count as duplicates.
std::vector<ItemPtr> vaultOf(const QStringList& specs) {
    std::vector<ItemPtr> vault;
    for (const QString& spec : specs) {
        auto item = ItemMapping::toItem(entryOf(spec));
        if (item) {
            vault.push_back(std::make_shared<const HiveOrviItem>(std::move(item).value()));
        }
    }
    return vault;
}

ImportedSource sourceOf(const QStringList& specs) {
    ImportedSource source;
    source.format = QStringLiteral("test");
    for (const QString& spec : specs) {
        source.entries.push_back(entryOf(spec));
    }
    return source;
}

QStringList titlesOf(const std::vector<HiveOrviItem>& items) {
    QStringList titles;
    for (const HiveOrviItem& item : items) {
        titles.append(item.title);
    }
    return titles;
}

// The usernames are non-ASCII on purpose: "ännä" is four characters but six bytes in UTF-8.
// Reading progress is checked against the file's size in bytes, so a count of characters would end
// short of the total. Titles are numbered, which keeps the entries from being duplicates of one
// another.
QByteArray keepassXml(int entries) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Root><Group><Name>Root</Name>";
    for (int i = 0; i < entries; ++i) {
        xml += "<Entry><String><Key>Title</Key><Value>Site " + QByteArray::number(i) +
               "</Value></String><String><Key>UserName</Key><Value>ännä</Value></String></Entry>\n";
    }
    return xml + "</Group></Root></KeePassFile>\n";
}

// Each row gets its own title and URL, so a plan that skips duplicates still takes all of them.
QByteArray chromeCsv(int entries) {
    QByteArray csv = "name,url,username,password,note\n";
    for (int i = 0; i < entries; ++i) {
        csv += "Site " + QByteArray::number(i) + ",https://site" + QByteArray::number(i) + ".example/,ann,pw,\n";
    }
    return csv;
}

// Sets the access and the modification time to the given number of seconds before now. A negative
// number dates the file ahead: -1000 puts it 1000 seconds into the future.
bool backdate(const QString& path, int seconds) {
    const time_t when = time(nullptr) - seconds;
    const utimbuf times{when, when};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A data folder with the item box open for changes under a fixed key.
struct VaultFolder {
    // Declared first so that it is destroyed last: the store goes before the folder its box files
    // are in is removed.
    QTemporaryDir dir;
    BoxStore store;
    // The same key opens the box and is handed to ItemImport::write later, so tests take it from
    // here instead of making their own.
    std::vector<uint8_t> key = std::vector<uint8_t>(32, 7);
    // Null until open() has succeeded. It comes from the store, so it must not be used once this
    // struct is gone.
    Box* box = nullptr;

    // The order matters: the paths are pointed at the temporary folder before hive() is asked for,
    // and the record types are registered before the box of items is opened. A false return at any
    // step leaves box null.
    bool open() {
        if (!dir.isValid() || !OrviPaths::init(dir.path()).ok()) {
            return false;
        }
        store.init(OrviPaths::hive());
        if (!store.types().registerVaultRecords().ok()) {
            return false;
        }
        auto opened = store.openBox(QStringLiteral("items"), key);
        box = opened ? opened.value() : nullptr;
        return box != nullptr;
    }
};

} // namespace

// Qt Test runs the private slots in the order declared, after initTestCase, and calls a test once
// for each row of the _data slot that bears its name.
class TestItemImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void duplicates_data();
    void duplicates();
    void progressOfEveryStage_data();
    void progressOfEveryStage();
    void boxCopiesStayBounded();
};

// The configuration goes into the global registry before any test runs. If populating it fails
// here, Qt Test runs none of the tests.
void TestItemImport::initTestCase() {
    auto config = std::make_shared<ConfigService>();
    QVERIFY(config->populate().ok());
    ServiceRegistry::global().put<ConfigService>(config);
}

// ofTheVault counts the source entries that match a vault item, repeated those that match an
// earlier entry of the source. Both are counted whether duplicates are kept or skipped; keep
// changes what is added, not what is found.
void TestItemImport::duplicates_data() {
    QTest::addColumn<QStringList>("vault");
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<int>("ofTheVault");
    QTest::addColumn<int>("repeated");
    const QString a = QStringLiteral("Mail|ann|https://mail.example.com");
    const QString b = QStringLiteral("Bank|ann|https://bank.example.com");
    // Of Mail, Bank, Mail, the third entry is the repeat: two items are added, in source order,
    // and one is skipped.
    QTest::addRow("a repeat in the file: the first stays")
        << QStringList() << QStringList{a, b, a} << false << QStringList{"Mail", "Bank"} << 0 << 1;
    QTest::addRow("a repeat in the file, both kept")
        << QStringList() << QStringList{a, a} << true << QStringList{"Mail", "Mail"} << 0 << 1;
    QTest::addRow("three copies: two repeats")
        << QStringList() << QStringList{a, a, a} << false << QStringList{"Mail"} << 0 << 2;
    QTest::addRow("another username is another entry")
        << QStringList() << QStringList{a, QStringLiteral("Mail|bob|https://mail.example.com")} << false
        << QStringList{"Mail", "Mail"} << 0 << 0;
    QTest::addRow("another URL is another entry")
        << QStringList() << QStringList{a, QStringLiteral("Mail|ann|https://mail.example.org")} << false
        << QStringList{"Mail", "Mail"} << 0 << 0;
    // A match in the vault wins over a repeat in the source: the second copy is also a repeat of
    // the first, yet the counts are 2 and 0, so no entry is counted twice.
    QTest::addRow("copies of a vault item are the vault's duplicates")
        << QStringList{a} << QStringList{a, a} << false << QStringList() << 2 << 0;
    QTest::addRow("one of each kind, skipped")
        << QStringList{a} << QStringList{a, b, b} << false << QStringList{"Bank"} << 1 << 1;
    // All three entries are added, though one is still counted against the vault and one as a
    // repeat.
    QTest::addRow("one of each kind, kept")
        << QStringList{a} << QStringList{a, b, b} << true << QStringList{"Mail", "Bank", "Bank"} << 1 << 1;
}

void TestItemImport::duplicates() {
    QFETCH(QStringList, vault);
    QFETCH(QStringList, source);
    QFETCH(bool, keep);
    QFETCH(QStringList, added);
    QFETCH(int, ofTheVault);
    QFETCH(int, repeated);

    auto plan = ItemImport::plan(sourceOf(source), vaultOf(vault),
                                 keep ? ItemImport::Duplicates::keep : ItemImport::Duplicates::skip);
    QVERIFY2(plan.ok(), qPrintable(plan.ok() ? QString() : plan.error()));
    QCOMPARE(titlesOf(plan.value().items), added);
    QCOMPARE(plan.value().duplicates.size(), ofTheVault);
    QCOMPARE(plan.value().repeated.size(), repeated);
    // With one duplicate of each kind, skipping gives 1 + 1 = 2; keeping gives 0, however many
    // duplicates were found.
    QCOMPARE(plan.value().skipped, keep ? 0 : ofTheVault + repeated);
    // The counts per category must add up to the items planned, so an entry left out of the plan
    // must not be counted there either.
    int counted = 0;
    for (const auto& [category, count] : plan.value().perCategory) {
        counted += count;
    }
    QCOMPARE(counted, added.size());

    const QString report = ItemImport::report(plan.value(), false);
    const QString line = QStringLiteral("entries repeated in the file (same title, username and URL as an earlier "
                                        "one): %1, %2")
                             .arg(repeated)
                             .arg(keep ? QStringLiteral("kept") : QStringLiteral("skipped"));
    // The line must be missing when nothing is repeated, not appear with a zero. Three copies of
    // one entry, skipped, give a line that ends in "2, skipped".
    QCOMPARE(report.contains(line), repeated > 0);
    QVERIFY(report.contains(QStringLiteral("to import: %1 items").arg(added.size())));
}

void TestItemImport::progressOfEveryStage_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("entries");
    // More entries than one report's worth in each, and the vault's own items in the write's count.
    QTest::addRow("KeePass XML, read entry by entry") << QStringLiteral("keepass-xml") << keepassXml(700) << 700;
    QTest::addRow("Chrome CSV, read whole") << QStringLiteral("chrome-csv") << chromeCsv(600) << 600;
}

void TestItemImport::progressOfEveryStage() {
    QFETCH(QString, format);
    QFETCH(QByteArray, file);
    QFETCH(int, entries);
    VaultFolder vault;
    QVERIFY(vault.open());
    // The box starts with three items, because the write reports on the whole box and not just on
    // what is added: 700 imported entries make a total of 703.
    const int own = 3;
    for (int i = 0; i < own; ++i) {
        auto item = ItemMapping::toItem(entryOf(QStringLiteral("Own %1|me|").arg(i)));
        QVERIFY(item.ok());
        QVERIFY(vault.box->add(std::move(item).value()).ok());
    }
    const QString path = vault.dir.filePath(QStringLiteral("export"));
    QVERIFY(writeFile(path, file));

    // All three stages report into this one list, so its order is the order of the reports across
    // stages. The sink holds a reference to it, and the list must outlive the calls that use the
    // sink.
    std::vector<ImportProgress> reports;
    const ImportProgressSink sink = [&reports](const ImportProgress& at) { reports.push_back(at); };
    auto source = SourceOpen::open(path, QString(), {}, sink);
    QVERIFY2(source.ok(), qPrintable(source.ok() ? QString() : source.error()));
    QCOMPARE(source.value().format, format);
    auto plan = ItemImport::plan(source.value(), vault.box->values(), ItemImport::Duplicates::skip, sink);
    QVERIFY(plan.ok());
    auto written = ItemImport::write(*vault.box, vault.store.types(), vault.key, plan.value(), {}, sink);
    QVERIFY2(written.ok(), qPrintable(written.ok() ? QString() : written.error()));
    QCOMPARE(qsizetype(vault.box->keys().size()), qsizetype(own + entries));

    using Stage = ImportProgress::Stage;
    // The unit depends on the stage: reading counts bytes, mapping counts the source's entries,
    // writing counts the items of the full box.
    const std::map<Stage, qint64> totals{
        {Stage::reading, file.size()}, {Stage::mapping, entries}, {Stage::writing, own + entries}};
    std::map<Stage, std::vector<ImportProgress>> byStage;
    for (size_t i = 0; i < reports.size(); ++i) {
        const ImportProgress& at = reports[i];
        // Stages are compared by their enum values, so the enumerators have to stay in the order
        // the stages run: reading, mapping, writing.
        QVERIFY2(i == 0 || int(reports[i - 1].stage) <= int(at.stage), "a stage reported after a later one");
        QCOMPARE(at.total, totals.at(at.stage));
        QVERIFY(at.done >= 0 && at.done <= at.total);
        // Progress is compared within a stage only, since the next stage starts again from zero.
        // Two reports of the same value are allowed.
        if (!byStage[at.stage].empty()) {
            QVERIFY2(byStage[at.stage].back().done <= at.done, "progress went back");
        }
        byStage[at.stage].push_back(at);
    }
    for (const auto& [stage, total] : totals) {
        const std::vector<ImportProgress>& seen = byStage[stage];
        QVERIFY2(seen.size() >= 2, "a stage without its start and its end");
        QCOMPARE(seen.front().done, 0);
        QCOMPARE(seen.back().done, total);
        // Every few entries, never per byte: the bar costs nothing beside the work.
        QVERIFY(qint64(seen.size()) <= (own + entries) / kImportProgressEvery + 3);
    }
    // The stages that count entries report along the way, not only at their ends.
    QVERIFY(byStage[Stage::mapping].size() > 2);
    QVERIFY(byStage[Stage::writing].size() > 2);
    // Checked both ways: XML read entry by entry must report in between, while the CSV read whole
    // must give exactly its start and its end.
    QCOMPARE(byStage[Stage::reading].size() > 2, format == u"keepass-xml");
}

// Seven earlier copies of the import's kind and the new one make eight. Five must be left: the new
// copy and the four latest of the old ones.
void TestItemImport::boxCopiesStayBounded() {
    VaultFolder vault;
    QVERIFY(vault.open());
    auto item = ItemMapping::toItem(entryOf(QStringLiteral("Own|me|")));
    QVERIFY(item.ok());
    QVERIFY(vault.box->add(std::move(item).value()).ok());
    const QString temp = OrviPaths::temp();
    QVERIFY(QDir().mkpath(temp));
    // Copies of both kinds, the oldest first; a restore's copies are no business of the import. The import's own
    // are dated ahead of the clock (a clock set back since), so by its time the copy the write makes is the oldest
    // of all, and must stay even so.
    QStringList imports;
    QStringList restores;
    for (int i = 0; i < 7; ++i) {
        // The digit in the name rises with the file's time, so sorting by name and sorting by time
        // agree among these copies.
        const QString copy = temp + QStringLiteral("/items.hive.before-import-2026010%1T000000Z").arg(i + 1);
        QVERIFY(writeFile(copy, "box") && backdate(copy, -1000 * (i + 1)));
        imports.append(QFileInfo(copy).fileName());
    }
    for (int i = 0; i < 6; ++i) {
        const QString copy = temp + QStringLiteral("/items.hive.before-restore-2026010%1T000000Z").arg(i + 1);
        QVERIFY(writeFile(copy, "box") && backdate(copy, 1000 * (8 - i)));
        restores.append(QFileInfo(copy).fileName());
    }

    auto plan = ItemImport::plan(sourceOf({QStringLiteral("New|ann|https://new.example.com")}), vault.box->values(),
                                 ItemImport::Duplicates::skip);
    QVERIFY(plan.ok());
    // No progress sink is passed here. The value returned is the path of the copy kept of the box.
    auto written = ItemImport::write(*vault.box, vault.store.types(), vault.key, plan.value());
    QVERIFY2(written.ok(), qPrintable(written.ok() ? QString() : written.error()));
    QVERIFY(QFileInfo::exists(written.value()));

    // Dropping the first three of seven leaves the four dated furthest ahead. The new copy's place
    // by name depends on the clock, hence the sort before comparing with a listing ordered by
    // name.
    QStringList expected = imports.mid(3);
    expected.append(QFileInfo(written.value()).fileName());
    expected.sort();
    QCOMPARE(QDir(temp).entryList({QStringLiteral("items.hive.before-import-*")}, QDir::Files, QDir::Name), expected);
    QCOMPARE(QDir(temp).entryList({QStringLiteral("items.hive.before-restore-*")}, QDir::Files, QDir::Name), restores);
}

QTEST_GUILESS_MAIN(TestItemImport)
#include "tst_item_import.moc"
