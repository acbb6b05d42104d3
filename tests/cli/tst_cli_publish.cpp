// orvi-cli publish against the real npm ipfs node that the test run starts (ORVI_TEST_IPFS_URL).
#include "CliRunner.h"
#include "CliTestVault.h"
#include "ClosedPort.h"
#include "HttpStandIn.h"
#include "TestFiles.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// The title goes into the JSON text as it stands, with no escaping, so it must hold no quote or
// backslash. "second" gives {"category":"note","title":"second","fields":[]}, the line that "add"
// reads from its input after the password.
QString noteLine(const QString& title) {
    return QStringLiteral(R"({"category":"note","title":"%1","fields":[]})").arg(title);
}

// Each item of `list` as "title" or "title (trashed)", sorted.
QStringList shownAs(const QString& listOutput) {
    QStringList shown;
    for (const QString& line : listOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const bool trashed = line.contains(QStringLiteral("\"trashed\":true"));
        // Takes what follows the first "title":" and cuts it at the next quote: a line with
        // "title":"from a","trashed":false gives from a. An escaped quote inside a title would end
        // it early, which the plain titles used here avoid.
        const QString title = line.section(QStringLiteral("\"title\":\""), 1).section(QLatin1Char('"'), 0, 0);
        shown << (trashed ? title + QStringLiteral(" (trashed)") : title);
    }
    // Sorted so that the comparison does not depend on the order in which the command lists its
    // items.
    shown.sort();
    return shown;
}

// A node command's name in a request target: "/api/v0/files/mv?arg=..." is "files/mv".
QByteArray commandOf(const HttpStandIn::Request& request) {
    // Cuts the target at the '?' and then drops the eight characters of the prefix without
    // comparing them, so it fits only targets under that prefix.
    return request.target.left(request.target.indexOf('?')).mid(int(qstrlen("/api/v0/")));
}

} // namespace

// Each test makes its vault in a temporary folder of its own and judges a run by exit code, output
// and error text. Tests that need to spoil or lose an answer put an HttpStandIn between the
// command and the real node, and pass true as the last argument of the publish runs that go
// through it.
class TestCliPublish : public QObject {
    Q_OBJECT

private slots:
    void init();
    void publishOnceThenAlreadyInSync();
    void refusals_data();
    void refusals();
    void ownPublicationWhoseAnswerWasLost();
    void ipfsRestoreTakesAnotherDevicesPublication();
    void hostileContentHashIsRefused();

private:
    // A vault of the phrase (a fresh one when empty) in folder, set to publish to the node at port, holding one note.
    bool publishingVault(const QString& folder, int port, QString phrase = {},
                         const QString& note = QStringLiteral("first"));
    QString freshPhrase() const;

    // Read again before each test. Without the variable the URL is empty and port() gives -1,
    // which REQUIRE_NODE() takes as "no node".
    QUrl m_node;
};

void TestCliPublish::init() {
    m_node = QUrl(qEnvironmentVariable("ORVI_TEST_IPFS_URL"));
}

// A macro and not a function, because QSKIP leaves the function it is written in: inside a helper
// it would end only the helper, and the test would run on without a node. The caller's semicolon
// completes the statement.
#define REQUIRE_NODE()                                                                                                 \
    if (m_node.port() <= 0)                                                                                            \
    QSKIP("ORVI_TEST_IPFS_URL names no IPFS node (ctest starts one)")

QString TestCliPublish::freshPhrase() const {
    // The command gets a throwaway folder, deleted on return, so that making a phrase leaves no
    // trace in the folder of the vault under test.
    QTemporaryDir scratch;
    return runCli(scratch.path(), {QStringLiteral("mnemonic")}).out;
}

