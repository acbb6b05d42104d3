// orvi-cli on a bad day: a damaged box, targets inside the vault, an existing vault under an import, read-only
// commands on folders that are not theirs, and the data folder the application shares.
#include "CliRunner.h"
#include "CliTestVault.h"
#include "EthPeer.h"
#include "HostileArchive.h"
#include "TestFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The title goes into the JSON text unescaped, so it must hold no quote or backslash. The result
// has no line break, because it is passed on as one line of input.
QString itemLine(const QString& title) {
    return QStringLiteral(R"({"category":"note","title":"%1","fields":[]})").arg(title);
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// non-empty bytes also proves that the file exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Expects one JSON object on each line. A line that does not parse adds an empty title instead of
// being skipped, so stray output makes a comparison fail. The result is sorted, so expected lists
// must be in sorted order too: "one", "three", "two".
QStringList titlesOf(const QString& listOutput) {
    QStringList titles;
    for (const QString& line : listOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        titles.append(QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("title")).toString());
    }
    titles.sort();
    return titles;
}

// Offsets at which the frames of a sound box file start.
QList<qsizetype> frameStarts(const QByteArray& box) {
    QList<qsizetype> starts;
    for (qsizetype at = 0; at + 4 <= box.size();) {
        starts.append(at);
        // The length in a frame's first four bytes counts from the start of the frame, those four
        // bytes included, so adding it lands on the next frame. A first frame of length 100 gives
        // the starts 0 and 100. The length must not be zero, or the loop would stay where it is.
        at += qFromLittleEndian<quint32>(box.constData() + at);
    }
    return starts;
}

// A vault of three notes, "one", "two" and "three", in frames 0, 1 and 2.
struct Vault {
    // Removes the folder and all in it when the Vault goes out of scope, so a test must not use
    // the paths after that.
    QTemporaryDir dir;
    QString box() const { return dir.path() + QStringLiteral("/hive/items.hive"); }
    QString wallet() const { return dir.path() + QStringLiteral("/wallet.json"); }

    // Builds the vault through the program itself: init reads the phrase and then the password,
    // and each add reads the password and then the item. Gives false at the first command that
    // fails, so callers check it before they use the vault.
    bool make() {
        if (runCli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode != 0) {
            return false;
        }
        for (const char* title : {"one", "two", "three"}) {
            if (runCli(dir.path(), {QStringLiteral("add")}, {kPassword, itemLine(QLatin1String(title))}).exitCode !=
                0) {
                return false;
            }
        }
        // damaged() indexes frames 1 and 2 and relies on one frame for each added item, so any
        // other layout has to fail here rather than there.
        return frameStarts(readFile(box())).size() == 3;
    }
    CliRun list() const { return runCli(dir.path(), {QStringLiteral("list")}, {kPassword}); }
    // Gives file names without their folder; an empty list means that no copy was kept.
    QStringList damagedCopies() const {
        return QDir(dir.path() + QStringLiteral("/hive")).entryList({QStringLiteral("items.hive.damaged-*")});
    }
};

enum class Damage { firstLengthAllOnes, firstLengthZero, middleLengthBit, middleBodyBit, lastBodyBit };

// Works on a copy and takes the offsets from the sound box, because frameStarts() cannot walk a
// box whose lengths are already broken.
QByteArray damaged(const QByteArray& box, Damage damage) {
    QByteArray bytes = box;
    const QList<qsizetype> starts = frameStarts(box);
    switch (damage) {
    case Damage::firstLengthAllOnes:
        // Read as a little-endian number this is 4294967295, which points far past the end of the
        // file.
        bytes.replace(0, 4, QByteArray(4, '\xff'));
        break;
    case Damage::firstLengthZero:
        // With a length of zero, a reader that simply adds lengths would never leave this frame.
        bytes.replace(0, 4, QByteArray(4, '\0'));
        break;
    case Damage::middleLengthBit:
        // Byte 2 of a little-endian length counts in units of 65536, so flipping 0x04 there moves
        // the length by 4 * 65536 = 262144 bytes. The frame's content stays as it was.
        bytes[starts[1] + 2] = char(bytes[starts[1] + 2] ^ 0x04);
        break;
    case Damage::middleBodyBit:
        // Offset 40 lies behind the four length bytes, so the frame can still be stepped over and
        // only its content is wrong. The frame must be longer than 40 bytes for this to hit the
        // right one.
        bytes[starts[1] + 40] = char(bytes[starts[1] + 40] ^ 0x01);
        break;
    case Damage::lastBodyBit:
        bytes[starts[2] + 40] = char(bytes[starts[2] + 40] ^ 0x80);
        break;
    }
    return bytes;
}

// Starts from the environment of the test process, so the child keeps everything else it needs,
// and changes only the copy that is handed back.
QProcessEnvironment withDataHome(const QString& dataHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return environment;
}

// Has to differ from kPassword: the tests that replace a vault tell the old one from the new one
// by which password opens it.
const QString kNewPassword = QStringLiteral("N3w!Battery-Staple");

