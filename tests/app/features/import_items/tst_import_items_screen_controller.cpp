/*
 * Feeds small Bitwarden exports to the import controller over a real box and checks both what the
 * screen reports and what ends up stored. A test writes its file into a temporary folder, hands it
 * over with fileChosen(), awaits preview() and then importItems(), which gives the number of items
 * added, or -1 after a refused preview. Vault, folder and route are set up anew for each test,
 * with /import_items opened on top of /settings so that the return can be observed.
 */
#include "AppStartup.h"
#include "AppVault.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "features/import_items/ImportItemsScreenController.h"
#include "keys/WalletService.h"
#include "shell/Router.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A login that loses its history and its passkey, a card and a note, as Bitwarden exports them.
const QByteArray kEntries =
    R"({"type": 1, "name": "Mail", "login": {"uris": [{"uri": "https://mail.example.com"}], "username": "ann", )"
    R"("password": "pw", "fido2Credentials": [{"credentialId": "x"}]}, "passwordHistory": [{"password": "old"}]}, )"
    R"({"type": 3, "name": "Visa", "card": {"cardholderName": "Ann Example", "number": "4111111111111111"}}, )"
    R"({"type": 2, "name": "Wifi", "notes": "the code", "secureNote": {"type": 0}})";

// The entries are comma-separated objects without the surrounding brackets, so a test can append
// more of them, as in kEntries + ", " + bank, before they are wrapped.
QByteArray bitwarden(const QByteArray& entries) {
    return R"({"encrypted": false, "folders": [], "items": [)" + entries + "]}";
}

// The values of the preview's rows under that key, in their order.
QStringList column(const QVariantList& rows, const char* key) {
    QStringList values;
    for (const QVariant& row : rows) {
        // Numbers become text too, so a count of 1 compares as "1"; a row without the key gives an
        // empty string instead of being skipped, which keeps the positions aligned.
        values << row.toMap().value(QLatin1String(key)).toString();
    }
    return values;
}

// Sorted, so comparisons do not depend on the order in the box. Equal titles stay in the list,
// which lets a test count items that were kept twice.
QStringList titlesInVault() {
    QStringList titles;
    for (const ItemPtr& item : HiveManager::items()->values()) {
        titles << item->title;
    }
    titles.sort();
    return titles;
}

// Runs an event loop until the task finishes, so timers fire while a test waits here; the test of
// edits during an import relies on that. The task is moved because a QCoro task cannot be copied.
template <typename T> T await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace

// The import screen's controller against a real box: the preview it shows, the duplicates choice, and refusals that
// leave the vault as it was.
class TestImportItemsScreenController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void previewShowsWhatWillBeAddedAndWritesNothing();
    void importAddsTheItems();
    void editsDuringTheImportSurvive();
    void duplicatesSkippedOrKept_data();
    void duplicatesSkippedOrKept();
    void refusalChangesNothing_data();
    void refusalChangesNothing();

private:
    QUrl write(const QString& name, const QByteArray& bytes);

    AppVault m_vault;
    // Held by pointer so that init() can give each test a new folder and cleanup() can delete it
    // between tests.
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestImportItemsScreenController::initTestCase() {
    QVERIFY(m_vault.prepare());
}

void TestImportItemsScreenController::init() {
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    QVERIFY(m_vault.start());
    // Clears the route stack down to /settings first, so a finished import has a known route to go
    // back to.
    Router::instance().offAllNamed(QStringLiteral("/settings"));
    Router::instance().toNamed(QStringLiteral("/import_items"));
}

void TestImportItemsScreenController::cleanup() {
    m_vault.stop();
    m_files.reset();
}