// Runs the real commands one after the other and stops at the first that fails, so a broken setup
// shows as a false return and not as a puzzling publish error later. Giving two folders the same
// phrase makes them two devices of one vault, as the restore test does.
bool TestCliPublish::publishingVault(const QString& folder, int port, QString phrase, const QString& note) {
    if (phrase.isEmpty()) {
        phrase = freshPhrase();
    }
    const QList<QStringList> steps{{QStringLiteral("set"), QStringLiteral("ipfs sync"), QStringLiteral("true")},
                                   {QStringLiteral("set"), QStringLiteral("ipfs host"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("set"), QStringLiteral("ipfs port"), QString::number(port)}};
    // "init" reads the phrase first and the password second. It has to precede the settings and
    // the note, which belong to the vault it makes.
    if (runCli(folder, {QStringLiteral("init")}, {phrase, kPassword}).exitCode != 0) {
        return false;
    }
    for (const QStringList& step : steps) {
        if (runCli(folder, step).exitCode != 0) {
            return false;
        }
    }
    // The one note makes the first publication count 1 item; the numbers expected further down
    // build on that.
    return runCli(folder, {QStringLiteral("add")}, {kPassword, noteLine(note)}).exitCode == 0;
}

void TestCliPublish::publishOnceThenAlreadyInSync() {
    const QUrl node(qEnvironmentVariable("ORVI_TEST_IPFS_URL"));
    if (node.port() <= 0) {
        QSKIP("ORVI_TEST_IPFS_URL names no IPFS node (ctest starts one)");
    }
    QTemporaryDir folder;
    // With no phrase given the vault is a new one, so nothing published earlier on the same node
    // can belong to it and the first publish really has something to send.
    QVERIFY(publishingVault(folder.path(), node.port()));

    CliRun run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The message is checked at its start and its end only, because the file name between them
    // differs with each fresh phrase.
    QVERIFY2(run.out.startsWith(QStringLiteral("published 1 items to /Orvi/")), qPrintable(run.out));
    QVERIFY2(run.out.endsWith(QStringLiteral(".orvi on http://127.0.0.1:%1").arg(node.port())), qPrintable(run.out));
    // Nothing changed since the first run, so this one must succeed too but say so with another
    // sentence instead of publishing again.
    run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("already in sync with")), qPrintable(run.out));

    // One more note makes 1 + 1 = 2 items, which ends the state of being in sync and lets the next
    // run publish.
    QCOMPARE(runCli(folder.path(), {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("second"))}).exitCode,
             0);
    run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("published 2 items")), qPrintable(run.out));
    // The temp folder holds nothing of the publication once it is done but its metadata text.
    QCOMPARE(QDir(folder.filePath(QStringLiteral("temp"))).entryList(QDir::Files),
             QStringList{QStringLiteral("metadata.json")});
    // It is the vault's own record, private as the vault's other files.
    QCOMPARE(modeOf(folder.filePath(QStringLiteral("temp/metadata.json"))), 0600);
}

// Each row gives the sync switch, the password typed and a piece of the error text to look for; a
// piece is enough since the test uses contains().
void TestCliPublish::refusals_data() {
    QTest::addColumn<bool>("syncOn");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    QTest::addRow("ipfs sync off") << false << kPassword << "IPFS Sync is disabled";
    QTest::addRow("wrong password") << true << QStringLiteral("wrong") << "password";
    // The text stops before the address, whose port is picked at run time.
    QTest::addRow("node unreachable") << true << kPassword << "IPFS Connection Failed: Failed to connect to: ";
}

void TestCliPublish::refusals() {
    QFETCH(bool, syncOn);
    QFETCH(QString, password);
    QFETCH(QString, message);

    QTemporaryDir folder;
    // Every row points the vault at a port where nothing listens. The rows for sync off and a
    // wrong password therefore also show that their own message is reported even though no node
    // could have answered.
    QVERIFY(publishingVault(folder.path(), closedPort()));
    if (!syncOn) {
        // publishingVault() switches sync on, so the row that wants it off has to undo that
        // afterwards.
        QCOMPARE(runCli(folder.path(), {QStringLiteral("set"), QStringLiteral("ipfs sync"), QStringLiteral("false")})
                     .exitCode,
                 0);
    }
    const CliRun run = runCli(folder.path(), {QStringLiteral("publish")}, {password});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // A refusal belongs on the error stream alone; standard output stays empty for scripts that
    // read it.
    QCOMPARE(run.out, QString());
}