// Entries of the folder whose names match, hidden ones too.
QStringList namesIn(const QString& folder, const QString& pattern) {
    // Without QDir::Hidden the names that start with a dot, such as the staged and half-written
    // files, would be left out and a check for leftovers would pass without looking at them. The
    // names come back sorted, which lets callers compare whole lists.
    return QDir(folder).entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Sets the file's modification time the given number of seconds back.
bool backdate(const QString& path, int seconds) {
    // Zeroing the array leaves the nanoseconds at 0, which is a valid value. The access time is
    // set back along with the modification time.
    struct timespec times[2] = {};
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - seconds;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// orvi-cli import --replace, stopped by SIGKILL right after the given step of the replacement.
bool importKilledAfter(const QString& dataDir, const QString& archive, int step) {
    // Uses QProcess directly, since the caller needs to know how the process ended and not just
    // its exit code.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVI_TEST_KILL_AFTER_SWAP_STEP"), QString::number(step));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORVI_CLI_PATH), {QStringLiteral("--data-dir"), dataDir, QStringLiteral("import"),
                                                  QStringLiteral("--replace"), archive});
    // The phrase is that of the archive's vault and comes first; the password that follows is the
    // one the replaced vault will have.
    process.write((kOtherPhrase + QLatin1Char('\n') + kNewPassword + QLatin1Char('\n')).toUtf8());
    process.closeWriteChannel();
    // True only if the process was ended by a signal within 60 seconds. An import that runs to its
    // end, because it never reached the step, counts as a failure, so no test goes on with a swap
    // that was not interrupted.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::CrashExit;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named like another with _data added fills
// the table of rows for it. The tests build their vaults in fresh temporary folders, so none
// depends on what an earlier one left.
class TestCliDataSafety : public QObject {
    Q_OBJECT

private slots:
    void damagedBoxKeepsIntactItems_data();
    void damagedBoxKeepsIntactItems();
    void exportRefusesTargetsInsideVault_data();
    void exportRefusesTargetsInsideVault();
    void exportOverwritesOnlyWhenAskedAndKeepsCopy_data();
    void exportOverwritesOnlyWhenAskedAndKeepsCopy();
    void exportRefusesTargetsThatAreNotFiles_data();
    void exportRefusesTargetsThatAreNotFiles();
    void importNeverReplacesVaultUnasked();
    void importReplacementSurvivesKillAtEveryStep_data();
    void importReplacementSurvivesKillAtEveryStep();
    void mismatchedWalletAndBoxNameLastGoodPair();
    void importSaysWhatIsWrongAndLeavesNothing_data();
    void importSaysWhatIsWrongAndLeavesNothing();
    void readingCommandsChangeNothing_data();
    void readingCommandsChangeNothing();
    void leftoversOfKilledCommandsAreSwept();
    void foldersOrviCreatesArePrivate();
    void defaultFolderIsSharedAndEarlierOneMovedOnce();
    void racingWritersLoseNoAcknowledgedItem();
};

// What list shows of a damaged box and leaves on disk, then what a writing command repairs and keeps aside.
void TestCliDataSafety::damagedBoxKeepsIntactItems_data() {
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QStringList>("readable");
    const QStringList all{QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("two")};
    // The three rows that break a length still expect every title, since the items themselves are
    // whole: the reader has to find the next frame without trusting the length.
    QTest::addRow("first length ff ff ff ff") << Damage::firstLengthAllOnes << all;
    QTest::addRow("first length 00 00 00 00") << Damage::firstLengthZero << all;
    QTest::addRow("bit in the middle frame's length") << Damage::middleLengthBit << all;
    // A changed value costs the item in that frame and no other. The frames before and after it
    // must still be read.
    QTest::addRow("bit in the middle frame's value")
        << Damage::middleBodyBit << QStringList{QStringLiteral("one"), QStringLiteral("three")};
    QTest::addRow("bit in the last frame's value")
        << Damage::lastBodyBit << QStringList{QStringLiteral("one"), QStringLiteral("two")};
}

void TestCliDataSafety::damagedBoxKeepsIntactItems() {
    QFETCH(Damage, damage);
    QFETCH(QStringList, readable);
    Vault vault;
    QVERIFY(vault.make());
    const QByteArray bad = damaged(readFile(vault.box()), damage);
    QVERIFY(writeFile(vault.box(), bad));
    // Exit code 3 stands for a lost item, 0 for damage that cost nothing. A bit in the middle
    // frame's value leaves two readable titles, so 3 is expected; a broken length leaves three, so
    // 0 is.
    const bool lost = readable.size() < 3;
    // Taken after the damaged bytes are written, so that any difference found later comes from the
    // command.
    const auto before = snapshot(vault.dir.path());

    // Reading shows every intact item, says what is damaged, and changes nothing.
    const CliRun listed = vault.list();
    QCOMPARE(listed.exitCode, lost ? 3 : 0);
    QCOMPARE(titlesOf(listed.out), readable);
    // The warning is due even when every item was recovered and the exit code is 0.
    QVERIFY2(listed.err.contains(QStringLiteral("damaged")), qPrintable(listed.err));
    QCOMPARE(snapshot(vault.dir.path()), before);

    // A change repairs the file, after keeping it as it was found, and says so.
    const CliRun added =
        runCli(vault.dir.path(), {QStringLiteral("add")}, {kPassword, itemLine(QStringLiteral("four"))});
    QCOMPARE(added.exitCode, lost ? 3 : 0);
    QVERIFY2(added.err.contains(QStringLiteral("items.hive.damaged-")), qPrintable(added.err));
    const QStringList copies = vault.damagedCopies();
    QCOMPARE(copies.size(), 1);
    // The copy must match byte for byte: the repaired box no longer holds the frame that could not
    // be read, so this is the only place where its bytes remain.
    QCOMPARE(readFile(vault.dir.path() + QStringLiteral("/hive/") + copies.first()), bad);

    const CliRun after = vault.list();
    QCOMPARE(after.exitCode, 0);
    // Once repaired, the box gives no more warnings and exit code 0, even if an item was lost. The
    // loss is reported up to the command that repairs the box and not on later runs.
    QCOMPARE(after.err, QString());
    QStringList expected = QStringList(readable) << QStringLiteral("four");
    expected.sort();
    QCOMPARE(titlesOf(after.out), expected);
    // The same single name as before shows that reading a repaired box keeps no further copy.
    QCOMPARE(vault.damagedCopies(), copies);
}

void TestCliDataSafety::exportRefusesTargetsInsideVault_data() {
    QTest::addColumn<QString>("target");
    QTest::addRow("the box") << QStringLiteral("hive/items.hive");
    QTest::addRow("the wallet") << QStringLiteral("wallet.json");
    QTest::addRow("a new file in the box folder") << QStringLiteral("hive/new.orvi");
    // An empty target makes the path the vault folder followed by a slash.
    QTest::addRow("the folder itself") << QString();
    // Names an entry under temp but resolves to the wallet, so the path has to be resolved before
    // it is judged.
    QTest::addRow("through ..") << QStringLiteral("temp/../wallet.json");
    // The leading @ marks a path that starts in a second folder and reaches the vault through a
    // symbolic link made by the test.
    QTest::addRow("through a link to the folder") << QStringLiteral("@link/hive/items.hive");
}

void TestCliDataSafety::exportRefusesTargetsInsideVault() {
    QFETCH(QString, target);
    Vault vault;
    QVERIFY(vault.make());
    QTemporaryDir outside;
    QString path = vault.dir.path() + QLatin1Char('/') + target;
    if (target.startsWith(QLatin1Char('@'))) {
        // The path becomes <outside>/link/hive/items.hive, whose text does not contain the vault's
        // folder at all. Comparing path strings alone would let it through.
        QVERIFY(QFile::link(vault.dir.path(), outside.path() + QStringLiteral("/link")));
        path = outside.path() + QLatin1Char('/') + target.mid(1);
    }
    const auto before = snapshot(vault.dir.path());
    // Both exports are tried with and without --overwrite, because the flag gives leave to replace
    // a file, not to write into the vault. The snapshot is compared after each run, so the run
    // that changed something is the one that fails.
    for (const QStringList& args :
         {QStringList{QStringLiteral("export"), path},
          QStringList{QStringLiteral("export"), QStringLiteral("--overwrite"), path},
          QStringList{QStringLiteral("export-wallet"), path},
          QStringList{QStringLiteral("export-wallet"), QStringLiteral("--overwrite"), path}}) {
        const CliRun run = runCli(vault.dir.path(), args, {kPassword});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("inside the vault's folder")), qPrintable(run.err));
        QCOMPARE(snapshot(vault.dir.path()), before);
    }
}

