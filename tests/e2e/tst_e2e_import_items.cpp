/*
 * Drives the running application through importing items from files, using Qt Test and clicks on
 * the real QML screens. Before a test runs, init() opens a vault holding one note and one login
 * and walks through Settings to the import screen, so expected totals start from two items. A test
 * then puts its input file in m_files, picks it with chooseFile(), asks for the preview and
 * compares the wording on screen with what HiveManager or the list model holds afterwards. The
 * harness and the folder are shared through members, and cleanup() stops the one and deletes the
 * other, so nothing is carried into the next test.
 */
#include "E2eHarness.h"
#include "QuickItems.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "shared/ItemListModel.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Pulls the statically linked QML plugin into this executable; without a reference to it the
// linker may drop it, and the QML module would not be found when the screens load.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

// Importing another manager's export from the application: Settings, the file, the preview with its duplicate, the
// choice, then the import, and the items in the vault list; a KeePass database asks its password and key file first.
class TestE2eImportItems : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void previewThenImportShowsTheItemsInTheList();
    void malformedFileIsRefusedAndNothingIsAdded();
    void databaseWithPasswordAndKeyFile();
    void largeFileShowsItsProgress();

private:
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("export.csv"));
    // Picks the file through the chooser that the button opens.
    void chooseFile(const QString& path, const QString& button = QStringLiteral("importItemsChooseFileButton"),
                    const QString& dialogName = QStringLiteral("importItemsFileDialog"));
    // A picture of the window as it is at this instant, for a state that lasts too short for shot()'s wait.
    void shotNow(const QString& name) const;
    QStringList listTitles() const;

    // Folder for the files a test imports: made anew in init() and deleted from disk when
    // cleanup() resets the pointer.
    std::unique_ptr<QTemporaryDir> m_files;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;

// A Chrome export: two logins, one of them already in the vault.
const QByteArray kChromeCsv = "name,url,username,password,note\n"
                              "Forum,https://forum.example.com/,ann,pw1,\n"
                              "Shop,https://shop.example.com/,bob,\"p,w\"\"2\",\"two\nlines\"\n";

// A note, and the same login as the export's first: title, username and URL.
QStringList vaultItems() {
    const char* note = R"({"category":"note","title":"Bank","fields":[]})";
    // This login carries no password, while the export's Forum row has pw1, so the duplicate found
    // by the preview test cannot rest on equal passwords. The adjacent raw strings join into one
    // JSON object.
    const char* login =
        R"({"category":"login","title":"Forum","fields":[)"
        R"({"identifier":"username","type":"textField","reserved":false,"required":false,"data":{"label":"Username","value":"ann"}},)"
        R"({"identifier":"url","type":"url","reserved":false,"required":false,"data":{"label":"URL",)"
        R"("value":"https://forum.example.com/"}}]})";
    return {QString::fromUtf8(note), QString::fromUtf8(login)};
}

// Typed key by key, as the harness types: ASCII (the CLI's tests give a database a password beyond it).
const QString kDatabasePassword = QStringLiteral("Database pw 42");

// What keepassxc-cli makes the database of: a group, non-ASCII text.
const QByteArray kKeePassXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<KeePassFile><Meta><Generator>test</Generator></Meta><Root>
<Group><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>Root</Name>
<Group><UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID><Name>Wörk</Name>
<Entry><UUID>AAAAAAAAAAAAAAAAAAAAAw==</UUID><String><Key>Title</Key><Value>Wiki ✎</Value></String>
<String><Key>UserName</Key><Value>änn</Value></String><String><Key>Password</Key><Value>wiki-pw</Value></String>
<String><Key>URL</Key><Value>https://wiki.example.com/</Value></String></Entry>
<Entry><UUID>AAAAAAAAAAAAAAAAAAAABA==</UUID><String><Key>Title</Key><Value>Mail</Value></String>
<String><Key>UserName</Key><Value>ann</Value></String><String><Key>Password</Key><Value>mail-pw</Value></String></Entry>
</Group></Group></Root></KeePassFile>
)";

// A KeePass XML export of many entries: read entry by entry, long enough for the bar to be seen moving.
QByteArray manyEntries(int count) {
    // Entry 7, for example, is titled Site 7 with username user7 and password pw-7. The number
    // makes every entry different from the others and from the vault's own items, so none is held
    // back as a duplicate and the preview's count equals the count asked for.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Root><Group><Name>Root</Name>";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<Entry><String><Key>Title</Key><Value>Site " + n +
               "</Value></String><String><Key>UserName</Key>"
               "<Value>user" +
               n + "</Value></String><String><Key>Password</Key><Value>pw-" + n +
               "</Value></String><String><Key>URL</Key><Value>https://site" + n +
               ".example/</Value></String><String><Key>Notes</Key><Value>Notes of entry " + n +
               "</Value></String></Entry>\n";
    }
    return xml + "</Group></Root></KeePassFile>\n";
}
} // namespace

