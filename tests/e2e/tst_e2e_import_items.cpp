#include "E2eHarness.h"
#include "QuickItems.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "shared/ItemListModel.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// Importing another manager's export from the application: Settings, the file, the preview with its duplicate, the
// choice, then the import, and the items in the vault list.
class TestE2eImportItems : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void previewThenImportShowsTheItemsInTheList();
    void malformedFileIsRefusedAndNothingIsAdded();

private:
    QString write(const QByteArray& bytes);
    void chooseFile(const QString& path);
    QStringList listTitles() const;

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
    const char* login =
        R"({"category":"login","title":"Forum","fields":[)"
        R"({"identifier":"username","type":"textField","reserved":false,"required":false,"data":{"label":"Username","value":"ann"}},)"
        R"({"identifier":"url","type":"url","reserved":false,"required":false,"data":{"label":"URL",)"
        R"("value":"https://forum.example.com/"}}]})";
    return {QString::fromUtf8(note), QString::fromUtf8(login)};
}
} // namespace

void TestE2eImportItems::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestE2eImportItems::init() {
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    QVERIFY(m_app.startWithVault(E2eHarness::localOnly(), vaultItems()));
    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    m_app.reveal(QStringLiteral("settingsImportItems"));
    m_app.click(QStringLiteral("settingsImportItems"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/import_items")));
    QVERIFY(m_app.waitStill(QStringLiteral("importItemsChooseFileButton")));
}

void TestE2eImportItems::cleanup() {
    m_app.stop();
    m_files.reset();
}

QString TestE2eImportItems::write(const QByteArray& bytes) {
    QFile file(m_files->filePath(QStringLiteral("export.csv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return file.fileName();
}

void TestE2eImportItems::chooseFile(const QString& path) {
    QQuickItem* screen = m_app.find(QStringLiteral("importItemsScreen"));
    QVERIFY(screen);
    QObject* dialog = screen->findChild<QObject*>(QStringLiteral("importItemsFileDialog"));
    QVERIFY(dialog);
    m_app.click(QStringLiteral("importItemsChooseFileButton"));
    QVERIFY(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, kTimeoutMs));
    // The inactivity lock would otherwise close the vault behind a user browsing folders.
    QVERIFY(!Globals::timeLockEnabled);
    // The chooser shows the folder and the user picks the file in it, then opens it.
    const QFileInfo file(path);
    QVERIFY(dialog->setProperty("currentFolder", QUrl::fromLocalFile(file.absolutePath())));
    const auto shown = [&](const QString& text) -> QQuickItem* {
        for (QQuickItem* item : itemsUnder(m_app.window()->contentItem())) {
            if (item->isVisible() && item->property("text").toString() == text) {
                return item;
            }
        }
        return nullptr;
    };
    QVERIFY(QTest::qWaitFor([&] { return shown(file.fileName()) != nullptr; }, kTimeoutMs));
    QVERIFY(m_app.waitStill(shown(file.fileName())));
    clickCentre(m_app.window(), shown(file.fileName()));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(path), kTimeoutMs);
    m_app.shot(QStringLiteral("95-import-items-chooser"));
    clickCentre(m_app.window(), shown(QStringLiteral("Open")));
    QVERIFY(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, kTimeoutMs));
    QVERIFY(Globals::timeLockEnabled);
}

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
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("importItemsCount")), QStringLiteral("1 item will be added"),
                              kTimeoutMs);
    QVERIFY(m_app.find(QStringLiteral("importItemsEntry_0")));
    m_app.shot(QStringLiteral("96-import-items-preview"));
    m_app.reveal(QStringLiteral("importItemsKeepDuplicates"));
    m_app.click(QStringLiteral("importItemsKeepDuplicates"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("importItemsCount")), QStringLiteral("2 items will be added"),
                              kTimeoutMs);
    m_app.reveal(QStringLiteral("importItemsImportButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("importItemsImportButton")));
    m_app.click(QStringLiteral("importItemsImportButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarMessage")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarMessage")), QStringLiteral("2 items imported"));
    QCOMPARE(HiveManager::items()->length(), 4);
    m_app.backToMain();
    QTRY_COMPARE_WITH_TIMEOUT(listTitles(), (QStringList{"Bank", "Forum", "Forum", "Shop"}), kTimeoutMs);
    m_app.shot(QStringLiteral("97-import-items-done"));
}

void TestE2eImportItems::malformedFileIsRefusedAndNothingIsAdded() {
    // A Chrome header, then a row with an open quote that never closes.
    chooseFile(write("name,url,username,password,note\nBroken,https://x.example/,ann,\"pw\n"));
    m_app.click(QStringLiteral("importItemsPreviewButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("importItemsError")));
    QVERIFY(!m_app.textOf(QStringLiteral("importItemsError")).isEmpty());
    QVERIFY(!m_app.find(QStringLiteral("importItemsImportButton")));
    m_app.shot(QStringLiteral("98-import-items-refused"));
    QCOMPARE(HiveManager::items()->length(), 2);
}

QTEST_MAIN(TestE2eImportItems)
#include "tst_e2e_import_items.moc"
