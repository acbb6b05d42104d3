/*
 * Drives the application through its own screens to check that a vault made elsewhere can be
 * brought into an empty profile. Each case works on two temporary folders: makeSourceVault fills
 * one through orvi-cli, and the application runs on the other. openImport and typeSeedAndContinue
 * then walk from the welcome screen to the outcome, which is either password creation or an error
 * dialog. Success is judged by the tiles on the main screen, refusal by the profile holding no
 * items, no wallet and no leftovers. The environment has to be set before the application starts,
 * and init does that.
 */
#include "E2eHarness.h"
#include "OwnS3Server.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// The QML module is linked in as a static plugin, and without this import its types would not be
// found at run time.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

// Restoring a vault on a fresh profile from the welcome screen: from an archive file or from the vault's copy in the
// local S3 server, with the seed phrase; a wrong phrase or a missing vault changes nothing.
class TestE2eImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init and cleanup around each test function, and around each row of a
    // data-driven one, so no row sees the folders of another.
    void init();
    void cleanup();
    void fileImportEndsOnTheSameItems();
    void wrongPhraseIsRefusedAndNothingChanges();
    void cloudImportEndsOnTheSameItems();
    void cloudWithoutVaultSaysNotFound();
    void brokenSourcesAreRefusedAndNothingChanges_data();
    void brokenSourcesAreRefusedAndNothingChanges();

private:
    // A vault made by orvi-cli in a folder of its own, with two notes; synced to the bucket when cloud is set.
    void makeSourceVault(bool cloud);
    void openImport(bool fileMode);
    void typeSeedAndContinue(const QString& phrase);
    // Password creation, then the vault management choice the import left to the user.
    void createPasswordToMain(const QString& choice);
    QStringList titlesShown() const;
    // The file that would hold the imported items. The refusal cases compare its size with 0,
    // which QFileInfo reports for a missing file as well as for an empty one.
    QString boxFile() const { return m_profile->filePath(QStringLiteral("hive/items.hive")); }

    std::unique_ptr<QTemporaryDir> m_source;
    std::unique_ptr<QTemporaryDir> m_profile;
    QString m_phrase;
    // Set by makeSourceVault for a file import and empty otherwise; the broken-source case relies
    // on that to know whether there is an archive to remove.
    QString m_archive;
    // Started by openImport and stopped in cleanup, so that it no longer runs when the next init
    // replaces the temporary folders.
    E2eHarness m_app;
};

namespace {
const QString kPassword = QStringLiteral("Correct#Horse9");
const QString kNewPassword = QStringLiteral("Fresh#Start42");
// Kept in alphabetical order, because titlesShown sorts what it finds before the two lists are
// compared.
const QStringList kTitles{QStringLiteral("Bank"), QStringLiteral("Mail")};
} // namespace

void TestE2eImport::initTestCase() {
    // Qt Quick Controls takes its style when the first QML using it is loaded, so the style has to
    // be chosen before any case starts the application.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY2(!qEnvironmentVariableIsEmpty("ORVI_TEST_S3_ENDPOINT"), "run through CTest: it starts the S3 server");
}

void TestE2eImport::init() {
    m_source = std::make_unique<QTemporaryDir>();
    m_profile = std::make_unique<QTemporaryDir>();
    QVERIFY(m_source->isValid() && m_profile->isValid());
    // The S3 configuration of the installation, the same for both devices.
    QVERIFY(E2eHarness::useS3(m_source->path()));
    // The application is pointed at the empty profile, which is why it opens on the welcome
    // screen. The orvi-cli calls name the source folder explicitly instead.
    qputenv("ORVI_DATA_DIR", m_profile->path().toUtf8());
    m_archive.clear();
}

void TestE2eImport::cleanup() {
    m_app.stop();
    qunsetenv("ORVI_S3_CONFIG");
}

