/*
 * Runs FileSystem's move, copy and delete on real temporary folders and judges them by what is
 * left on disk: the bytes, the mode bits and the names in the folder. Each test builds its own
 * QTemporaryDir, so nothing passes from one to the next and their order does not matter. A call
 * that fails has to return a result holding an error, and what was on disk before it has to be
 * there still.
 */
#include "TestFiles.h"
#include "TestLog.h"
#include "common/FileSystemMoves.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A failed stat gives dev_t(-1), so two paths that cannot be read compare as the same device and
// the caller skips.
dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}
} // namespace

class tst_FileSystemMoves : public QObject {
    Q_OBJECT

private slots:
    void moveWithinFileSystem();
    void moveAcrossFileSystems();
    void moveFailureKeepsSource_data();
    void moveFailureKeepsSource();
    void copyLeavesSourceAndNothingElse();
    void removeFile();
    void removeMissingFileIsNoError();
    void removeFailureIsLoggedAndReported();
};

void tst_FileSystemMoves::moveWithinFileSystem() {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.bin"));
    const QString target = dir.filePath(QStringLiteral("b.bin"));
    writeTestFile(source, "box bytes");
    // The older target is longer than the source, so bytes left over from writing into it in place
    // would show in the comparison below.
    writeTestFile(target, "older file that the move replaces");

    auto moved = FileSystem::moveFile(source, target);
    QVERIFY2(moved.ok(), qPrintable(moved.ok() ? QString() : moved.error()));
    QCOMPARE(moved.value(), target);
    QCOMPARE(readAll(target), QByteArray("box bytes"));
    QVERIFY(!QFile::exists(source));
}

// The copy path only runs when rename() reports EXDEV, which needs two real file systems.
void tst_FileSystemMoves::moveAcrossFileSystems() {
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/orvi-filesystem-XXXXXX"));
    // isValid() is asked first: where /dev/shm cannot hold a folder there is no second path whose
    // device could be compared.
    if (!there.isValid() || deviceOf(here.path()) == deviceOf(there.path())) {
        QSKIP("no second file system (/dev/shm) to move across");
    }
    const QString source = there.filePath(QStringLiteral("items.hive"));
    const QString target = here.filePath(QStringLiteral("items.hive"));
    QByteArray content(300 * 1024 + 7, Qt::Uninitialized); // more than one copy buffer
    // The pattern repeats every 251 bytes, which fits no power-of-two block, so a block lost,
    // doubled or swapped changes the content: index 8 gives 248, index 9 gives 279 % 251 = 28. The
    // 7 extra bytes make the last block a partial one.
    for (qsizetype i = 0; i < content.size(); ++i) {
        content[i] = char(i * 31 % 251);
    }
    writeTestFile(source, content, QFile::ReadOwner | QFile::WriteOwner);
    writeTestFile(target, "stale");

    auto moved = FileSystem::moveFile(source, target);
    QVERIFY2(moved.ok(), qPrintable(moved.ok() ? QString() : moved.error()));
    QCOMPARE(readAll(target), content);
    QVERIFY(!QFile::exists(source));
    QCOMPARE(modeOf(target), 0600);
    // The temporary copy was renamed into place, not left beside it.
    QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("items.hive")});
}

void tst_FileSystemMoves::moveFailureKeepsSource_data() {
    QTest::addColumn<QString>("sourceDir");
    // Decides two things in the test: whether the source is written at all, and which target path
    // is used.
    QTest::addColumn<bool>("sourceExists");

    // clang-format off
    QTest::addRow("missing source") << QString() << false;
    QTest::addRow("missing target folder, same file system") << QString() << true;
    QTest::addRow("missing target folder, across file systems") << QStringLiteral("/dev/shm") << true;
    // clang-format on
}

void tst_FileSystemMoves::moveFailureKeepsSource() {
    QFETCH(QString, sourceDir);
    QFETCH(bool, sourceExists);
    QTemporaryDir here;
    // An empty sourceDir means the system's temporary folder, where the plain QTemporaryDir above
    // also lives, so both ends share a file system.
    QTemporaryDir there(sourceDir.isEmpty() ? QDir::tempPath() + QStringLiteral("/orvi-src-XXXXXX")
                                            : sourceDir + QStringLiteral("/orvi-src-XXXXXX"));
    QVERIFY(there.isValid());
    const QString source = there.filePath(QStringLiteral("file"));
    if (sourceExists) {
        writeTestFile(source, "keep me");
    }
    // Each row has one cause of failure. With a source, the target's parent folder is absent;
    // without one, the target's folder exists and only the source is missing.
    const QString target =
        sourceExists ? here.filePath(QStringLiteral("missing/file")) : here.filePath(QStringLiteral("file"));

    auto moved = FileSystem::moveFile(source, target);
    QVERIFY(!moved.ok());
    QVERIFY(!moved.error().isEmpty());
    QVERIFY(!QFile::exists(target));
    if (sourceExists) {
        QCOMPARE(readAll(source), QByteArray("keep me"));
    }
}

void tst_FileSystemMoves::copyLeavesSourceAndNothingElse() {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("items.hive"));
    const QString target = dir.filePath(QStringLiteral("items.hive.kept"));
    writeTestFile(source, "box bytes", QFile::ReadOwner | QFile::WriteOwner);
    writeTestFile(target, "older copy");

    QVERIFY(FileSystem::copyFile(source, target).ok());
    QCOMPARE(readAll(target), QByteArray("box bytes"));
    QCOMPARE(readAll(source), QByteArray("box bytes"));
    QCOMPARE(modeOf(target), 0600);
    // QDir::Hidden makes a leftover temporary file with a leading dot count too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("items.hive"), QStringLiteral("items.hive.kept")}));
    // A copy that fails for want of a source must not have emptied or removed the target first.
    QVERIFY(!FileSystem::copyFile(dir.filePath(QStringLiteral("missing")), target).ok());
    QCOMPARE(readAll(target), QByteArray("box bytes"));
}

void tst_FileSystemMoves::removeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wallet.json"));
    writeTestFile(path, "{}");
    QVERIFY(FileSystem::deleteFile(path).ok());
    QVERIFY(!QFile::exists(path));
}

void tst_FileSystemMoves::removeMissingFileIsNoError() {
    QTemporaryDir dir;
    QVERIFY(FileSystem::deleteFile(dir.filePath(QStringLiteral("never-there"))).ok());
}

void tst_FileSystemMoves::removeFailureIsLoggedAndReported() {
    // A non-empty folder in the file's place cannot be unlinked, even by root.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wallet.json"));
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    // Set up before deleteFile runs, because the message is logged during that call.
    expectLog(QtCriticalMsg, "^FileSystem: error deleting: .*wallet.json");
    auto removed = FileSystem::deleteFile(path);
    QVERIFY(!removed.ok());
    // The folder has to survive: deleting a file must never turn into removing a tree.
    QVERIFY(QFileInfo(path).isDir());
}

QTEST_GUILESS_MAIN(tst_FileSystemMoves)
#include "tst_filesystem_moves.moc"
