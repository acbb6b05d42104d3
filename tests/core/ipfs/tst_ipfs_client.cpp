// The node's RPC client: what goes on the wire, every shape of failure, and the files commands against the real
// npm ipfs node that the test run starts (ORVI_TEST_IPFS_URL).
#include "AwaitTask.h"
#include "ClosedPort.h"
#include "HttpStandIn.h"
#include "TestFiles.h"
#include "ipfs/FilesAPI.h"
#include "ipfs/IPFSClient.h"

#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Only 200 gets the reason "OK"; any other status is sent as an internal server error, which suits
// the 500 used here. The media type can be replaced to try charsets and other spellings.
QByteArray jsonAnswer(int status, const QByteArray& body, const QByteArray& mediaType = "application/json") {
    return httpAnswer(status, status == 200 ? "OK" : "Internal Server Error", body, {"Content-Type: " + mediaType});
}

} // namespace

// Every test makes its own client on the shared network manager, and all but the address, record
// and real-node tests also start a local HTTP server whose answers they script. Commands are
// coroutine-like tasks run to their end with await(), so each line sees the outcome of the one
// before.
class tst_IpfsClient : public QObject {
    Q_OBJECT

private slots:
    void addresses();
    void whatGoesOnTheWire_data();
    void whatGoesOnTheWire();
    void failures_data();
    void failures();
    void recordsAreReadStrictly_data();
    void recordsAreReadStrictly();
    void errorRecordWritesItsKeysInOrder();
    void oversizedAnswerIsRefused();
    void slowDripIsCutOff_data();
    void slowDripIsCutOff();
    void filesOnTheRealNode();

private:
    // Points a client at the stand-in.
    void aimAt(IPFSClient& client, quint16 port) {
        client.init(QStringLiteral("127.0.0.1"), port, QStringLiteral("http"));
    }

    // Shared by all tests, so open connections can outlive the test that made them. As a member it
    // also outlives the clients, which are locals holding a pointer to it.
    QNetworkAccessManager m_network;
};

void tst_IpfsClient::addresses() {
    IPFSClient client(&m_network);
    // A client that was never given an address talks to this machine on port 5001.
    QCOMPARE(client.baseUrl(), QStringLiteral("http://127.0.0.1:5001"));
    QCOMPARE(client.apiUrl(), QStringLiteral("http://127.0.0.1:5001/api/v0"));
    // Set before init() to show that an earlier version number does not appear in the address
    // afterwards: the path must still end in v0.
    client.version = 3;
    client.init(QStringLiteral("node.local"), 443, QStringLiteral("https"));
    // The port is written out even where it is the scheme's default, as 443 is for https.
    QCOMPARE(client.apiUrl(), QStringLiteral("https://node.local:443/api/v0"));
}

// The request target each command sends, seen by a server.
void tst_IpfsClient::whatGoesOnTheWire_data() {
    // A key for the branch to take in the test, not the text that is sent: "ls" and "ls arg long"
    // are the same command with different arguments.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("target");
    // Empty means that the command sends no file, and the checks on the body are skipped.
    QTest::addColumn<QByteArray>("contentType");

    QTest::addRow("ls without arguments has no query") << "ls" << QByteArray("/api/v0/files/ls") << QByteArray();
    // Slashes stay readable in the query while the space becomes %20.
    QTest::addRow("ls with both") << "ls arg long" << QByteArray("/api/v0/files/ls?arg=/Orvi/a%20b&long=true")
                                  << QByteArray();
    QTest::addRow("write sends create and truncate only")
        << "write" << QByteArray("/api/v0/files/write?arg=/Orvi/x.orvi&create=true&truncate=true")
        << QByteArray("multipart/form-data");
    QTest::addRow("mkdir with parents") << "mkdir" << QByteArray("/api/v0/files/mkdir?arg=/Orvi/d&parents=true")
                                        << QByteArray();
    QTest::addRow("stat") << "stat" << QByteArray("/api/v0/files/stat?arg=/Orvi/x.orvi") << QByteArray();
    // A path holding query characters stays one value: it cannot add an argument or a parameter.
    QTest::addRow("cp encodes both args, source first")
        << "cp" << QByteArray("/api/v0/files/cp?arg=/Orvi/a%26arg%3D/evil%3Fx%23y.orvi&arg=/Orvi/H/b%25.orvi")
        << QByteArray();
}