// The node applies the last step of a publication, the move of the metadata into place, and its answer is lost: the
// next publish recognises the publication as this device's own by the box it names, rather than locking the device
// out as though another had published later.
void TestCliPublish::ownPublicationWhoseAnswerWasLost() {
    REQUIRE_NODE();
    HttpStandIn node;
    // Captured by reference in the handler below, so the test can change the node's behaviour
    // between two runs without replacing the handler.
    bool dropMetadataMove = false;
    node.respond = [this, &dropMetadataMove](const HttpStandIn::Request& request) {
        // The request is forwarded before deciding whether to drop its answer. That order is the
        // point of the test: the real node has made the move, and only the command does not learn
        // of it. Returning early instead would simulate a move that never happened.
        const QByteArray answer = forwardedAnswer(request, quint16(m_node.port()));
        const bool metadataMove = commandOf(request) == "files/mv" && request.target.contains("metadata.json");
        // Just the move that names metadata.json loses its answer, here by returning an empty one;
        // other moves and commands pass through unchanged.
        return dropMetadataMove && metadataMove ? QByteArray() : answer;
    };
    QTemporaryDir folder;
    QVERIFY(publishingVault(folder.path(), node.port()));
    // A first publication with all answers intact, so that the next one replaces something and is
    // not the vault's first.
    CliRun run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword}, true);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    QCOMPARE(runCli(folder.path(), {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("second"))}).exitCode,
             0);
    dropMetadataMove = true;
    run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword}, true);
    // The command cannot know that the move took place, so it has to report a failure.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Error Syncing To IPFS")), qPrintable(run.err));

    dropMetadataMove = false;
    run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword}, true);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The second note reached the node in the failed run, so there is nothing left to send: the
    // expected answer is neither a refusal nor "published 2 items".
    QVERIFY2(run.out.startsWith(QStringLiteral("already in sync with")), qPrintable(run.out));
    QCOMPARE(runCli(folder.path(), {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("third"))}).exitCode,
             0);
    // Recognising the publication is not enough; the device must also be able to go on. Three
    // notes were added by now, one in the setup and two in the test, hence 3 items.
    run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword}, true);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("published 3 items")), qPrintable(run.out));
}