// The Quick Controls style has to be chosen before any QML that imports the controls is loaded, so
// it is set once here, ahead of the first init().
void TestE2eImportItems::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestE2eImportItems::init() {
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    // These two items are the baseline for the totals below: 4 after the CSV, still 2 after the
    // refused file, 2 + kEntries after the large one.
    QVERIFY(m_app.startWithVault(E2eHarness::localOnly(), vaultItems()));
    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    m_app.reveal(QStringLiteral("settingsImportItems"));
    m_app.click(QStringLiteral("settingsImportItems"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/import_items")));
    // The tests act on this button first, so init() ends only once it has settled on the screen.
    QVERIFY(m_app.waitStill(QStringLiteral("importItemsChooseFileButton")));
}

void TestE2eImportItems::cleanup() {
    // The application stops first, while the folder its chooser may still be showing exists.
    m_app.stop();
    m_files.reset();
}

// Gives back the full path, or an empty string when the file cannot be opened or takes fewer bytes
// than given. The QFile closes as it goes out of scope, which flushes the data, so the application
// or keepassxc-cli can read the whole file as soon as this returns.
QString TestE2eImportItems::write(const QByteArray& bytes, const QString& name) {
    QFile file(m_files->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return file.fileName();
}

// Goes through the chooser as a user would, except that the folder is set directly. The defaults
// serve the file of items; the key file passes its own button and dialog names. A QVERIFY that
// fails here leaves only this helper: the test is marked as failed, but its next statement still
// runs.
void TestE2eImportItems::chooseFile(const QString& path, const QString& button, const QString& dialogName) {
    QQuickItem* screen = m_app.find(QStringLiteral("importItemsScreen"));
    QVERIFY(screen);
    QObject* dialog = screen->findChild<QObject*>(dialogName);
    QVERIFY(dialog);
    m_app.reveal(button);
    QVERIFY(m_app.waitStill(button));
    m_app.click(button);
    QVERIFY(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, kTimeoutMs));
    // The inactivity lock would otherwise close the vault behind a user browsing folders.
    QVERIFY(!Globals::timeLockEnabled);
    // The chooser shows the folder and the user picks the file in it, then opens it.
    const QFileInfo file(path);
    QVERIFY(dialog->setProperty("currentFolder", QUrl::fromLocalFile(file.absolutePath())));
    // Finds the first visible item in the window whose text is exactly the one given, or null. It
    // is called again at each use instead of keeping the pointer, because the chooser may rebuild
    // its rows while the folder loads.
    const auto shown = [&](const QString& text) -> QQuickItem* {
        for (QQuickItem* item : itemsUnder(m_app.window()->contentItem())) {
            if (item->isVisible() && item->property("text").toString() == text) {
                return item;
            }
        }
        return nullptr;
    };
    // The folder is listed some time after currentFolder changes, so the file's row has to be
    // awaited before it can be clicked.
    QVERIFY(QTest::qWaitFor([&] { return shown(file.fileName()) != nullptr; }, kTimeoutMs));
    QVERIFY(m_app.waitStill(shown(file.fileName())));
    clickCentre(m_app.window(), shown(file.fileName()));
    // The click must have become the dialog's selection before Open is pressed, or Open would act
    // on something else or on nothing.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(path), kTimeoutMs);
    // The picture's name is fixed, so the key file's chooser takes none and cannot replace this
    // one.
    if (dialogName == u"importItemsFileDialog") {
        m_app.shot(QStringLiteral("95-import-items-chooser"));
    }
    clickCentre(m_app.window(), shown(QStringLiteral("Open")));
    QVERIFY(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, kTimeoutMs));
    // Checked at once, without a wait: the lock has to be back on by the time the chooser is seen
    // to be closed.
    QVERIFY(Globals::timeLockEnabled);
}

// Does nothing unless ORVI_SCREENSHOT_DIR is set. The folder it names must already exist, since
// saving an image does not create it, and a picture that cannot be saved fails the test.
void TestE2eImportItems::shotNow(const QString& name) const {
    const QString dir = qEnvironmentVariable("ORVI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QVERIFY(m_app.window()->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
}

// Reads the titles from the model behind the list, so rows scrolled out of view count too. With no
// list on screen, or no model in it, the result is empty, which lets callers poll this while the
// main screen is still loading. Sorting makes the comparison independent of the order shown, and
// repeated titles are kept.
QStringList TestE2eImportItems::listTitles() const {
    QStringList shown;
    QQuickItem* list = m_app.find(QStringLiteral("itemList"));
    const auto* model = list ? list->property("model").value<QAbstractItemModel*>() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        shown << model->index(row, 0).data(ItemListModel::TitleRole).toString();
    }
    shown.sort();
    return shown;
}

void TestE2eImportItems::previewThenImportShowsTheItemsInTheList() {
    m_app.shot(QStringLiteral("94-import-items"));
    chooseFile(write(kChromeCsv));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("importItemsFileField")), m_files->filePath("export.csv"),
                              kTimeoutMs);
    m_app.click(QStringLiteral("importItemsPreviewButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("importItemsDuplicates")));
    // Forum is already in the vault, so only Shop counts. Shop's note has a line break inside
    // quotes; a reader that split the row there would not arrive at this number.
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("importItemsCount")), QStringLiteral("1 item will be added"),
                              kTimeoutMs);
    QVERIFY(m_app.find(QStringLiteral("importItemsEntry_0")));
    m_app.shot(QStringLiteral("96-import-items-preview"));
    m_app.reveal(QStringLiteral("importItemsKeepDuplicates"));
    m_app.click(QStringLiteral("importItemsKeepDuplicates"));
    // Keeping duplicates brings Forum back in: 1 + 1 = 2.
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("importItemsCount")), QStringLiteral("2 items will be added"),
                              kTimeoutMs);
    m_app.reveal(QStringLiteral("importItemsImportButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("importItemsImportButton")));
    m_app.click(QStringLiteral("importItemsImportButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarMessage")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarMessage")), QStringLiteral("2 items imported"));
    // Two items from init() and two from the file.
    QCOMPARE(HiveManager::items()->length(), 4);
    m_app.backToMain();
    // Forum appears twice because the kept duplicate is added beside the existing login and does
    // not replace it.
    QTRY_COMPARE_WITH_TIMEOUT(listTitles(), (QStringList{"Bank", "Forum", "Forum", "Shop"}), kTimeoutMs);
    m_app.shot(QStringLiteral("97-import-items-done"));
}

void TestE2eImportItems::malformedFileIsRefusedAndNothingIsAdded() {
    // A Chrome header, then a row with an open quote that never closes.
    chooseFile(write("name,url,username,password,note\nBroken,https://x.example/,ann,\"pw\n"));
    m_app.click(QStringLiteral("importItemsPreviewButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("importItemsError")));
    // Only the presence of a message is required, so its wording can change without touching this
    // test.
    QVERIFY(!m_app.textOf(QStringLiteral("importItemsError")).isEmpty());
    // A refused file must leave no way to go on to the import.
    QVERIFY(!m_app.find(QStringLiteral("importItemsImportButton")));
    m_app.shot(QStringLiteral("98-import-items-refused"));
    QCOMPARE(HiveManager::items()->length(), 2);
}

// The database opens only with both its password and its key file: the password alone is refused, saying so, and the
// preview comes once the key file is chosen.
void TestE2eImportItems::databaseWithPasswordAndKeyFile() {
    const QString keepass = QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
    QVERIFY2(!keepass.isEmpty(), "keepassxc-cli is missing: run scripts/setup.sh");
    // At over 200 bytes this is neither 32 raw bytes nor 64 hex digits, lengths that KeePass can
    // take as the key itself, so the file is used through its hash.
    const QString keyFile = write(QByteArray("any bytes at all make a key file, hashed whole: ") + QByteArray(200, 'k'),
                                  QStringLiteral("database.key"));
    const QString database = m_files->filePath(QStringLiteral("passwords.kdbx"));
    QProcess made;
    // The -t value is the decryption time to aim for, in milliseconds; a small one keeps the key
    // derivation short in the test.
    made.start(keepass, {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"),
                         QStringLiteral("--set-key-file"), keyFile, QStringLiteral("-t"), QStringLiteral("100"),
                         write(kKeePassXml, QStringLiteral("source.xml")), database});
    // The tool asks for the new password and then for its repetition, hence two lines. Closing the
    // channel afterwards ends its input, so it cannot sit waiting for more.
    made.write((kDatabasePassword + QLatin1Char('\n') + kDatabasePassword + QLatin1Char('\n')).toUtf8());
    made.closeWriteChannel();
    QVERIFY(made.waitForFinished(60000));
    QVERIFY2(made.exitCode() == 0, made.readAllStandardError().constData());

    chooseFile(database);
    QVERIFY(m_app.waitFor(QStringLiteral("importItemsPasswordField")));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.textOf(QStringLiteral("importItemsKeyFileLabel")) == u"No key file", kTimeoutMs);
    m_app.type(QStringLiteral("importItemsPasswordField"), kDatabasePassword);
    m_app.shot(QStringLiteral("99a-import-items-password"));

    // First attempt, with the right password but no key file.
    m_app.click(QStringLiteral("importItemsPreviewButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("importItemsError")));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_app.textOf(QStringLiteral("importItemsError")).contains(QStringLiteral("The password or key file is wrong")),
        kTimeoutMs);
    QVERIFY(!m_app.find(QStringLiteral("importItemsImportButton")));
    m_app.shot(QStringLiteral("99b-import-items-wrong-key"));

    chooseFile(keyFile, QStringLiteral("importItemsChooseKeyFileButton"), QStringLiteral("importItemsKeyFileDialog"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("importItemsKeyFileLabel")), keyFile, kTimeoutMs);
    m_app.reveal(QStringLiteral("importItemsPreviewButton"));
    // The password is not typed again: the field must have kept it through the refusal and the
    // second chooser.
    m_app.click(QStringLiteral("importItemsPreviewButton"));
    // The key's derivation keeps the screen busy a moment; its picture is taken if it is caught.
    if (QTest::qWaitFor([&] { return m_app.find(QStringLiteral("busyMessage")) != nullptr; }, 2000)) {
        shotNow(QStringLiteral("99c-import-items-reading"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("importItemsCount")), QStringLiteral("2 items will be added"),
                              kTimeoutMs);
    // The message from the refused attempt has to go once the database opens.
    QVERIFY(m_app.textOf(QStringLiteral("importItemsError")).isEmpty());
    m_app.shot(QStringLiteral("99d-import-items-database-preview"));
    m_app.reveal(QStringLiteral("importItemsImportButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("importItemsImportButton")));
    m_app.click(QStringLiteral("importItemsImportButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarMessage")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarMessage")), QStringLiteral("2 items imported"));
    m_app.backToMain();
    // Bank and Forum from init(), Mail and Wiki from the database's inner group, so entries in
    // nested groups are imported and non-ASCII titles survive.
    QTRY_COMPARE_WITH_TIMEOUT(listTitles(), (QStringList{"Bank", "Forum", "Mail", QString::fromUtf8("Wiki ✎")}),
                              kTimeoutMs);
}

// A large export: the bar and its percentage while it is read and while it is written. The pictures are taken when
// the bar is caught moving; what the test holds to is the outcome.
void TestE2eImportItems::largeFileShowsItsProgress() {
    constexpr int kEntries = 20000;
    chooseFile(write(manyEntries(kEntries), QStringLiteral("export.xml")));
    // True only between 5% and 95%, so a bar that has just appeared or is about to finish does not
    // count. With no bar on screen the value is 0, which also means not moving.
    const auto moving = [&] {
        QQuickItem* bar = m_app.find(QStringLiteral("busyProgress"));
        const double value = bar ? bar->property("value").toDouble() : 0.0;
        return value > 0.05 && value < 0.95;
    };
    m_app.click(QStringLiteral("importItemsPreviewButton"));
    // Missing the bar is no failure; it costs the full timeout and the picture, and the checks
    // below still decide.
    if (QTest::qWaitFor(moving, kTimeoutMs)) {
        shotNow(QStringLiteral("99e-import-items-reading-progress"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("importItemsCount")),
                              QStringLiteral("%1 items will be added").arg(kEntries), kTimeoutMs);
    m_app.reveal(QStringLiteral("importItemsImportButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("importItemsImportButton")));
    m_app.click(QStringLiteral("importItemsImportButton"));
    // The same bar serves the writing phase, so the same condition is polled again after the
    // import starts.
    if (QTest::qWaitFor(moving, kTimeoutMs)) {
        shotNow(QStringLiteral("99f-import-items-importing-progress"));
    }
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    // 2 + 20000 = 20002, so no entry was lost or dropped on the way.
    QCOMPARE(HiveManager::items()->length(), 2 + kEntries);
}

// Supplies main() and runs the private slots as tests. As the Q_OBJECT class is defined in a .cpp,
// its moc output has to be included after it.
QTEST_MAIN(TestE2eImportItems)
#include "tst_e2e_import_items.moc"
