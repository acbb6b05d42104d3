#include "E2eHarness.h"
#include "NotificationListener.h"
#include "common/Globals.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// Exporting the vault from the application: the password first, the archive into a folder the user picks, a file of
// the same name replaced only when the user agrees and kept beside it, the vault's own folder refused; the archive
// then installs the same items on a second profile.
class TestE2eExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void backingOutOfThePromptExportsNothing();
    void exportedArchiveImportsTheSameItemsElsewhere();
    void sameFolderAgainAsksAndKeepsTheOldFile();
    void cancelledChooserAndVaultFolderLeaveNothing();
    void leavingWithTheChooserOpenTurnsTheTimeLockBackOn();

private:
    // Proves the password in the prompt the export button opens and waits for the folder chooser.
    QObject* exportUntilChooser();
    void choose(QObject* dialog, const QString& folder);
    // The archive is named after the vault's address, so this holds only once init() has read it.
    QString vaultName() const { return m_address + QStringLiteral(".orvi"); }

    // Plays the folder the user picks. It lies outside m_dir, because a folder inside the vault's
    // own is refused.
    std::unique_ptr<QTemporaryDir> m_out;
    QString m_address;
    E2eHarness m_app;
    NotificationListener m_notifications;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");
// 23 times "abandon" and one "art" make 24 words. The phrase is fixed because importing on the
// second profile needs it again.
const QString kPhrase = QStringLiteral("abandon ").repeated(23) + QStringLiteral("art");
// Kept in alphabetical order: titlesOf() sorts, and the lists are compared element by element.
const QStringList kTitles{QStringLiteral("Bank"), QStringLiteral("Mail")};

// Expects one JSON object per line. A line that does not parse gives an empty title, which makes
// the comparison fail rather than being passed over.
QStringList titlesOf(const QString& listOutput) {
    QStringList titles;
    for (const QString& line : listOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        titles << QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("title")).toString();
    }
    titles.sort();
    return titles;
}
} // namespace

void TestE2eExport::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Called once, before any test exports; if it fails, Qt Test runs none of the tests.
    QVERIFY2(m_notifications.listen(), "no private session bus: run under dbus-run-session");
}

void TestE2eExport::init() {
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    QStringList notes;
    for (const QString& title : kTitles) {
        notes << QStringLiteral(R"({"category":"note","title":"%1","fields":[]})").arg(title);
    }
    QVERIFY(m_app.startWithVault(E2eHarness::localOnly(), notes, kPhrase));
    m_address = m_app.address();
    QVERIFY(!m_address.isEmpty());
    Router::instance().toNamed(QStringLiteral("/export"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/export")));
    QVERIFY(m_app.waitStill(QStringLiteral("exportButton")));
}

void TestE2eExport::cleanup() {
    // The flag is global to the process and off while the chooser is open. A test that fails at
    // that point would leave it off for the next one.
    Globals::timeLockEnabled = true;
    m_app.stop();
}

// Gives nullptr when a step does not happen, as QVERIFY cannot be used in a function that returns
// a value; callers check the result before going on.
QObject* TestE2eExport::exportUntilChooser() {
    m_app.click(QStringLiteral("exportButton"));
    m_app.submitUnlock(kPassword);
    // The right password leads back from the prompt to the export screen, which then opens the
    // chooser.
    if (!m_app.waitRoute(QStringLiteral("/export"))) {
        return nullptr;
    }
    QQuickItem* screen = m_app.find(QStringLiteral("exportScreen"));
    // The dialog is a plain QObject and not a visual item, so it is looked up among the screen's
    // children by its object name.
    QObject* dialog = screen ? screen->findChild<QObject*>(QStringLiteral("exportFolderDialog")) : nullptr;
    if (!dialog || !QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, kTimeoutMs)) {
        return nullptr;
    }
    return dialog;
}

void TestE2eExport::choose(QObject* dialog, const QString& folder) {
    QVERIFY(dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder)));
    QVERIFY(dialog->setProperty("selectedFolder", QUrl::fromLocalFile(folder)));
    // Within one thread invokeMethod() is a direct call, so the dialog's handlers have run by the
    // time this returns. Callers rely on that when they check the inactivity lock without waiting.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
}