void tst_IpfsClient::whatGoesOnTheWire() {
    QFETCH(QString, command);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, contentType);

    HttpStandIn node;
    // ls and stat need a body their readers accept; for the other commands an empty 200 is
    // success. The nulls are deliberate: a null Entries has to read as an empty listing, a null
    // Hash as no hash.
    node.respond = [](const HttpStandIn::Request& request) {
        return request.target.startsWith("/api/v0/files/ls") ? jsonAnswer(200, R"({"Entries":null})")
               : request.target.startsWith("/api/v0/files/stat")
                   ? jsonAnswer(200, R"({"Blocks":1,"CumulativeSize":9,"Size":3,"Type":"file","Hash":null})")
                   : httpAnswer(200, "OK");
    };
    IPFSClient client(&m_network);
    aimAt(client, node.port());
    FilesAPI files;
    files.setClient(&client);
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("vault.orvi"));
    QVERIFY(writeFile(local, "abc"));

    // Stays false if a row names a command that has no branch below, so a mistyped row fails
    // instead of passing unnoticed.
    bool ok = false;
    if (command == QLatin1String("ls")) {
        auto listing = await(files.ls());
        ok = listing.ok() && listing.value().entries.isEmpty();
    } else if (command == QLatin1String("ls arg long")) {
        ok = await(files.ls(QStringLiteral("/Orvi/a b"), true)).ok();
    } else if (command == QLatin1String("write")) {
        ok = await(files.write(QStringLiteral("/Orvi/x.orvi"), QStringLiteral("x.orvi"), local)).ok();
    } else if (command == QLatin1String("mkdir")) {
        // Called with the path alone, so the parents=true expected on the wire has to come from
        // the default.
        ok = await(files.mkdir(QStringLiteral("/Orvi/d"))).ok();
    } else if (command == QLatin1String("stat")) {
        auto stat = await(files.stat(QStringLiteral("/Orvi/x.orvi")));
        // Two ways of being absent end up the same: Hash was sent as null, Local was not sent at
        // all.
        ok = stat.ok() && stat.value().size == 3 && !stat.value().hash && !stat.value().local;
    } else if (command == QLatin1String("cp")) {
        // The destination comes first in this call, yet the source has to come first on the wire.
        // In the source & becomes %26, = becomes %3D, ? becomes %3F and # becomes %23; the
        // destination's own % becomes %25.
        ok = await(files.cp(QStringLiteral("/Orvi/H/b%.orvi"), QStringLiteral("/Orvi/a&arg=/evil?x#y.orvi"))).ok();
    }
    QVERIFY(ok);
    // One command is one request. The check also guards the lines below, because a failed QCOMPARE
    // leaves the function before requests[0] is touched.
    QCOMPARE(node.requests.size(), 1);
    // The node's RPC interface takes POST for every command, including those that only read.
    QCOMPARE(node.requests[0].method, QByteArray("POST"));
    QCOMPARE(node.requests[0].target, target);
    if (!contentType.isEmpty()) {
        const QByteArray& body = node.requests[0].body;
        // Only the start is compared, since the header goes on with the boundary between the
        // parts.
        QVERIFY(node.requests[0].headers.value("content-type").startsWith(contentType));
        // The one part: named "data", the file's name, a content type (the node refuses a part without one), the
        // bytes.
        QVERIFY(body.contains("name=\"data\"; filename=\"x.orvi\""));
        QVERIFY(body.contains("Content-Type: application/octet-stream"));
        // The blank line ends the part's headers and the last line break belongs to the boundary,
        // so the content is exactly the three bytes of the file.
        QVERIFY(body.contains("\r\n\r\nabc\r\n"));
    }
}