void TestCliDataSafety::exportOverwritesOnlyWhenAskedAndKeepsCopy_data() {
    QTest::addColumn<QString>("command");
    QTest::addRow("vault archive") << QStringLiteral("export");
    QTest::addRow("wallet file") << QStringLiteral("export-wallet");
}

void TestCliDataSafety::exportOverwritesOnlyWhenAskedAndKeepsCopy() {
    QFETCH(QString, command);
    Vault vault;
    QVERIFY(vault.make());
    QTemporaryDir outside;
    const QString target = outside.path() + QStringLiteral("/export.out");
    QVERIFY(writeFile(target, "an earlier export"));
    // Set with chmod because the mode of a newly created file is cut by the umask. The wide mode
    // is what gives the later checks for private files their meaning.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0666) == 0);

    const CliRun refused = runCli(vault.dir.path(), {command, target}, {kPassword});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("--overwrite")), qPrintable(refused.err));
    QCOMPARE(readFile(target), QByteArray("an earlier export"));
    // A wrong password takes nothing away, even with --overwrite.
    const CliRun wrong = runCli(vault.dir.path(), {command, QStringLiteral("--overwrite"), target}, {"wrong horse"});
    QCOMPARE(wrong.exitCode, 1);
    QCOMPARE(readFile(target), QByteArray("an earlier export"));
    // The earlier export is the only file, so not even a .replaced- copy is made before the
    // password has been found right.
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList{QStringLiteral("export.out")});

    const CliRun replaced = runCli(vault.dir.path(), {command, QStringLiteral("--overwrite"), target}, {kPassword});
    QCOMPARE(replaced.exitCode, 0);
    const QStringList kept = QDir(outside.path()).entryList({QStringLiteral("export.out.replaced-*")});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(readFile(outside.path() + QLatin1Char('/') + kept.first()), QByteArray("an earlier export"));
    // The old file may have been anyone's to read; its copy is the user's alone.
    QCOMPARE(modeOf(outside.path() + QLatin1Char('/') + kept.first()), 0600);
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files).size(), 2); // no part file left behind
    if (command == QStringLiteral("export")) {
        // PK are the first bytes of a zip file. The checks after this branch apply to the wallet
        // file only.
        QVERIFY(readFile(target).startsWith("PK"));
        return;
    }
    // The wallet file as another implementation reads it: the vault's address, opened with the vault password.
    const CliRun address = runCli(vault.dir.path(), {QStringLiteral("address")}, {kPassword});
    // simplified() turns line breaks into spaces, so the whole wallet JSON fits on one line of
    // input with the password on the next. The first line of the answer is the address to compare.
    const QStringList opened =
        runEthPeer({QStringLiteral("decrypt")}, {QString::fromUtf8(readFile(target)).simplified(), kPassword})
            .out.split(QLatin1Char('\n'));
    QCOMPARE(opened.value(0), address.out.trimmed());
    // The file that was replaced had mode 0666; the new one must not take over the read rights of
    // group and others.
    QCOMPARE(QFileInfo(target).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

void TestCliDataSafety::exportRefusesTargetsThatAreNotFiles_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    // Gives four rows for each command, eight in all. Qt Test turns the C strings streamed into a
    // row into QString, which is why they fit the columns.
    for (const char* command : {"export", "export-wallet"}) {
        QTest::addRow("%s onto a FIFO", command) << command << "fifo"
                                                 << "not a regular file";
        QTest::addRow("%s onto a link to a FIFO", command) << command << "link to fifo"
                                                           << "not a regular file";
        QTest::addRow("%s onto a link to /dev/null", command) << command << "link to device"
                                                              << "not a regular file";
        QTest::addRow("%s onto a folder", command) << command << "folder"
                                                   << "is a folder";
    }
}