// Leaves the phrase in m_phrase and, without cloud, the exported file in m_archive. The S3
// configuration must already be in place when cloud is set, since the sync at the end uploads to
// it.
void TestE2eImport::makeSourceVault(bool cloud) {
    m_phrase = E2eHarness::newPhrase();
    QCOMPARE(m_phrase.split(QLatin1Char(' ')).size(), 24);
    QVERIFY(
        E2eHarness::createVault(m_source->path(), kPassword,
                                {{QStringLiteral("sync confirmed"), QStringLiteral("true")},
                                 {QStringLiteral("sync"), cloud ? QStringLiteral("true") : QStringLiteral("false")}},
                                m_phrase));
    for (const QString& title : kTitles) {
        // For the title Bank this gives {"category":"note","title":"Bank","fields":[]}. The
        // command's input is the password on the first line and this JSON on the second.
        const QString item = QStringLiteral(R"({"category":"note","title":"%1","fields":[]})").arg(title);
        QVERIFY(E2eHarness::runCli(m_source->path(), {QStringLiteral("add")},
                                   kPassword + QLatin1Char('\n') + item + QLatin1Char('\n')));
    }
    if (cloud) {
        QVERIFY(E2eHarness::runCli(m_source->path(), {QStringLiteral("sync")}, kPassword + QLatin1Char('\n')));
    } else {
        // Beside the source's data folder, not inside it, as export insists.
        m_archive = m_source->path() + QStringLiteral(".orvi");
        QVERIFY(
            E2eHarness::runCli(m_source->path(), {QStringLiteral("export"), m_archive}, kPassword + QLatin1Char('\n')));
    }
}

// Expects an empty profile, and in file mode an archive path already stored by makeSourceVault.
// Cloud mode clicks no mode button, so it relies on the screen opening in that mode.
void TestE2eImport::openImport(bool fileMode) {
    m_app.start();
    QVERIFY(m_app.waitRoute(QStringLiteral("/welcome")));
    m_app.click(QStringLiteral("importVaultButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/import")));
    QVERIFY(m_app.waitStill(QStringLiteral("importContinueButton")));
    if (fileMode) {
        m_app.click(QStringLiteral("importModeFile"));
        QVERIFY(m_app.waitStill(QStringLiteral("importFilePathField")));
        m_app.type(QStringLiteral("importFilePathField"), m_archive);
    }
}

void TestE2eImport::typeSeedAndContinue(const QString& phrase) {
    m_app.type(QStringLiteral("importSeedField"), phrase);
    m_app.click(QStringLiteral("importContinueButton"));
}

// The new profile gets a password unlike the source's, showing that the phrase alone carries the
// vault over. Waiting for itemTile_1, the second tile, means that both notes have arrived before
// the titles are read.
void TestE2eImport::createPasswordToMain(const QString& choice) {
    QVERIFY(m_app.waitRoute(QStringLiteral("/create_password")));
    m_app.type(QStringLiteral("passwordField"), kNewPassword);
    m_app.type(QStringLiteral("confirmationField"), kNewPassword);
    m_app.click(QStringLiteral("confirmButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/sync_settings")));
    m_app.click(choice);
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("itemTile_1")));
}

// A tile that is not found is left out, so a lost note shows as a shorter list in the comparison.
// Sorting makes the result independent of the order on screen.
QStringList TestE2eImport::titlesShown() const {
    QStringList titles;
    for (const QString& name : {QStringLiteral("itemTile_0"), QStringLiteral("itemTile_1")}) {
        if (QQuickItem* tile = m_app.find(name)) {
            titles << tile->property("title").toString();
        }
    }
    titles.sort();
    return titles;
}

void TestE2eImport::fileImportEndsOnTheSameItems() {
    makeSourceVault(false);
    openImport(true);
    m_app.shot(QStringLiteral("70-import-file"));
    typeSeedAndContinue(m_phrase);
    // A file import leaves cloud sync off until the user chooses otherwise.
    QVERIFY(m_app.waitRoute(QStringLiteral("/create_password")));
    // Read before createPasswordToMain, whose sync choice could change the setting.
    QVERIFY(!ServiceRegistry::global().find<PersistenceService>()->sync.get());
    createPasswordToMain(QStringLiteral("offlineChoice"));
    QCOMPARE(titlesShown(), kTitles);
    // The chosen archive stays where the user keeps it.
    QVERIFY(QFile::exists(m_archive));
    // The archive lies beside the temporary folder, so it is not deleted along with it.
    QFile::remove(m_archive);
}