// Gives an empty URL when the file cannot be opened or is written short. The QFile closes on
// return, which flushes its buffer, so the controller finds the complete content on disk.
QUrl TestImportItemsScreenController::write(const QString& name, const QByteArray& bytes) {
    QFile file(m_files->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return QUrl::fromLocalFile(file.fileName());
}

void TestImportItemsScreenController::previewShowsWhatWillBeAddedAndWritesNothing() {
    ImportItemsScreenController screen;
    screen.fileChosen(write(QStringLiteral("export.json"), bitwarden(kEntries)));
    // The format is known as soon as the file is chosen, before any preview is asked for.
    QCOMPARE(screen.detectedFormat(), QStringLiteral("bitwarden-json"));
    QVERIFY(!screen.needsPassword());
    QVERIFY(await(screen.preview()));
    QVERIFY2(screen.error().isEmpty(), qPrintable(screen.error()));
    QVERIFY(screen.hasPreview());
    QCOMPARE(screen.itemCount(), 3);
    // One row per category, login, card and note, with one entry in each.
    QCOMPARE(column(screen.categories(), "count"), (QStringList{"1", "1", "1"}));
    QCOMPARE(column(screen.firstEntries(), "title"), (QStringList{"Mail", "Visa", "Wifi"}));
    QCOMPARE(column(screen.firstEntries(), "username").first(), QStringLiteral("ann"));
    // The mail login carries a password history and a passkey, so the list of losses has to name
    // it.
    QVERIFY2(screen.losses().join('\n').contains(QStringLiteral("Mail")), qPrintable(screen.losses().join('\n')));
    QVERIFY(screen.duplicates().isEmpty());
    // The preview only plans: three items are announced while the box still holds none.
    QCOMPARE(HiveManager::items()->length(), 0);
}

void TestImportItemsScreenController::importAddsTheItems() {
    ImportItemsScreenController screen;
    QSignalSpy imported(&screen, &ImportItemsScreenController::imported);
    screen.fileChosen(write(QStringLiteral("export.json"), bitwarden(kEntries)));
    QVERIFY(await(screen.preview()));
    QCOMPARE(await(screen.importItems()), 3);
    QCOMPARE(titlesInVault(), (QStringList{"Mail", "Visa", "Wifi"}));
    QCOMPARE(imported.size(), 1);
    // The preview is used up by the import, so the same plan is not left there to be imported a
    // second time.
    QVERIFY(!screen.hasPreview());
    // The screen goes back to where it was opened from.
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/settings"));
}

// The box is written on a worker from a snapshot; an item saved meanwhile must neither be lost under the imported box
// nor leave the import half done: the write is made again from the vault as it is then.
void TestImportItemsScreenController::editsDuringTheImportSurvive() {
    ImportItemsScreenController screen;
    screen.fileChosen(write(QStringLiteral("export.json"), bitwarden(kEntries)));
    QVERIFY(await(screen.preview()));
    int saved = 0;
    QTimer editor;
    QObject::connect(&editor, &QTimer::timeout, [&] {
        // Two edits at most, so the saving comes to an end and a write that was made again can
        // finish. The lambda captures by reference, which works because the timer is stopped
        // before these locals go.
        if (saved < 2) {
            QVERIFY(HiveManager::items()->add(
                HiveOrviItem::create(QStringLiteral("note"), QStringLiteral("Saved meanwhile %1").arg(++saved), {})));
        }
    });
    // An interval of 0 fires whenever the event loop is idle, so the edits fall inside the await
    // below and not before it.
    editor.start(0);
    QCOMPARE(await(screen.importItems()), 3);
    editor.stop();
    // Without at least one edit during the import, the rest of the test would prove nothing.
    QVERIFY(saved > 0);
    QStringList expected{"Mail", "Visa", "Wifi"};
    // Whether one or both edits fit in depends on timing, so the expected titles are built from
    // the number that were really saved.
    for (int i = 1; i <= saved; ++i) {
        expected << QStringLiteral("Saved meanwhile %1").arg(i);
    }
    expected.sort();
    QCOMPARE(titlesInVault(), expected);
    // No prepared box file is left beside the box.
    const QFileInfo box(HiveManager::items()->filePath());
    // Hidden files are listed too, so a leftover with a leading dot would also be noticed.
    QCOMPARE(box.dir().entryList(QDir::Files | QDir::Hidden), QStringList{box.fileName()});
}

void TestImportItemsScreenController::duplicatesSkippedOrKept_data() {
    QTest::addColumn<bool>("keep");
    QTest::addColumn<int>("added");
    QTest::addColumn<QStringList>("titles");
    // Skipping adds one Bank to the three seeded items, 3 + 1 = 4 titles. Keeping both adds all
    // five entries of the second file, 3 + 5 = 8 titles.
    QTest::addRow("skipped") << false << 1 << QStringList{"Bank", "Mail", "Visa", "Wifi"};
    QTest::addRow("kept both") << true << 5
                               << QStringList{"Bank", "Bank", "Mail", "Mail", "Visa", "Visa", "Wifi", "Wifi"};
}

void TestImportItemsScreenController::duplicatesSkippedOrKept() {
    QFETCH(bool, keep);
    QFETCH(int, added);
    QFETCH(QStringList, titles);
    {
        // The scope ends this controller before the second one opens, so the duplicates are found
        // against the box and not through state left in the first screen.
        ImportItemsScreenController first;
        first.fileChosen(write(QStringLiteral("first.json"), bitwarden(kEntries)));
        QVERIFY(await(first.preview()));
        QCOMPARE(await(first.importItems()), 3);
    }
    // Bank is new to the vault, and twice in the file: the one choice covers both kinds of duplicate.
    const QByteArray bank = R"({"type": 1, "name": "Bank", "login": {"username": "bob"}})";
    ImportItemsScreenController screen;
    screen.fileChosen(write(QStringLiteral("again.json"), bitwarden(kEntries + ", " + bank + ", " + bank)));
    QVERIFY(await(screen.preview()));
    // Entries already in the vault and entries repeated within the file are reported in separate
    // lists.
    QCOMPARE(screen.duplicates(), (QStringList{"Mail", "Visa", "Wifi"}));
    QCOMPARE(screen.repeated(), QStringList{"Bank"});
    // Duplicates are skipped until the user chooses otherwise: of five entries three are in the
    // vault and one repeats Bank, which leaves 1.
    QCOMPARE(screen.itemCount(), 1);
    // The choice plans again: the count shown is what the import will add.
    screen.setKeepDuplicates(keep);
    QTRY_COMPARE(screen.itemCount(), added);
    // The plan must have settled before the import starts, as the count alone does not show that
    // the controller is done.
    QTRY_VERIFY(!screen.busy());
    QCOMPARE(await(screen.importItems()), added);
    QCOMPARE(titlesInVault(), titles);
}

void TestImportItemsScreenController::refusalChangesNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("message");
    // The second object has no type. Places are counted from one, so the message has to say "item
    // 2".
    QTest::addRow("malformed entry, named by its place")
        << bitwarden(R"({"type": 1, "name": "a"}, {"name": "b"})") << QString() << "item 2";
    QTest::addRow("password-protected export")
        << QByteArray(R"({"encrypted": true, "passwordProtected": true, "salt": "x"})") << QString()
        << "export it unencrypted";
    QTest::addRow("format chosen that the content is not") << bitwarden(kEntries) << "firefox-csv"
                                                           << "";
    QTest::addRow("content of no known format") << QByteArray("just some text\n") << QString() << "not one of these";
}