// With --overwrite, a target that is not a regular file is refused before anything is read or written: keeping a
// copy of a FIFO would block for ever, of a device never end.
void TestCliDataSafety::exportRefusesTargetsThatAreNotFiles() {
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    Vault vault;
    QVERIFY(vault.make());
    QTemporaryDir outside;
    const QString target = outside.path() + QStringLiteral("/export.out");
    // The pipe is made for every kind: it is renamed to the target for "fifo", linked to for "link
    // to fifo", and otherwise just lies beside the target.
    const QString fifo = outside.path() + QStringLiteral("/pipe");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    if (kind == QStringLiteral("fifo")) {
        QVERIFY(QFile::rename(fifo, target));
    } else if (kind == QStringLiteral("link to fifo")) {
        QVERIFY(QFile::link(fifo, target));
    } else if (kind == QStringLiteral("link to device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), target));
    } else {
        QVERIFY(QDir().mkdir(target));
    }
    // Names are enough to show that no copy or new file was added, and listing them does not open
    // the FIFO, which would block this test as well.
    const QStringList before = namesIn(outside.path(), QStringLiteral("*"));

    // The flag is passed so that the refusal comes from the kind of target and not from the mere
    // fact that it exists.
    const CliRun run = runCli(vault.dir.path(), {command, QStringLiteral("--overwrite"), target}, {kPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(expected), qPrintable(run.err));
    QCOMPARE(namesIn(outside.path(), QStringLiteral("*")), before);
}

void TestCliDataSafety::importNeverReplacesVaultUnasked() {
    Vault vault;
    QVERIFY(vault.make());
    QTemporaryDir other;
    // The second vault has the same phrase and password but no items. After the import the address
    // is therefore the same as before, and the empty list is what shows that the replacement took
    // place.
    QVERIFY(runCli(other.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode == 0);
    QTemporaryDir outside;
    const QString archive = outside.path() + QStringLiteral("/empty.orvi");
    QCOMPARE(runCli(other.path(), {QStringLiteral("export"), archive}, {kPassword}).exitCode, 0);
    // The wallet and box are read before the import, as the backup has to hold exactly these
    // bytes.
    const QByteArray wallet = readFile(vault.wallet());
    const QByteArray box = readFile(vault.box());

    const CliRun refused = runCli(vault.dir.path(), {QStringLiteral("import"), archive}, {kPhrase, kPassword});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("--replace")), qPrintable(refused.err));
    QCOMPARE(titlesOf(vault.list().out), (QStringList{"one", "three", "two"}));

    const CliRun replaced = runCli(vault.dir.path(), {QStringLiteral("import"), QStringLiteral("--replace"), archive},
                                   {kPhrase, kPassword});
    QCOMPARE(replaced.exitCode, 0);
    QCOMPARE(replaced.out, kAddress);
    const QStringList backups = QDir(vault.dir.path()).entryList({QStringLiteral("backup-*")}, QDir::Dirs);
    QCOMPARE(backups.size(), 1);
    const QString backup = vault.dir.path() + QLatin1Char('/') + backups.first();
    QVERIFY2(replaced.err.contains(backup), qPrintable(replaced.err));
    QCOMPARE(readFile(backup + QStringLiteral("/wallet.json")), wallet);
    // In the backup folder the box lies directly beside the wallet, without the hive folder it has
    // in the vault.
    QCOMPARE(readFile(backup + QStringLiteral("/items.hive")), box);
    QCOMPARE(modeOf(backup), 0700);
    QCOMPARE(titlesOf(vault.list().out), QStringList());
}

// The steps of the replacement, as VaultSwap::Step numbers them.
namespace Step {
// Numbering starts at 1, so journalWritten is 4 and done is 7. importKilledAfter() hands the
// number to the program, so the order here must follow that of the program. The names sit in a
// namespace around a plain enum, which lets them be compared with the int from the test table.
enum : int { kept = 1, walletStaged, boxStaged, journalWritten, walletInPlace, boxInPlace, done };
}

void TestCliDataSafety::importReplacementSurvivesKillAtEveryStep_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("damageStagedBox");
    QTest::addColumn<bool>("opensWithNew");
    QTest::addRow("old pair kept") << int(Step::kept) << false << false;
    QTest::addRow("wallet staged") << int(Step::walletStaged) << false << false;
    QTest::addRow("box staged") << int(Step::boxStaged) << false << false;
    // The journal is the turning point. Killed at steps 1 to 3, the import counts as not done and
    // the old password opens the vault; from step 4 on the next changing command finishes it and
    // the new password does.
    QTest::addRow("journal written") << int(Step::journalWritten) << false << true;
    QTest::addRow("wallet in place") << int(Step::walletInPlace) << false << true;
    QTest::addRow("box in place") << int(Step::boxInPlace) << false << true;
    QTest::addRow("journal removed") << int(Step::done) << false << true;
    // The exception to the turning point: the journal is there, but the staged box can no longer
    // be used, so the old pair has to stay.
    QTest::addRow("journal written, staged box damaged") << int(Step::journalWritten) << true << false;
}

