/*
 * Exercises how the data folder is picked, moved and created, against a temporary directory that
 * XDG_DATA_HOME points to. The tests share that one directory, so what one leaves on disk is still
 * there for the next, and Qt Test runs the slots in the order they are declared. A test that needs
 * a folder to be absent therefore removes it first or works under a name of its own. File modes
 * are read back from disk, because who may open the folders is part of what is checked.
 */
#include "TestFiles.h"
#include "common/FileSystem.h"
#include "common/OrviPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {} // namespace

class TestOrviPaths : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and data row, so the variable is set again
    // while the directory and its contents stay.
    void init() {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    }
    void defaultFolderIgnoresApplicationNames_data();
    void defaultFolderIgnoresApplicationNames();
    void earlierFolderIsMovedOnlyWhenAlone();
    void readOnlyUseCreatesNothing();
    void privateFoldersKeepExistingModes();

private:
    QTemporaryDir m_home;
};

// The application calls itself "orvi" and orvi-cli "Orvi"; both must find the one vault.
void TestOrviPaths::defaultFolderIgnoresApplicationNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("application") << "orvi";
    QTest::addRow("command line") << "Orvi";
}

void TestOrviPaths::defaultFolderIgnoresApplicationNames() {
    QFETCH(QString, name);
    // Qt derives its application data location from these two names, so a path taken from there
    // would differ between the rows.
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationName(name);
    QCOMPARE(OrviPaths::defaultMain(), m_home.path() + QStringLiteral("/orvi/orvi"));
    QVERIFY(OrviPaths::init().ok());
    QCOMPARE(OrviPaths::main(), m_home.path() + QStringLiteral("/orvi/orvi"));
}

void TestOrviPaths::earlierFolderIsMovedOnlyWhenAlone() {
    const QString earlier = m_home.path() + QStringLiteral("/Orvi/Orvi");
    const QString shared = m_home.path() + QStringLiteral("/orvi/orvi");
    // Tests that ran before have created the shared folder, and the move is expected only while it
    // is absent.
    QDir(shared).removeRecursively();
    QVERIFY(QDir().mkpath(earlier));
    QFile wallet(earlier + QStringLiteral("/wallet.json"));
    QVERIFY(wallet.open(QIODevice::WriteOnly) && wallet.write("{}") == 2);
    wallet.close();

    QVERIFY(OrviPaths::init().ok());
    QCOMPARE(OrviPaths::main(), shared);
    QVERIFY(QFileInfo::exists(shared + QStringLiteral("/wallet.json")));
    QVERIFY(!QFileInfo::exists(earlier));

    // Once the shared folder exists, a folder of the earlier name is someone else's business.
    QVERIFY(QDir().mkpath(earlier));
    QVERIFY(OrviPaths::init().ok());
    QCOMPARE(OrviPaths::main(), shared);
    QVERIFY(QFileInfo::exists(earlier));
}

void TestOrviPaths::readOnlyUseCreatesNothing() {
    const QString main = m_home.path() + QStringLiteral("/reader");
    // A read-only start still sets the paths, so hive() answers below, but main must not appear on
    // disk until the second init.
    QVERIFY(OrviPaths::init(main, OrviPaths::Use::readOnly).ok());
    QCOMPARE(OrviPaths::hive(), main + QStringLiteral("/hive"));
    QVERIFY(!QFileInfo::exists(main));
    QVERIFY(OrviPaths::init(main).ok());
    for (const QString& folder : {main, main + QStringLiteral("/hive"), main + QStringLiteral("/temp")}) {
        QCOMPARE(modeOf(folder), 0700);
    }
}

void TestOrviPaths::privateFoldersKeepExistingModes() {
    const QString shared = m_home.path() + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(shared));
    // The mode is set by chmod because the one mkpath gives depends on the umask.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    // Two levels are missing here: both a and b must get 0700, while the existing parent keeps its
    // 01777.
    QVERIFY(FileSystem::makePrivateDir(shared + QStringLiteral("/a/b")).ok());
    QCOMPARE(modeOf(shared), 01777);
    QCOMPARE(modeOf(shared + QStringLiteral("/a")), 0700);
    QCOMPARE(modeOf(shared + QStringLiteral("/a/b")), 0700);

    QFile inTheWay(shared + QStringLiteral("/file"));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    // A plain file already has this name, so the call must report a failure instead of taking the
    // path for an existing folder.
    QVERIFY(!FileSystem::makePrivateDir(inTheWay.fileName()).ok());
}

QTEST_GUILESS_MAIN(TestOrviPaths)
#include "tst_orvi_paths.moc"