void tst_IpfsClient::failures_data() {
    QTest::addColumn<QByteArray>("answer"); // empty: the connection closes without one
    QTest::addColumn<bool>("hang");
    // With this or hang set, no answer is queued and the empty one in the row is not used.
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message"); // prefix
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("type");

    const QByteArray record = R"({"Message":"file does not exist","Code":0,"Type":"error"})";
    // The code is the record's own 0, not the HTTP status 500: a readable record takes precedence
    // over the status.
    QTest::addRow("json record") << jsonAnswer(500, record) << false << false << "file does not exist" << qint64(0)
                                 << "error";
    // The node's own media type carries a charset; parameters do not make it something else.
    QTest::addRow("json record with charset") << jsonAnswer(500, record, "application/json; charset=utf-8") << false
                                              << false << "file does not exist" << qint64(0) << "error";
    // JSON, but without Code and Type, so it does not pass as a record. The error then falls back
    // to the raw body as its message and the HTTP status as its code.
    QTest::addRow("json media type, body no record")
        << jsonAnswer(500, R"({"Message":"x"})", "Application/JSON") << false << false << R"({"Message":"x"})"
        << qint64(500) << "text/plain error";
    QTest::addRow("plain text 500") << httpAnswer(500, "Internal Server Error", "boom", {"Content-Type: text/plain"})
                                    << false << false << "boom" << qint64(500) << "text/plain error";
    QTest::addRow("404 without body") << httpAnswer(404, "Not Found") << false << false << "" << qint64(404)
                                      << "text/plain error";
    QTest::addRow("closed without an answer")
        << QByteArray() << false << false << "Null response: " << qint64(0) << "local";
    // The header announces 100 bytes and the connection ends after 3. Although the status is 200,
    // the part that arrived must not be handed on as an answer.
    QTest::addRow("body cut short") << httpAnswer(200, "OK", "abc", {"Content-Type: text/plain"}, 100) << false << false
                                    << "Null response: " << qint64(0) << "local";
    // The server accepts the request but has nothing queued, so the client's own time-out ends the
    // wait.
    QTest::addRow("time-out") << QByteArray() << true << false << "Null response: timed out" << qint64(0) << "local";
    QTest::addRow("node stopped") << QByteArray() << false << true << "Null response: connection refused" << qint64(0)
                                  << "local";
}

void tst_IpfsClient::failures() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, hang);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    QFETCH(qint64, code);
    QFETCH(QString, type);

    HttpStandIn node;
    // An empty answer is queued as well: it makes the server close the connection, which differs
    // from having none and staying silent.
    if (!hang && !refused) {
        node.enqueue(answer);
    }
    IPFSClient client(&m_network);
    aimAt(client, refused ? closedPort() : node.port());
    // Short, so that the row in which nothing answers costs 300 ms; the other rows end by
    // themselves before that.
    client.setTimeout(std::chrono::milliseconds(300));
    FilesAPI files;
    files.setClient(&client);

    auto read = await(files.read(QStringLiteral("/Orvi/metadata.json")));
    QVERIFY(!read.ok());
    // Every string starts with an empty one, so an expected empty message needs a check of its
    // own.
    if (message.isEmpty()) {
        QVERIFY(read.error().message.isEmpty());
    } else {
        QVERIFY2(read.error().message.startsWith(message), qPrintable(read.error().message));
    }
    QCOMPARE(read.error().code, code);
    QCOMPARE(read.error().type, type);
    // Built from the full message that was received, since the column holds only its beginning.
    QCOMPARE(read.error().mapText(),
             QStringLiteral("{Message: %1, Code: %2, Type: %3}").arg(read.error().message).arg(code).arg(type));
}