// A vault replaced by the archive of another seed phrase, killed at each step: afterwards exactly one of the two
// passwords opens the vault, with its own items, and the next command that changes the vault leaves no half of the
// replacement behind.
void TestCliDataSafety::importReplacementSurvivesKillAtEveryStep() {
    QFETCH(int, step);
    QFETCH(bool, damageStagedBox);
    QFETCH(bool, opensWithNew);
    Vault vault;
    QVERIFY(vault.make());
    QTemporaryDir other;
    QCOMPARE(runCli(other.path(), {QStringLiteral("init")}, {kOtherPhrase, kNewPassword}).exitCode, 0);
    // The item shows which box is in use, and it ties the box to its key, since an empty box opens
    // under any key.
    QCOMPARE(runCli(other.path(), {QStringLiteral("add")}, {kNewPassword, itemLine(QStringLiteral("alpha"))}).exitCode,
             0);
    QTemporaryDir outside;
    const QString archive = outside.path() + QStringLiteral("/other.orvi");
    QCOMPARE(runCli(other.path(), {QStringLiteral("export"), archive}, {kNewPassword}).exitCode, 0);
    const QString main = vault.dir.path();

    QVERIFY(importKilledAfter(main, archive, step));
    // The journal exists after steps 4, 5 and 6. Before that it is not yet written, and at step 7
    // it has been removed.
    const bool pending = step >= Step::journalWritten && step < Step::done;
    QCOMPARE(QFileInfo::exists(main + QStringLiteral("/.vault-swap.json")), pending);
    if (damageStagedBox) {
        // At this step the box has been staged but not moved into place, so there must be exactly
        // one such file to damage.
        const QStringList staged = namesIn(main + QStringLiteral("/hive"), QStringLiteral(".items.hive.swap-*"));
        QCOMPARE(staged.size(), 1);
        const QString path = main + QStringLiteral("/hive/") + staged.first();
        QByteArray bytes = readFile(path);
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
        QVERIFY(writeFile(path, bytes));
    }
    if (pending) {
        // A reading command neither opens a half-swapped pair nor finishes the swap.
        const auto before = snapshot(main);
        // Uses the password of the vault that will win in the end, so the refusal can only come
        // from the interrupted swap and not from a wrong password.
        const CliRun read = runCli(main, {QStringLiteral("list")}, {opensWithNew ? kNewPassword : kPassword});
        QCOMPARE(read.exitCode, 1);
        QVERIFY2(read.err.contains(QStringLiteral("interrupted")), qPrintable(read.err));
        QCOMPARE(snapshot(main), before);
    }

    // This is the first changing command after the kill, so it is the one that settles the swap.
    // It does so even when the old password no longer opens the result and the exit code is 1,
    // which is why the message about the interrupted import is looked for in its output.
    const CliRun withOld = runCli(main, {QStringLiteral("add")}, {kPassword, itemLine(QStringLiteral("after"))});
    const CliRun withNew = runCli(main, {QStringLiteral("add")}, {kNewPassword, itemLine(QStringLiteral("after"))});
    QCOMPARE(withOld.exitCode, opensWithNew ? 1 : 0);
    QCOMPARE(withNew.exitCode, opensWithNew ? 0 : 1);
    const QString password = opensWithNew ? kNewPassword : kPassword;
    // "after" appears once, because only one of the two adds above may succeed.
    const QStringList items =
        opensWithNew ? QStringList{"after", "alpha"} : QStringList{"after", "one", "three", "two"};
    const CliRun listed = runCli(main, {QStringLiteral("list")}, {password});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(titlesOf(listed.out), items);
    if (pending) {
        QVERIFY2(withOld.err.contains(QStringLiteral("interrupted import")), qPrintable(withOld.err));
    }

    // Nothing of the replacement is left in the vault's folders; what may hold a key or a vault is kept aside.
    QVERIFY(!QFileInfo::exists(main + QStringLiteral("/.vault-swap.json")));
    QCOMPARE(namesIn(main, QStringLiteral(".wallet.json.*")), QStringList());
    QCOMPARE(namesIn(main + QStringLiteral("/hive"), QStringLiteral(".items.hive.*")), QStringList());
    QCOMPARE(namesIn(main + QStringLiteral("/temp"), QStringLiteral("import-*")), QStringList());
    const QStringList aside =
        namesIn(main, QStringLiteral("leftovers-*")) + namesIn(main, QStringLiteral("interrupted-*"));
    // One folder is set aside when staged files were given up: at steps 2 and 3, or when the
    // staged box was damaged. At step 1 nothing was staged yet, and from step 4 on a sound staged
    // pair becomes the vault, so nothing remains to keep.
    QCOMPARE(aside.size(), (step == Step::walletStaged || step == Step::boxStaged || damageStagedBox) ? 1 : 0);
    if (!aside.isEmpty()) {
        QVERIFY(!namesIn(main + QLatin1Char('/') + aside.first(), QStringLiteral(".wallet.json.swap-*")).isEmpty());
    }
    // The vault that was replaced stays in its backup folder, whole.
    const QStringList backups = namesIn(main, QStringLiteral("backup-*"));
    // The old pair is copied as the first step, so the backup is there for every row, also for
    // those in which the old vault stays in use.
    QCOMPARE(backups.size(), 1);
    QVERIFY(QFileInfo::exists(main + QLatin1Char('/') + backups.first() + QStringLiteral("/wallet.json")));
    QVERIFY(QFileInfo::exists(main + QLatin1Char('/') + backups.first() + QStringLiteral("/items.hive")));
}