void TestImportItemsScreenController::refusalChangesNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(QString, message);
    {
        // Seeds the vault first, so "nothing changed" is checked against a box with content and
        // not merely an empty one.
        ImportItemsScreenController seed;
        seed.fileChosen(write(QStringLiteral("seed.json"), bitwarden(kEntries)));
        QVERIFY(await(seed.preview()));
        QCOMPARE(await(seed.importItems()), 3);
    }
    QFile box(HiveManager::items()->filePath());
    QVERIFY(box.open(QIODevice::ReadOnly));
    const QByteArray before = box.readAll();
    // Closed so that the same QFile can be opened again after the refusal; open() fails on a file
    // that is still open.
    box.close();
    const QStringList tempBefore = QDir(OrviPaths::temp()).entryList(QDir::Files | QDir::NoDotAndDotDot);

    ImportItemsScreenController screen;
    screen.fileChosen(write(QStringLiteral("bad"), bytes));
    // Set after fileChosen(), so a format the user picks is tried on content that was already
    // examined.
    screen.setFormat(format);
    QVERIFY(!await(screen.preview()));
    QVERIFY(!screen.error().isEmpty());
    QVERIFY2(screen.error().contains(message), qPrintable(screen.error()));
    QVERIFY(!screen.hasPreview());
    // Importing without a preview is refused with -1, which differs from 0, an import that adds
    // nothing.
    QCOMPARE(await(screen.importItems()), -1);

    QVERIFY(box.open(QIODevice::ReadOnly));
    // Compares the raw bytes, so a rewrite that kept the same three items but changed the file
    // would fail as well.
    QCOMPARE(box.readAll(), before);
    QCOMPARE(HiveManager::items()->length(), 3);
    // The refused file must leave no working copy behind in the temporary folder either.
    QCOMPARE(QDir(OrviPaths::temp()).entryList(QDir::Files | QDir::NoDotAndDotDot), tempBefore);
}

QTEST_MAIN(TestImportItemsScreenController)
#include "tst_import_items_screen_controller.moc"