void tst_IpfsClient::recordsAreReadStrictly_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    // Whether fromJson must give a value. A record that breaks the expected shape is refused
    // whole, not filled up with defaults.
    QTest::addColumn<bool>("valid");

    QTest::addRow("error") << "error" << QByteArray(R"({"Message":"m","Code":7,"Type":"t"})") << true;
    QTest::addRow("error without Type") << "error" << QByteArray(R"({"Message":"m","Code":7})") << false;
    // A number written as text is not converted.
    QTest::addRow("error Code as text") << "error" << QByteArray(R"({"Message":"m","Code":"7","Type":"t"})") << false;
    QTest::addRow("error not an object") << "error" << QByteArray(R"(["Message"])") << false;
    // No Entries and a null Entries are both an empty folder, while an Entries of another type,
    // further down, is an error.
    QTest::addRow("ls absent Entries") << "ls" << QByteArray(R"({})") << true;
    QTest::addRow("ls null Entries") << "ls" << QByteArray(R"({"Entries":null})") << true;
    QTest::addRow("ls directory") << "ls" << QByteArray(R"({"Entries":[{"Name":"a","Type":1,"Size":0,"Hash":"Q"}]})")
                                  << true;
    QTest::addRow("ls entry without Hash")
        << "ls" << QByteArray(R"({"Entries":[{"Name":"a","Type":0,"Size":0}]})") << false;
    QTest::addRow("ls Entries not a list") << "ls" << QByteArray(R"({"Entries":{}})") << false;
    QTest::addRow("stat with optionals")
        << "stat"
        << QByteArray(
               R"({"Blocks":1,"CumulativeSize":2,"Hash":"Q","Local":true,"Size":3,"SizeLocal":3,"Type":"file","WithLocality":true})")
        << true;
    // An optional key may be left out, but when present it has to have the right type.
    QTest::addRow("stat Local as text")
        << "stat" << QByteArray(R"({"Blocks":1,"CumulativeSize":2,"Local":"yes","Size":3,"Type":"file"})") << false;
    QTest::addRow("stat without Size") << "stat" << QByteArray(R"({"Blocks":1,"CumulativeSize":2,"Type":"file"})")
                                       << false;
    // The size is 2^64 - 1, above the signed limit of 2^63 - 1. Forced into a signed 64-bit number
    // it would come out as -1, so it is refused.
    QTest::addRow("stat size beyond 63 bits")
        << "stat" << QByteArray(R"({"Blocks":1,"CumulativeSize":2,"Size":18446744073709551615,"Type":"file"})")
        << false;
}

void tst_IpfsClient::recordsAreReadStrictly() {
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);

    // Every row is well-formed JSON, so what is refused is refused for its shape, not by the
    // parser.
    const auto parsed = nlohmann::json::parse(json.toStdString());
    if (record == QLatin1String("error")) {
        QCOMPARE(IpfsErrorResponse::fromJson(parsed).has_value(), valid);
    } else if (record == QLatin1String("stat")) {
        QCOMPARE(FilesStatResponse::fromJson(parsed).has_value(), valid);
    } else {
        const auto listing = FilesLsResponse::fromJson(parsed);
        QCOMPARE(listing.has_value(), valid);
        // Only the row with a directory gets this far. valid can stand in for has_value() here
        // because the comparison above has just shown them equal.
        if (valid && !listing->entries.isEmpty()) {
            QVERIFY(listing->entries.at(0).isDirectory());
            QCOMPARE(listing->entries.at(0).entryType(), FilesLsEntryType::directory);
        }
    }
}