// A wallet and a box of different vaults, as a copy by hand leaves them: the error says so in plain words and names
// the backup folder that holds the last pair kept together.
void TestCliDataSafety::mismatchedWalletAndBoxNameLastGoodPair() {
    Vault vault;
    QVERIFY(vault.make());
    QTemporaryDir other;
    QCOMPARE(runCli(other.path(), {QStringLiteral("init")}, {kOtherPhrase, kNewPassword}).exitCode, 0);
    // An empty box opens under any key: the other vault needs an item for its box to tell keys apart.
    QCOMPARE(runCli(other.path(), {QStringLiteral("add")}, {kNewPassword, itemLine(QStringLiteral("alpha"))}).exitCode,
             0);
    QTemporaryDir outside;
    const QString archive = outside.path() + QStringLiteral("/other.orvi");
    QCOMPARE(runCli(other.path(), {QStringLiteral("export"), archive}, {kNewPassword}).exitCode, 0);
    QCOMPARE(runCli(vault.dir.path(), {QStringLiteral("import"), QStringLiteral("--replace"), archive},
                    {kOtherPhrase, kNewPassword})
                 .exitCode,
             0);
    const QStringList backups = namesIn(vault.dir.path(), QStringLiteral("backup-*"));
    QCOMPARE(backups.size(), 1);
    const QString backup = vault.dir.path() + QLatin1Char('/') + backups.first();
    // The earlier wallet back without its box.
    QFile::remove(vault.wallet());
    // QFile::copy does not overwrite an existing file, so the imported wallet had to be removed
    // first. The box stays that of the other vault, which makes the mismatch.
    QVERIFY(QFile::copy(backup + QStringLiteral("/wallet.json"), vault.wallet()));

    // list() gives kPassword, which fits the wallet put back. The wallet opens, and the error is
    // met only at the box.
    const CliRun run = vault.list();
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("do not belong to the same vault")), qPrintable(run.err));
    QVERIFY2(run.err.contains(backup), qPrintable(run.err));
    // The low-level message from opening the box must not reach the user in place of the
    // explanation.
    QVERIFY2(!run.err.contains(QStringLiteral("Wrong checksum")), qPrintable(run.err));
}

void TestCliDataSafety::importSaysWhatIsWrongAndLeavesNothing_data() {
    QTest::addColumn<QString>("archiveKind");
    QTest::addColumn<QString>("expected");
    QTest::addRow("damaged box") << "damaged"
                                 << "cannot be read";
    QTest::addRow("symbolic link entry") << "link"
                                         << "symbolic link";
    QTest::addRow("another vault's box") << "other"
                                         << "Incorrect Seed Phrase";
    QTest::addRow("no box") << "nobox"
                            << "holds no vault box";
}

void TestCliDataSafety::importSaysWhatIsWrongAndLeavesNothing() {
    QFETCH(QString, archiveKind);
    QFETCH(QString, expected);
    Vault source;
    QVERIFY(source.make());
    QTemporaryDir work;
    const QString archive = work.path() + QStringLiteral("/in.orvi");
    const QByteArray box = readFile(source.box());
    QByteArray content = box;
    if (archiveKind == QStringLiteral("damaged")) {
        content = damaged(box, Damage::middleBodyBit);
    }
    // The text file keeps the archive from being empty once the box is taken out for "nobox", so
    // the error has to be about the missing box.
    QList<HostileArchive::Entry> entries{{"hive/items.hive", content}, {"hive/readme.txt", "hello"}};
    if (archiveKind == QStringLiteral("link")) {
        // The third value makes the entry a symbolic link, with the content as its target. The box
        // beside it is sound, so the link alone must be enough to refuse the archive.
        entries.append({"hive/passwd", "/etc/passwd", true});
    } else if (archiveKind == QStringLiteral("nobox")) {
        entries.removeFirst();
    }
    QVERIFY(HostileArchive::write(archive, entries));
    // For "other" the archive is whole and only the phrase is wrong, so its box looks like one
    // from another vault.
    const QString phrase = archiveKind == QStringLiteral("other") ? kOtherPhrase : kPhrase;

    QTemporaryDir target;
    // The target folder holds no vault, so --replace is not needed and the error must come from
    // the archive.
    const CliRun run = runCli(target.path(), {QStringLiteral("import"), archive}, {phrase, kPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(expected), qPrintable(run.err));
    // Only a box that does not fit the phrase may be blamed on the phrase. With a damaged archive,
    // that message would send the user looking for a mistake in a correct seed phrase.
    QVERIFY2(!run.err.contains(QStringLiteral("Incorrect Seed Phrase")) || archiveKind == QStringLiteral("other"),
             qPrintable(run.err));
    // Hidden entries count as well, so no unpacked part of the archive may stay behind. A temp
    // folder that was never made passes too.
    QCOMPARE(
        QDir(target.path() + QStringLiteral("/temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
    QVERIFY(!QFileInfo::exists(target.path() + QStringLiteral("/wallet.json")));
}

void TestCliDataSafety::readingCommandsChangeNothing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withVault");
    QTest::addRow("list, no vault") << QStringList{"list"} << false;
    QTest::addRow("address, no vault") << QStringList{"address"} << false;
    QTest::addRow("get, no vault") << QStringList{"get", "sync"} << false;
    QTest::addRow("export, no vault") << QStringList{"export", "@out"} << false;
    QTest::addRow("mnemonic") << QStringList{"mnemonic"} << false;
    QTest::addRow("list") << QStringList{"list"} << true;
    QTest::addRow("address") << QStringList{"address"} << true;
    QTest::addRow("get") << QStringList{"get", "sync"} << true;
    QTest::addRow("export") << QStringList{"export", "@out"} << true;
    QTest::addRow("export-wallet, no vault") << QStringList{"export-wallet", "@out"} << false;
    QTest::addRow("export-wallet") << QStringList{"export-wallet", "@out"} << true;
    QTest::addRow("backups, no vault") << QStringList{"backups"} << false;
    QTest::addRow("backups") << QStringList{"backups"} << true;
}

void TestCliDataSafety::readingCommandsChangeNothing() {
    QFETCH(QStringList, args);
    QFETCH(bool, withVault);
    Vault vault;
    if (withVault) {
        QVERIFY(vault.make());
    }
    QTemporaryDir outside;
    // The placeholder is replaced by a path outside the vault, so the file an export writes does
    // not show up as a change in the snapshot.
    args.replaceInStrings(QStringLiteral("@out"), outside.path() + QStringLiteral("/out.orvi"));

    // A folder the user shares with others (mode 1777) keeps its mode, and one that is missing stays missing.
    QVERIFY(::chmod(QFile::encodeName(vault.dir.path()).constData(), 01777) == 0);
    const auto before = snapshot(vault.dir.path());
    // The exit code is not checked, since rows without a vault have nothing to open. What counts
    // is that the folder stays the same whether the command succeeds or fails.
    runCli(vault.dir.path(), args, {kPassword});
    QCOMPARE(modeOf(vault.dir.path()), 01777);
    QCOMPARE(snapshot(vault.dir.path()), before);

    // The same command now gets a data folder that does not exist. A command that only reads must
    // not create it.
    const QString missing = vault.dir.path() + QStringLiteral("/missing");
    const CliRun run = runCli(missing, args, {kPassword});
    QVERIFY(!QFileInfo::exists(missing));
    if (args.first() == QStringLiteral("list")) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("no vault")), qPrintable(run.err));
    }
}