void TestE2eImport::wrongPhraseIsRefusedAndNothingChanges() {
    makeSourceVault(false);
    openImport(true);
    // Comes from the same generator as the vault's own phrase, so it is refused for not matching,
    // not for its form.
    typeSeedAndContinue(E2eHarness::newPhrase());
    QVERIFY(m_app.waitFor(QStringLiteral("simpleDialogBody")));
    m_app.shot(QStringLiteral("71-import-wrong-phrase"));
    const QObject* dialog = m_app.window()->findChild<QObject*>(QStringLiteral("simpleDialog"));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Incorrect Seed Phrase"));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/import"));
    QCOMPARE(QFileInfo(boxFile()).size(), 0);
    QVERIFY(!QFile::exists(m_profile->filePath(QStringLiteral("wallet.json"))));
    // The attempt's scratch folder went with it.
    QCOMPARE(QDir(m_profile->filePath(QStringLiteral("temp"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
    QFile::remove(m_archive);
}

void TestE2eImport::cloudImportEndsOnTheSameItems() {
    makeSourceVault(true);
    openImport(false);
    m_app.shot(QStringLiteral("72-import-cloud"));
    typeSeedAndContinue(m_phrase);
    QVERIFY(m_app.waitRoute(QStringLiteral("/create_password")));
    // Already on before the user has chosen anything, unlike after a file import.
    QVERIFY(ServiceRegistry::global().find<PersistenceService>()->sync.get());
    createPasswordToMain(QStringLiteral("cloudSyncChoice"));
    QCOMPARE(titlesShown(), kTitles);
}

// No source vault is made here. The server is reachable, but a new phrase leads to no vault stored
// on it.
void TestE2eImport::cloudWithoutVaultSaysNotFound() {
    openImport(false);
    typeSeedAndContinue(E2eHarness::newPhrase());
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("Vault Not Found"));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/import"));
    QCOMPARE(QFileInfo(boxFile()).size(), 0);
    QVERIFY(m_app.waitStill(QStringLiteral("importContinueButton")));
}

// The source column selects the damage done by the test body, and title is the dialog expected for
// it. Damaged files must fail while extracting, an unreachable server while downloading.
void TestE2eImport::brokenSourcesAreRefusedAndNothingChanges_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("title");
    QTest::newRow("archive cut in half") << "truncated"
                                         << "Error Extracting";
    QTest::newRow("file that is no archive") << "foreign"
                                             << "Error Extracting";
    QTest::newRow("server stopped after the sync") << "stopped"
                                                   << "Error Downloading";
}

void TestE2eImport::brokenSourcesAreRefusedAndNothingChanges() {
    QFETCH(QString, source);
    QFETCH(QString, title);
    OwnServer server;
    // This row gets a server of its own because it will be stopped, and the shared one is still
    // needed by other cases. The configuration is replaced before makeSourceVault so that the sync
    // goes there.
    if (source == QStringLiteral("stopped")) {
        QVERIFY(server.started());
        QVERIFY(E2eHarness::useS3(m_source->path(), server.endpoint()));
    }
    makeSourceVault(source == QStringLiteral("stopped"));
    if (source == QStringLiteral("truncated")) {
        QFile archive(m_archive);
        // An archive of 1000 bytes, for example, keeps its first 500: the beginning is genuine and
        // the end is missing.
        QVERIFY(archive.resize(archive.size() / 2));
    } else if (source == QStringLiteral("foreign")) {
        QFile archive(m_archive);
        QVERIFY(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes reach the disk at the latest when the QFile is destroyed at the end of this
        // block, before the application opens the archive.
        archive.write(QByteArray(4096, 'x'));
    } else {
        // Stopped only now, after the sync succeeded, so the vault was really uploaded and the
        // download is what fails.
        server.stop();
    }
    openImport(source != QStringLiteral("stopped"));
    typeSeedAndContinue(m_phrase);
    QCOMPARE(m_app.simpleDialogTitle(), title);
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/import"));
    QCOMPARE(QFileInfo(boxFile()).size(), 0);
    QVERIFY(!QFile::exists(m_profile->filePath(QStringLiteral("wallet.json"))));
    // An absent folder gives an empty list too, so this holds whether or not the attempt created
    // one.
    QCOMPARE(QDir(m_profile->filePath(QStringLiteral("temp"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
    // The screen stays usable for another try.
    QVERIFY(m_app.waitStill(QStringLiteral("importContinueButton")));
    if (!m_archive.isEmpty()) {
        QFile::remove(m_archive);
    }
}

// Runs the private slots in their order of declaration. The moc output is included below because
// the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestE2eImport)
#include "tst_e2e_import.moc"