void tst_IpfsClient::errorRecordWritesItsKeysInOrder() {
    const IpfsErrorResponse error{QStringLiteral("Null response: x"), 0, QStringLiteral("local")};
    // nlohmann's default object sorts its keys, which would put Code before Message, so the order
    // has to be kept on purpose.
    QCOMPARE(QString::fromStdString(error.toJson().dump()),
             QStringLiteral(R"({"Message":"Null response: x","Code":0,"Type":"local"})"));
    // Reading back what was written has to give an equal error.
    QCOMPARE(IpfsErrorResponse::fromJson(nlohmann::json::parse(error.toJson().dump())), error);
    QCOMPARE(error.mapText(), QStringLiteral("{Message: Null response: x, Code: 0, Type: local}"));
}

// A node (or something posing as one) that answers without end is cut off at the bound, not read into memory.
void tst_IpfsClient::oversizedAnswerIsRefused() {
    HttpStandIn node;
    // Qt may give the next request to the connection of a reply it was told to abort before it has seen that
    // connection close, and then fail it as "connection closed": each exchange here is about one answer alone.
    const auto freshConnections = [this] { m_network.clearConnectionCache(); };
    // One byte over the bound, the smallest answer that must be refused.
    node.enqueue(httpAnswer(200, "OK", QByteArray(IPFSClient::kMaxAnswerBytes + 1, 'x'), {"Content-Type: text/plain"}));
    IPFSClient client(&m_network);
    aimAt(client, node.port());
    FilesAPI files;
    files.setClient(&client);
    auto read = await(files.read(QStringLiteral("/big")));
    QVERIFY(!read.ok());
    // Too large an answer is reported as kUnknown, unlike a broken or slow exchange, which is
    // reported as local.
    QCOMPARE(read.error().type, IpfsErrorResponse::kUnknown);
    QVERIFY2(read.error().message.contains(QStringLiteral("larger than")), qPrintable(read.error().message));

    freshConnections();
    // A file read to disk has its own bound, and nothing is left behind when it is passed.
    node.enqueue(httpAnswer(200, "OK", QByteArray(2000, 'y'), {"Content-Type: application/octet-stream"}));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("v.orvi"));
    // The bound is the last argument: 2000 bytes arrive where 1000 are allowed.
    auto toFile = await(files.readToFile(QStringLiteral("/big"), target, 1000));
    QVERIFY(!toFile.ok());
    QVERIFY(!QFile::exists(target));
    // Hidden files are listed too, so a partial download under a temporary name would be found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    freshConnections();
    // What the node announces counts as much as what it sent: past the bound, its first bytes end the exchange.
    node.enqueue(httpAnswer(200, "OK", "{}", {"Content-Type: application/json"}, IPFSClient::kMaxAnswerBytes + 1));
    // Two bytes are sent under a header announcing one more than the bound. The size has to decide
    // before the missing bytes do, or the error would be the one for a body cut short.
    auto announced = await(files.read(QStringLiteral("/big")));
    QVERIFY(!announced.ok());
    QCOMPARE(announced.error().type, IpfsErrorResponse::kUnknown);
    QVERIFY2(announced.error().message.contains(QStringLiteral("larger than")), qPrintable(announced.error().message));
    freshConnections();
    // This time the target exists, to show that a refused download leaves the earlier file alone
    // instead of removing it.
    QVERIFY(writeFile(target, "the vault as it was"));
    node.enqueue(httpAnswer(200, "OK", "yy", {"Content-Type: application/octet-stream"}, 2000));
    auto announcedToFile = await(files.readToFile(QStringLiteral("/big"), target, 1000));
    QVERIFY(!announcedToFile.ok());
    QVERIFY2(announcedToFile.error().message.contains(QStringLiteral("larger than")),
             qPrintable(announcedToFile.error().message));
    QCOMPARE(readAll(target), QByteArray("the vault as it was"));
    // The one file is the target itself; a temporary one beside it would make two.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void tst_IpfsClient::slowDripIsCutOff_data() {
    // The time over which the pace is measured. Each row sets one of the two limits to 60 s, out
    // of reach, so that only the other can end the exchange.
    QTest::addColumn<int>("windowMs");
    // The fixed part of the deadline, to which the time for the announced size at the least pace
    // is added.
    QTest::addColumn<int>("baseMs");
    QTest::addColumn<QString>("message");
    // One byte every 100 ms is never silent long enough for the time-out, and never gets anywhere.
    QTest::addRow("slower than the least pace") << 500 << 60000 << "below the 100 bytes a second";
    // The 2.5 s are 500 ms of base plus 200 bytes at 100 bytes a second, which is 2 s. At ten
    // bytes a second the answer would need about 20 s.
    QTest::addRow("past the deadline") << 60000 << 500 << "past the 2.5 s allowed";
}