void TestE2eExport::backingOutOfThePromptExportsNothing() {
    m_app.shot(QStringLiteral("60-export"));
    m_app.click(QStringLiteral("exportButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    m_app.click(QStringLiteral("backButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/export")));
    QVERIFY(m_app.waitStill(QStringLiteral("exportButton")));
    QVERIFY(!QFile::exists(m_app.dataPath(QStringLiteral("temp/")) + vaultName()));
}

void TestE2eExport::exportedArchiveImportsTheSameItemsElsewhere() {
    const size_t before = m_notifications.received().size();
    QObject* dialog = exportUntilChooser();
    QVERIFY(dialog);
    // The inactivity lock would otherwise close the vault behind a user browsing folders.
    QVERIFY(!Globals::timeLockEnabled);
    m_app.shot(QStringLiteral("61-export-choose-folder"));
    choose(dialog, m_out->path());
    QVERIFY(Globals::timeLockEnabled);
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    const QString exported = m_out->filePath(vaultName());
    QVERIFY(QFile::exists(exported));
    QVERIFY(!QFile::exists(m_app.dataPath(QStringLiteral("temp/")) + vaultName()));
    QTRY_COMPARE_WITH_TIMEOUT(m_notifications.received().size(), before + 1, kTimeoutMs);
    QCOMPARE(m_notifications.received().back().summary, QStringLiteral("Successfully Exported Vault"));
    QCOMPARE(m_notifications.received().back().body, vaultName());

    // The vault stays open and usable after the archive was made with its box closed.
    QVERIFY(m_app.waitFor(QStringLiteral("itemTile_0")));

    QTemporaryDir second;
    const QString newPassword = QStringLiteral("Other#Horse7");
    QString address;
    QVERIFY(E2eHarness::runCli(second.path(), {QStringLiteral("import"), exported},
                               kPhrase + QLatin1Char('\n') + newPassword + QLatin1Char('\n'), &address));
    QCOMPARE(address.trimmed(), m_address);
    QString listed;
    QVERIFY(E2eHarness::runCli(second.path(), {QStringLiteral("list")}, newPassword + QLatin1Char('\n'), &listed));
    QCOMPARE(titlesOf(listed), kTitles);
}

void TestE2eExport::sameFolderAgainAsksAndKeepsTheOldFile() {
    const QString target = m_out->filePath(vaultName());
    // What an earlier export or anything else of that name left there.
    const QByteArray olderBytes("an earlier archive");
    // The content is no real archive: whatever has that name must be kept, not just files the
    // application can read.
    QFile older(target);
    QVERIFY(older.open(QIODevice::WriteOnly) && older.write(olderBytes) == olderBytes.size());
    older.close();
    const size_t before = m_notifications.received().size();

    // Declining leaves the file there as it was.
    QObject* dialog = exportUntilChooser();
    QVERIFY(dialog);
    choose(dialog, m_out->path());
    QVERIFY(m_app.waitStill(QStringLiteral("replaceConfirmButton")));
    QVERIFY(m_app.textOf(QStringLiteral("replaceDialogBody")).contains(target));
    m_app.shot(QStringLiteral("62-export-replace"));
    m_app.click(QStringLiteral("replaceCancelButton"));
    // Gone only once its closing animation is over: until then its overlay takes the clicks.
    QVERIFY(m_app.waitGone(QStringLiteral("replaceCancelButton")));
    QVERIFY(m_app.waitStill(QStringLiteral("exportButton")));
    // Exactly one file: declining leaves neither a new archive nor a dated copy.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList{vaultName()});

    // Agreeing replaces it and keeps the old one, dated, beside it.
    dialog = exportUntilChooser();
    // The password is asked for again on the second attempt; the first proof does not carry over.
    QVERIFY(dialog);
    choose(dialog, m_out->path());
    m_app.click(QStringLiteral("replaceConfirmButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    const QStringList files = QDir(m_out->path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    // Sorted by name, the plain name comes before the same name with ".replaced-" added, so the
    // new archive is first and the kept file second.
    QCOMPARE(files[0], vaultName());
    QVERIFY(files[1].startsWith(vaultName() + QStringLiteral(".replaced-")));
    QFile kept(m_out->filePath(files[1]));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Compares the bytes written at the start, so this also shows that the declined attempt did
    // not change them.
    QCOMPARE(kept.readAll(), olderBytes);
    // One more and not two: the declined attempt announces nothing.
    QTRY_COMPARE_WITH_TIMEOUT(m_notifications.received().size(), before + 1, kTimeoutMs);
}

void TestE2eExport::cancelledChooserAndVaultFolderLeaveNothing() {
    const size_t before = m_notifications.received().size();
    QObject* dialog = exportUntilChooser();
    QVERIFY(dialog);
    QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
    QVERIFY(Globals::timeLockEnabled);
    QVERIFY(m_app.waitStill(QStringLiteral("exportButton")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/export"));

    // A folder inside the vault's own folder is refused before anything is written there.
    dialog = exportUntilChooser();
    QVERIFY(dialog);
    const QString inside = m_app.dataPath(QStringLiteral("hive"));
    choose(dialog, inside);
    QVERIFY(m_app.waitFor(QStringLiteral("simpleDialogBody")));
    QVERIFY(m_app.textOf(QStringLiteral("simpleDialogBody")).contains(QStringLiteral("inside the vault")));
    QVERIFY(!QFile::exists(QDir(inside).filePath(vaultName())));
    QCOMPARE(m_notifications.received().size(), before);
}

void TestE2eExport::leavingWithTheChooserOpenTurnsTheTimeLockBackOn() {
    QObject* dialog = exportUntilChooser();
    QVERIFY(dialog);
    QVERIFY(!Globals::timeLockEnabled);
    // The screen goes (its controller with it) while the chooser still waits for an answer.
    Router::instance().back();
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QTRY_VERIFY_WITH_TIMEOUT(Globals::timeLockEnabled, kTimeoutMs);
}

QTEST_MAIN(TestE2eExport)
#include "tst_e2e_export.moc"