// What killed commands leave in the data folder goes with the next command that changes the vault: scratch folders
// and half-written settings are removed, a temporary wallet file is moved aside (it may hold the only sealed key),
// and restore's box copies are cut to the newest five. What another process still uses, or may still be writing,
// stays; a command that only reads touches none of it.
void TestCliDataSafety::leftoversOfKilledCommandsAreSwept() {
    Vault vault;
    QVERIFY(vault.make());
    const QString main = vault.dir.path();
    const QString temp = main + QStringLiteral("/temp");
    // Two scratch folders are abandoned; the third gets a lock below and stands for one that a
    // running process still uses. Each holds a file in a subfolder, so removing it has to work on
    // a whole tree.
    for (const char* folder : {"restore-aB12cD", "import-eF34gH", "import-inUse1"}) {
        QVERIFY(QDir().mkpath(temp + QLatin1Char('/') + QLatin1String(folder) + QStringLiteral("/box")));
        QVERIFY(writeFile(temp + QLatin1Char('/') + QLatin1String(folder) + QStringLiteral("/box/items.hive"), "x"));
    }
    const int held =
        ::open(QFile::encodeName(temp + QStringLiteral("/import-inUse1")).constData(), O_RDONLY | O_DIRECTORY);
    // The lock belongs to the open descriptor and ends when it is closed, so it is held until the
    // changing command has finished. While it is held, another process cannot take an exclusive
    // lock on the folder.
    QVERIFY(held >= 0 && ::flock(held, LOCK_SH) == 0);
    QVERIFY(QDir().mkpath(main + QStringLiteral("/persistence")));
    const QString settingsPart = main + QStringLiteral("/persistence/.persistence.json.Qw12Er");
    const QString oldWalletPart = main + QStringLiteral("/.wallet.json.Ty34Ui");
    const QString newWalletPart = main + QStringLiteral("/.wallet.json.Op56As");
    QVERIFY(writeFile(settingsPart, "{\"half\":"));
    QVERIFY(writeFile(oldWalletPart, "a sealed key"));
    QVERIFY(writeFile(newWalletPart, "a wallet being written"));
    // Only these two are made an hour old. newWalletPart keeps its fresh time and so looks like a
    // file that another process may still be writing.
    QVERIFY(backdate(settingsPart, 3600) && backdate(oldWalletPart, 3600));
    QStringList copies;
    for (int i = 0; i < 8; ++i) {
        const QString copy = temp + QStringLiteral("/items.hive.before-restore-2026120%1T000000Z").arg(i + 1);
        QVERIFY(writeFile(copy, "box"));
        // The first copy is 8000 seconds old and the last 1000, so the order by age and the order
        // by name agree and both give the same newest five.
        QVERIFY(backdate(copy, 1000 * (8 - i)));
        copies.append(QFileInfo(copy).fileName());
    }

    const auto before = snapshot(main);
    QCOMPARE(vault.list().exitCode, 0);
    QCOMPARE(snapshot(main), before);

    // The command gets no password, so the sweep has to work without opening the vault.
    const CliRun changed = runCli(main, {QStringLiteral("set"), QStringLiteral("theme"), QStringLiteral("dark")});
    ::close(held);
    QCOMPARE(changed.exitCode, 0);
    // The filter is anchored at the start of the name, as the box copies have "restore-" in the
    // middle of theirs and would otherwise be counted as scratch folders.
    QCOMPARE(namesIn(temp, QStringLiteral("*-*")).filter(QRegularExpression(QStringLiteral("^(restore|import)-"))),
             QStringList{QStringLiteral("import-inUse1")});
    // Of the eight copies, mid(3) leaves out the three oldest and keeps the last five. namesIn()
    // sorts by name, which is the order in which they were added to the list.
    QCOMPARE(namesIn(temp, QStringLiteral("items.hive.before-restore-*")), copies.mid(3));
    QVERIFY(!QFileInfo::exists(settingsPart));
    QVERIFY(QFileInfo::exists(newWalletPart));
    QVERIFY(!QFileInfo::exists(oldWalletPart));
    const QStringList aside = namesIn(main, QStringLiteral("leftovers-*"));
    QCOMPARE(aside.size(), 1);
    const QString keptKey = main + QLatin1Char('/') + aside.first() + QStringLiteral("/.wallet.json.Ty34Ui");
    QCOMPARE(readFile(keptKey), QByteArray("a sealed key"));
    QCOMPARE(modeOf(main + QLatin1Char('/') + aside.first()), 0700);
    // The user is told the full path of the wallet file moved aside, since it may be the only copy
    // of a key.
    QVERIFY2(changed.err.contains(keptKey), qPrintable(changed.err));
    QCOMPARE(titlesOf(vault.list().out), (QStringList{"one", "three", "two"}));
}