// Whether a command's answer is read into memory or into a file, a node that trickles it is cut off, with the reason,
// and the file is left as it was.
void tst_IpfsClient::slowDripIsCutOff() {
    QFETCH(int, windowMs);
    QFETCH(int, baseMs);
    QFETCH(QString, message);
    HttpStandIn node;
    node.drip = std::chrono::milliseconds(100);
    // A handler instead of a queued answer, because the same response serves both the read into
    // memory and the read into a file.
    node.respond = [](const HttpStandIn::Request&) {
        return httpAnswer(200, "OK", QByteArray(200, 'x'), {"Content-Type: application/octet-stream"});
    };
    IPFSClient client(&m_network);
    aimAt(client, node.port());
    TransferLimits limits;
    limits.base = std::chrono::milliseconds(baseMs);
    limits.minBytesPerSecond = 100;
    limits.window = std::chrono::milliseconds(windowMs);
    // Has to come before the first command, so that both reads run under these limits.
    client.setLimits(limits);
    FilesAPI files;
    files.setClient(&client);

    auto read = await(files.read(QStringLiteral("/Orvi/metadata.json")));
    QVERIFY(!read.ok());
    QCOMPARE(read.error().type, IpfsErrorResponse::kLocal);
    QVERIFY2(read.error().message.startsWith(QStringLiteral("Null response: too slow: ")),
             qPrintable(read.error().message));
    QVERIFY2(read.error().message.contains(message), qPrintable(read.error().message));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("v.orvi"));
    QVERIFY(writeFile(target, "the vault as it was"));
    // The size bound of 1 MiB is far above the 200 bytes, so it cannot be what ends this download.
    auto toFile = await(files.readToFile(QStringLiteral("/Orvi/vault.orvi"), target, 1 << 20));
    QVERIFY(!toFile.ok());
    QVERIFY2(toFile.error().message.contains(message), qPrintable(toFile.error().message));
    QCOMPARE(readAll(target), QByteArray("the vault as it was"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void tst_IpfsClient::filesOnTheRealNode() {
    const QUrl url(qEnvironmentVariable("ORVI_TEST_IPFS_URL"));
    // port() gives -1 for an address without a port, so a URL that leaves it out skips the test as
    // well.
    if (!url.isValid() || url.port() <= 0) {
        QSKIP("ORVI_TEST_IPFS_URL names no IPFS node (ctest starts one)");
    }
    IPFSClient client(&m_network);
    client.init(url.host(), url.port(), url.scheme());
    FilesAPI files;
    files.setClient(&client);
    // A new folder for each run, because History and the copy in it stay on the node. Since the
    // content is the same every time, its hash is too, and under a fixed name the first cp of a
    // later run would meet the copy of an earlier one.
    const QString root = QStringLiteral("/client-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("v.orvi"));
    QByteArray content(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i) {
        // i * 7 alone would repeat every 256 bytes; i / 251 shifts it slowly. Index 0 gives 0,
        // while index 256 gives 1792 + 1, which is 1 as a byte.
        content[i] = char(i * 7 + i / 251);
    }
    QVERIFY(writeFile(local, content));

    QVERIFY(await(files.ls()).ok());
    QVERIFY(await(files.mkdir(root + QStringLiteral("/History"))).ok());
    QVERIFY(await(files.mkdir(root + QStringLiteral("/History"))).ok()); // parents: an existing folder is fine
    QVERIFY(await(files.write(root + QStringLiteral("/v.orvi"), QStringLiteral("v.orvi"), local)).ok());

    // A second folder, so the download cannot be compared with the very file that was uploaded.
    QTemporaryDir out;
    auto fetched =
        await(files.readToFile(root + QStringLiteral("/v.orvi"), out.filePath(QStringLiteral("copy")), 1 << 20));
    QVERIFY(fetched.ok());
    QCOMPARE(readAll(out.filePath(QStringLiteral("copy"))), content);

    auto stat = await(files.stat(root + QStringLiteral("/v.orvi")));
    QVERIFY(stat.ok());
    QCOMPARE(stat.value().size, content.size());
    // Checked here because the hash is dereferenced further down to name the copy.
    QVERIFY(stat.value().hash && !stat.value().hash->isEmpty());

    // Replacing truncates: a shorter file leaves nothing of the longer one.
    QVERIFY(writeFile(local, "short"));
    QVERIFY(await(files.write(root + QStringLiteral("/v.orvi"), QStringLiteral("v.orvi"), local)).ok());
    // The first file had 307200 bytes, so without truncation its remainder would follow the five
    // of "short".
    auto read = await(files.read(root + QStringLiteral("/v.orvi")));
    QVERIFY(read.ok());
    QCOMPARE(read.value(), QStringLiteral("short"));

    // The hash was read before the file was replaced and serves only as a name here; the copy gets
    // the present content.
    const QString copy = root + QStringLiteral("/History/") + *stat.value().hash + QStringLiteral(".orvi");
    QVERIFY(await(files.cp(copy, root + QStringLiteral("/v.orvi"))).ok());
    // The same copy again has to fail: cp does not overwrite, and callers can recognise the case
    // with saysAlreadyHasEntry().
    auto again = await(files.cp(copy, root + QStringLiteral("/v.orvi")));
    QVERIFY(!again.ok());
    QVERIFY2(again.error().saysAlreadyHasEntry(), qPrintable(again.error().mapText()));

    // The long form is asked for because the loop reads each entry's type.
    auto listing = await(files.ls(root, true));
    QVERIFY(listing.ok());
    // The file and the History folder; the copy inside History is not listed, as ls goes one level
    // deep.
    QCOMPARE(listing.value().entries.size(), 2);
    for (const FilesLsEntry& entry : listing.value().entries) {
        QCOMPARE(entry.isDirectory(), entry.name == QLatin1String("History"));
    }

    // The node's errors are its JSON record, whatever media type parameters it adds.
    auto missing = await(files.read(root + QStringLiteral("/metadata.json")));
    QVERIFY(!missing.ok());
    QVERIFY2(missing.error().saysDoesNotExist(), qPrintable(missing.error().mapText()));
    // The type "error" comes from the node's record; a failure on the client's side would say
    // "local".
    QCOMPARE(missing.error().type, QStringLiteral("error"));
    auto missingStat = await(files.stat(root + QStringLiteral("/none.orvi")));
    QVERIFY(!missingStat.ok() && missingStat.error().saysDoesNotExist());

    // mv takes the source first, the opposite of cp above, so the two calls must not be written
    // alike.
    QVERIFY(await(files.mv(root + QStringLiteral("/v.orvi"), root + QStringLiteral("/w.orvi"))).ok());
    QVERIFY(await(files.rm(root + QStringLiteral("/w.orvi"))).ok());
    // rm reporting success is not enough: the entry has to be gone when the node is asked again.
    QVERIFY(!await(files.stat(root + QStringLiteral("/w.orvi"))).ok());
}

QTEST_GUILESS_MAIN(tst_IpfsClient)
#include "tst_ipfs_client.moc"