// Another device of the vault published later: publish refuses, and ipfs-restore takes the node's vault (asking for
// --force when most of this device's items would go to the trash), after which this device publishes again.
void TestCliPublish::ipfsRestoreTakesAnotherDevicesPublication() {
    REQUIRE_NODE();
    // Shared by both folders below, which makes them devices of the same vault with different
    // items.
    const QString phrase = freshPhrase();
    QTemporaryDir b;
    QVERIFY(publishingVault(b.path(), m_node.port(), phrase, QStringLiteral("from b")));
    QCOMPARE(runCli(b.path(), {QStringLiteral("publish")}, {kPassword}).exitCode, 0);
    QTemporaryDir a;
    QVERIFY(publishingVault(a.path(), m_node.port(), phrase, QStringLiteral("from a")));
    // The node now holds the vault of a, with the single item "from a", in place of what b
    // published.
    QCOMPARE(runCli(a.path(), {QStringLiteral("publish")}, {kPassword}).exitCode, 0);
    // Gives b something to publish, and its second item: "from b" and "b2" are both unknown to the
    // publication of a.
    QCOMPARE(runCli(b.path(), {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("b2"))}).exitCode, 0);
    CliRun run = runCli(b.path(), {QStringLiteral("publish")}, {kPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Local Not In Sync")), qPrintable(run.err));

    // Taken before the refused restore and compared after it, to prove the message's "Nothing was
    // changed" for the whole folder.
    const auto before = snapshot(b.path());
    run = runCli(b.path(), {QStringLiteral("ipfs-restore")}, {kPassword});
    QCOMPARE(run.exitCode, 1);
    // The node's vault has neither of the two items of b, so restoring would trash 2 of 2, which
    // is over the half that needs --force.
    QCOMPARE(run.err, QStringLiteral("orvi-cli: restore refused: it would move 2 of the vault's 2 items to the trash, "
                                     "more than half of them. Nothing was changed. To restore anyway, run: orvi-cli "
                                     "ipfs-restore --force"));
    QCOMPARE(snapshot(b.path()), before);

    run = runCli(b.path(), {QStringLiteral("ipfs-restore"), QStringLiteral("--force")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("restored 1 items from /Orvi/")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral(" and moved 2 to the trash; the box as it was is kept in ")),
             qPrintable(run.out));
    // Restoring does not erase local items: the one from the node is live, and both of b's are
    // still listed as trashed.
    QCOMPARE(shownAs(runCli(b.path(), {QStringLiteral("list")}, {kPassword}).out),
             (QStringList{"b2 (trashed)", "from a", "from b (trashed)"}));
    run = runCli(b.path(), {QStringLiteral("publish")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Trashed items are part of the vault and are published with it: 1 restored and 2 trashed make
    // 3.
    QVERIFY2(run.out.startsWith(QStringLiteral("published 3 items")), qPrintable(run.out));
}

// A node that answers a path for the content hash of the vault file: nothing is copied under a name built from it,
// nothing is published, and the user is told why.
void TestCliPublish::hostileContentHashIsRefused() {
    REQUIRE_NODE();
    HttpStandIn node;
    bool hostile = false;
    node.respond = [this, &hostile](const HttpStandIn::Request& request) {
        QByteArray answer = forwardedAnswer(request, quint16(m_node.port()));
        // The search text is eight characters long, so adding 8 moves to the first character of
        // the hash. When it is missing, indexOf() gives -1 and at becomes 7; the check for at >= 8
        // then sets end to -1, and the answer stays as it was.
        const qsizetype at = answer.indexOf("\"Hash\":\"") + 8;
        const qsizetype end = at >= 8 ? answer.indexOf('"', at) : -1;
        // Only answers to files/stat are altered. The false hash is ten characters long and is
        // padded with slashes to the length of the real one: a hash of 46 characters becomes
        // "../../evil" and 36 slashes.
        if (hostile && commandOf(request) == "files/stat" && end > at) {
            // The same length keeps the answer's Content-Length true.
            answer.replace(at, end - at, QByteArray("../../evil").leftJustified(end - at, '/'));
        }
        return answer;
    };
    QTemporaryDir folder;
    QVERIFY(publishingVault(folder.path(), node.port()));
    QCOMPARE(runCli(folder.path(), {QStringLiteral("publish")}, {kPassword}, true).exitCode, 0);
    QCOMPARE(runCli(folder.path(), {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("second"))}).exitCode,
             0);
    // Drops the requests of the honest first publication, which may well contain the commands that
    // the check below forbids.
    node.requests.clear();
    hostile = true;
    const CliRun run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword}, true);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Error Syncing To IPFS: The node answered \"../../evil")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("which is no content hash; nothing was published.")), qPrintable(run.err));
    QStringList commands;
    for (const HttpStandIn::Request& request : node.requests) {
        commands << QString::fromLatin1(commandOf(request));
        // The name must not appear in any request at all, not only in copies: the command has to
        // stop before it builds a path from it.
        QVERIFY2(!request.target.contains("evil"), request.target.constData());
    }
    // Without files/cp and files/write in the list, neither a copy nor new content was sent to the
    // node in this run.
    QVERIFY2(!commands.contains(QStringLiteral("files/cp")) && !commands.contains(QStringLiteral("files/write")),
             qPrintable(commands.join(QLatin1Char(' '))));
}

// Needs only a QCoreApplication, so the test runs without a display. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliPublish)
#include "tst_cli_publish.moc"