void TestCliDataSafety::foldersOrviCreatesArePrivate() {
    QTemporaryDir parent;
    // Neither a nor a/b exists yet, so init has to create the parents too, and these must be as
    // private as the vault folder itself.
    const QString main = parent.path() + QStringLiteral("/a/b/vault");
    QVERIFY(runCli(main, {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode == 0);
    for (const QString& folder : {parent.path() + QStringLiteral("/a"), parent.path() + QStringLiteral("/a/b"), main,
                                  main + QStringLiteral("/hive"), main + QStringLiteral("/temp")}) {
        QCOMPARE(modeOf(folder), 0700);
    }
    QCOMPARE(runCli(main, {QStringLiteral("set"), QStringLiteral("theme"), QStringLiteral("dark")}).exitCode, 0);
    QCOMPARE(modeOf(main + QStringLiteral("/persistence")), 0700);
    QCOMPARE(modeOf(main + QStringLiteral("/persistence/persistence.json")), 0600);
}

// The application and orvi-cli name themselves differently; their data folder must not depend on it.
void TestCliDataSafety::defaultFolderIsSharedAndEarlierOneMovedOnce() {
    QTemporaryDir home;
    // The two paths differ only in the case of their letters, so this test needs a file system
    // that tells upper from lower case.
    const QString shared = home.path() + QStringLiteral("/orvi/orvi");
    const QString earlier = home.path() + QStringLiteral("/Orvi/Orvi");
    // Runs the program without --data-dir, so that it picks its default folder, here under the
    // temporary home set through XDG_DATA_HOME. The runCli() calls with "earlier" name the folder
    // themselves to set the scene.
    const auto cli = [&](const QStringList& args, const QStringList& input = {}) {
        QByteArray bytes;
        for (const QString& line : input) {
            bytes += (line + QLatin1Char('\n')).toUtf8();
        }
        return runProgram(QStringLiteral(ORVI_CLI_PATH), args, bytes, withDataHome(home.path()));
    };
    // A vault that an earlier orvi-cli made in its own folder.
    QCOMPARE(runCli(earlier, {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    QCOMPARE(runCli(earlier, {QStringLiteral("add")}, {kPassword, itemLine(QStringLiteral("kept"))}).exitCode, 0);

    // Reading finds it where it is and moves nothing.
    const CliRun listed = cli({QStringLiteral("list")}, {kPassword});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(titlesOf(listed.out), QStringList{QStringLiteral("kept")});
    QVERIFY(!QFileInfo::exists(shared));

    // The first change moves it to the shared folder, once.
    QCOMPARE(cli({QStringLiteral("add")}, {kPassword, itemLine(QStringLiteral("new"))}).exitCode, 0);
    QVERIFY(QFileInfo::exists(shared + QStringLiteral("/wallet.json")));
    // The folder is moved and not copied: two vaults side by side could drift apart.
    QVERIFY(!QFileInfo::exists(earlier));
    QCOMPARE(titlesOf(cli({QStringLiteral("list")}, {kPassword}).out), (QStringList{"kept", "new"}));

    // With both folders present the shared one is used and the other is left alone.
    QCOMPARE(runCli(earlier, {QStringLiteral("init")}, {kOtherPhrase, kPassword}).exitCode, 0);
    QCOMPARE(cli({QStringLiteral("address")}, {kPassword}).out, kAddress);
    QVERIFY(QFileInfo::exists(earlier + QStringLiteral("/wallet.json")));
}

// Writers started together: each either stores its item or is turned away; no acknowledged item goes missing.
void TestCliDataSafety::racingWritersLoseNoAcknowledgedItem() {
    Vault vault;
    QVERIFY(vault.make());
    constexpr int kWriters = 6;
    constexpr int kRounds = 4;
    QStringList acknowledged;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> writers;
        // All writers of a round are started before any is waited for, so that they overlap. Each
        // title holds the round and the writer, such as w0-3, so a lost item can be traced to the
        // process that stored it.
        for (int i = 0; i < kWriters; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(ORVI_CLI_PATH),
                           {QStringLiteral("--data-dir"), vault.dir.path(), QStringLiteral("add")});
            process->write((kPassword + QLatin1Char('\n') + itemLine(QStringLiteral("w%1-%2").arg(round).arg(i)) +
                            QLatin1Char('\n'))
                               .toUtf8());
            // Closing the input marks its end, so a writer cannot sit waiting for more lines.
            process->closeWriteChannel();
            writers.push_back(std::move(process));
        }
        for (int i = 0; i < kWriters; ++i) {
            QVERIFY(writers[i]->waitForFinished(60000));
            QCOMPARE(writers[i]->exitStatus(), QProcess::NormalExit);
            const QString err = QString::fromUtf8(writers[i]->readAllStandardError());
            if (writers[i]->exitCode() == 0) {
                acknowledged.append(QStringLiteral("w%1-%2").arg(round).arg(i));
            } else {
                // Being locked out by another writer is the only failure allowed; any other error
                // fails the test.
                QVERIFY2(err.contains(QStringLiteral("already open in another process")), qPrintable(err));
            }
        }
    }
    // If every writer had been turned away, the loop below would check nothing and the test would
    // pass for no reason.
    QVERIFY(!acknowledged.isEmpty());
    const QStringList listed = titlesOf(vault.list().out);
    for (const QString& title : acknowledged) {
        QVERIFY2(listed.contains(title), qPrintable(title + QStringLiteral(" was acknowledged and is missing")));
    }
}

// Runs the tests with a QCoreApplication, which needs no display and still supports QProcess.
QTEST_GUILESS_MAIN(TestCliDataSafety)
#include "tst_cli_data_safety.moc"
