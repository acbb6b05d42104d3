/*
 * Exercises S3Client twice over: against a live S3 server named by the environment, and against an
 * in-process HTTP server that plays back prepared answers. initTestCase builds the shared live
 * client, and the tests that need it skip themselves when there is none. The scripted tests queue
 * raw answers, build their own client for that server's address, run one operation by name through
 * runOperation, and then inspect the error text, the recorded requests and the download target.
 * Signatures are checked by signing the received request again and comparing the two results.
 */
#include "AwaitTask.h"
#include "HttpStandIn.h"
#include "TestFiles.h"
#include "common/TransferLimits.h"
#include "s3/S3Client.h"
#include "s3/SigV4.h"

#include <QCoroTask>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>
#include <QtTest>

// Both arguments of QVERIFY2 are evaluated even when the check passes, so the conditional keeps
// error() from being read on a successful result.
#define QVERIFY_OK(result) QVERIFY2((result).ok(), qPrintable((result).ok() ? QString() : (result).error()))

namespace {

// s3rver's built-in account; it checks the key id but not the signature.
const QString accessKey = QStringLiteral("S3RVER");
const QString secretKey = QStringLiteral("S3RVER");
// Appears literally in the expected targets ("/bucket/dir/...") and in the Name element of
// listDocument, so changing it means changing those as well.
const QString fakeBucket = QStringLiteral("bucket");

// Returns null when S3Client::create refuses the configuration, so callers check the pointer
// before using it. The time-out is a parameter because the tests with an unresponsive server need
// it short, at 300 ms, while the others keep ten seconds as a generous ceiling.
std::unique_ptr<S3Client> makeClient(const QString& endpoint, const QString& bucket,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    S3Config config;
    config.endpoint = endpoint;
    config.accessKey = accessKey;
    config.secretKey = secretKey;
    config.bucket = bucket;
    config.timeout = timeout;
    auto client = S3Client::create(config);
    return client ? std::move(client).value() : nullptr;
}

// The generator fills whole 32-bit words, so the count is rounded up and the surplus is cut off on
// copying: a size of 7 gives (7 + 3) / 4 = 2 words, or 8 bytes, of which 7 are kept. Random
// content makes a swapped, repeated or lost piece show up in a comparison.
QByteArray randomBytes(qsizetype size) {
    QList<quint32> words((size + 3) / 4);
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), size);
}

// Hidden and system entries are included so that a temporary file left behind by a download is
// noticed even if its name starts with a dot.
QStringList entriesOf(const QString& dirPath) {
    return QDir(dirPath).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Gives a test its own key space, so objects left in the bucket by earlier tests or runs cannot
// affect its result. The trailing slash makes the prefix usable as a folder in listings.
QString uniquePrefix(const char* what) {
    return QStringLiteral("%1-%2/").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Code and message go into the XML unescaped, so callers must pass text without markup characters.
QByteArray errorDocument(const QByteArray& code, const QByteArray& message) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" + message +
           "</Message><RequestId>4442587FB7D0A2F9</RequestId></Error>";
}

// The inner text is inserted as raw XML. Callers use that to add entries, the truncation flag and
// tokens, or plain blanks that bring the document to a wanted size.
QByteArray listDocument(const QByteArray& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>bucket</Name>" +
           inner + "</ListBucketResult>";
}

// The key is inserted unescaped. The entity tag is wrapped in &quot; entities because S3 puts the
// quotation marks inside the value.
QByteArray listedObject(const QByteArray& key) {
    return "<Contents><Key>" + key +
           "</Key><LastModified>2026-01-02T03:04:05.000Z</LastModified>"
           "<ETag>&quot;5d41402abc4b2a76b9719d911017c592&quot;</ETag><Size>5</Size></Contents>";
}

// Runs one operation named by a test row against the client; returns the failure text, or "" on success.
QString runOperation(S3Client& client, const QString& operation, const QString& key, const QString& filePath,
                     const QMap<QString, QString>& metadata = {}) {
    // Reduces results of different value types to a plain string. Success becomes an empty string,
    // so a caller can tell the outcome from isEmpty() alone.
    auto text = [](const auto& result) { return result.ok() ? QString() : result.error(); };
    if (operation == QLatin1String("stat")) {
        return text(await(client.statObject(key)));
    }
    if (operation == QLatin1String("get")) {
        return text(await(client.getObject(key, filePath)));
    }
    // Same download with a limit of 1024 bytes as the last argument, which lets a 64 KiB body go
    // beyond the bound.
    if (operation == QLatin1String("get at most 1 KiB")) {
        return text(await(client.getObject(key, filePath, Durability::durable, 1024)));
    }
    // The metadata reaches the client in this branch alone; the other operations ignore it.
    if (operation == QLatin1String("put")) {
        return text(await(client.putObject(key, "hello", metadata)));
    }
    // The source key is fixed and contains a blank and a plus sign, so the copy source header
    // needs encoding. The tests repeat it literally in the expected error text and header value.
    if (operation == QLatin1String("copy")) {
        return text(await(client.copyObject(QStringLiteral("src key+1"), key)));
    }
    if (operation == QLatin1String("remove")) {
        return text(await(client.removeObject(key)));
    }
    // The key serves as the listing's prefix here, and the delimiter is fixed, which is why the
    // expected list targets contain "delimiter=%2F".
    if (operation == QLatin1String("list")) {
        return text(await(client.listObjects(key, QStringLiteral("/"))));
    }
    // A misspelt operation name in a data row comes back as a failure text, so the row cannot pass
    // as a success.
    return QStringLiteral("unknown operation %1").arg(operation);
}

// Recomputes the signature from the request as it arrived: the path and query on the wire must be the canonical
// forms that were signed, and every signed header must carry the value that was signed.
void verifySignedAsSent(const HttpStandIn::Request& wire) {
    // A failed check in this function returns from this function alone, so the caller has to ask
    // QTest::currentTestFailed() before it goes on.
    const QByteArray authorization = wire.headers.value("authorization");
    // The access key and the region are spelled out in the pattern, so they must agree with
    // accessKey above and with the region set on the request below. Group 2 captures the list of
    // signed header names.
    const QRegularExpression pattern(QStringLiteral(
        "^AWS4-HMAC-SHA256 Credential=S3RVER/(\\d{8})/us-east-1/s3/aws4_request, SignedHeaders=([a-z0-9;-]+), "
        "Signature=[0-9a-f]{64}$"));
    const auto match = pattern.match(QString::fromLatin1(authorization));
    QVERIFY2(match.hasMatch(), authorization.constData());

    SigV4Request request;
    request.method = wire.method;
    const qsizetype question = wire.target.indexOf('?');
    // The path is decoded here and encoded again by canonicalUri below. A target that was sent
    // with a different encoding therefore does not survive the round trip: "a+b" on the wire
    // decodes to "a+b" but is encoded as "a%2Bb".
    request.path = QUrl::fromPercentEncoding(wire.target.left(question < 0 ? wire.target.size() : question));
    if (question >= 0) {
        for (const QByteArray& pair : wire.target.mid(question + 1).split('&')) {
            // The split is at the first equals sign. A literal one inside a value has to arrive as
            // %3D, as in the token "ab%2Bc%2Fd%3D%3D", which decodes to "ab+c/d==".
            const qsizetype eq = pair.indexOf('=');
            request.query.append(
                {QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(pair.mid(eq + 1))});
        }
    }
    const QStringList signedNames = match.captured(2).split(QLatin1Char(';'));
    // These three tie the signature to the server, the content and the time, so their absence is
    // reported by name before any signature is compared.
    for (const QString& name :
         {QStringLiteral("host"), QStringLiteral("x-amz-content-sha256"), QStringLiteral("x-amz-date")}) {
        QVERIFY2(signedNames.contains(name), qPrintable(name));
    }
    // Signature Version 4 expects the x-amz- headers of a request to be signed. Going through the
    // received headers, rather than a fixed list, also covers metadata and the copy source.
    for (auto it = wire.headers.cbegin(); it != wire.headers.cend(); ++it) {
        if (it.key().startsWith("x-amz-")) {
            QVERIFY2(signedNames.contains(QString::fromLatin1(it.key())), it.key().constData());
        }
    }
    // Names come from the signed list but values from the wire. A header that was changed or
    // dropped after signing thus yields a different signature at the end.
    for (const QString& name : signedNames) {
        request.headers.append({name.toLatin1(), wire.headers.value(name.toLatin1())});
    }
    request.payloadHash = wire.headers.value("x-amz-content-sha256");
    // The signature covers only the hash that the header states. This comparison ties that hash to
    // the body that arrived, so together they cover the content.
    QCOMPARE(request.payloadHash, SigV4::sha256Hex(wire.body));
    request.timestamp = QDateTime::fromString(QString::fromLatin1(wire.headers.value("x-amz-date")),
                                              QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The "Z" in the format is a quoted literal, so parsing yields a local time. Setting the zone
    // keeps the digits and changes their meaning: 20260102T030405Z stays 03:04:05, now in UTC.
    // Without it the recomputed date would be off wherever local time is not UTC.
    request.timestamp.setTimeZone(QTimeZone::utc());
    request.region = QStringLiteral("us-east-1");
    request.service = QStringLiteral("s3");

    const QByteArray query = SigV4::canonicalQuery(request);
    // Compares the bytes on the wire with the canonical form. The question mark is added only for
    // a non-empty query, since a request without parameters is sent without one.
    QCOMPARE(wire.target, SigV4::canonicalUri(request) + (query.isEmpty() ? QByteArray() : '?' + query));
    const QByteArray secret = secretKey.toLatin1();
    const SigV4Credentials credentials{accessKey.toLatin1(),
                                       Botan::secure_vector<uint8_t>(secret.begin(), secret.end())};
    // Compares the complete header, so the credential scope, the signed names and their order have
    // to agree as well as the signature.
    QCOMPARE(SigV4::authorization(request, credentials).value(), authorization);
}

} // namespace

// Qt Test runs initTestCase first and then the other private slots as declared, pairing each
// "_data" slot with the test of the same name. The live tests share one client and one directory.
// The scripted tests create their own server and client, so they run without a live server too.
class tst_S3Client : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Against the real server.
    void statReportsMetadataAndMissingKeys();
    void getStreamsIntoTheFile();
    void putFileSendsTheFileContent();
    void copyKeepsContentAndMetadata();
    void removeDeletesTheObject();
    void listGathersEveryPage_data();
    void listGathersEveryPage();
    void reservedCharactersInKeysRoundTrip();

    // Against a scripted server.
    void serverFailures_data();
    void serverFailures();
    void onlyA404SaysMissing_data();
    void onlyA404SaysMissing();
    void requestsAreSignedAsSent_data();
    void requestsAreSignedAsSent();
    void unsafeInputIsRefusedBeforeSending_data();
    void unsafeInputIsRefusedBeforeSending();
    void connectionRefused();
    void silentServerTimesOut();
    void slowDripIsCutOff_data();
    void slowDripIsCutOff();
    void clientMayGoAwayDuringARequest();
    void endpoints_data();
    void endpoints();

private:
    // Skips when run by hand without a server; fails when the server was promised but does not answer.
    bool requireServer();

    // Empty when no live server was configured.
    QString m_endpoint;
    QString m_bucket;
    // Stays null without a live server, and requireServer takes that as the sign to skip.
    std::unique_ptr<S3Client> m_client;
    // Shared by several tests, which therefore use different file names in it. Tests that check a
    // directory's whole content create one of their own.
    QTemporaryDir m_dir;
    // Empty until the first row of listGathersEveryPage has chosen it; the later rows list the
    // objects stored under it.
    QString m_listPrefix;
};

void tst_S3Client::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_endpoint = qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT");
    m_bucket = qEnvironmentVariable("ORVI_TEST_S3_BUCKET", QStringLiteral("orvi-test"));
    // Returning without a failure leaves m_client null: the live tests then skip while the
    // scripted ones still run.
    if (m_endpoint.isEmpty()) {
        return;
    }
    m_client = makeClient(m_endpoint, m_bucket);
    QVERIFY2(m_client, qPrintable(QStringLiteral("cannot build a client for %1").arg(m_endpoint)));
    // A listing needs the address, the bucket and the key to be accepted, so it serves as a probe.
    // When a check in initTestCase fails, Qt Test runs none of the test functions, and an
    // unreachable server is reported once instead of in each live test.
    auto reachable = await(m_client->listObjects(QString(), QString(), 1));
    QVERIFY2(reachable.ok(), qPrintable(QStringLiteral("ORVI_TEST_S3_ENDPOINT is %1 but the server does not answer: %2")
                                            .arg(m_endpoint, reachable.ok() ? QString() : reachable.error())));
}

// A null client can only mean that no endpoint was given, because any other problem has already
// failed initTestCase.
bool tst_S3Client::requireServer() {
    return m_client != nullptr;
}

// This has to be a macro: QSKIP returns from the function it is expanded in, so inside a helper it
// would leave the helper and let the test carry on.
#define REQUIRE_SERVER()                                                                                               \
    if (!requireServer())                                                                                              \
    QSKIP("ORVI_TEST_S3_ENDPOINT is not set (ctest starts s3rver and sets it)")

void tst_S3Client::statReportsMetadataAndMissingKeys() {
    REQUIRE_SERVER();
    const QString key = uniquePrefix("stat") + QStringLiteral("note.txt");
    const QString client = QStringLiteral(
        R"({"device":{"name":"Test device","os":"linux"},"app":{"version":"1.0.0"},"createdTime":"2026-01-02T03:04:05.000Z"})");
    // Two seconds of slack on either side absorb small clock differences and the rounding of
    // Last-Modified, which HTTP gives in whole seconds: an object stored at 10:00:05.9 is reported
    // as 10:00:05.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    auto put = await(m_client->putObject(key, "hello",
                                         {{QStringLiteral("client"), client}, {QStringLiteral("Other-Name"), "x"}},
                                         QStringLiteral("text/plain")));
    QVERIFY_OK(put);
    // A single-part upload's entity tag is the MD5 of the content.
    QCOMPARE(put.value(), QString::fromLatin1(QCryptographicHash::hash("hello", QCryptographicHash::Md5).toHex()));

    auto stat = await(m_client->statObject(key));
    QVERIFY_OK(stat);
    QCOMPARE(stat.value().key, key);
    QCOMPARE(stat.value().size, 5);
    QCOMPARE(stat.value().etag, put.value());
    QCOMPARE(stat.value().contentType, QStringLiteral("text/plain"));
    // The JSON text has to come back byte for byte, although it travelled as a header value with
    // quotation marks, braces and blanks.
    QCOMPARE(stat.value().metadata.value(QStringLiteral("client")), client);
    // Stored as "Other-Name" but looked up in lower case: header names are case-insensitive, and
    // the client reports metadata names in lower case.
    QCOMPARE(stat.value().metadata.value(QStringLiteral("other-name")), QStringLiteral("x"));
    // An exact count shows that ordinary response headers do not leak into the metadata.
    QCOMPARE(stat.value().metadata.size(), 2);
    QVERIFY(stat.value().lastModified >= before);
    QVERIFY(stat.value().lastModified <= QDateTime::currentDateTimeUtc().addSecs(2));

    // A HEAD answer has no body and so no S3 error code. The message can only come from the status
    // line, hence "Not Found" here but "NoSuchKey" in the download test.
    auto missing = await(m_client->statObject(key + QStringLiteral(".missing")));
    QVERIFY(!missing.ok());
    QVERIFY2(missing.error().contains(QLatin1String("Not Found")), qPrintable(missing.error()));
    QVERIFY2(missing.error().startsWith(QStringLiteral("stat %1.missing: ").arg(key)), qPrintable(missing.error()));

    // The bound on answers read into memory is no bound on objects: a HEAD announces the object's own length.
    const QByteArray large(9 * 1024 * 1024, 'x');
    // Nine MiB is also the size with which the serverFailures rows overstep the bound on answers
    // held in memory, so applying that bound to the announced length would make this stat fail.
    QVERIFY_OK(await(m_client->putObject(key + QStringLiteral(".large"), large)));
    auto largeStat = await(m_client->statObject(key + QStringLiteral(".large")));
    QVERIFY_OK(largeStat);
    QCOMPARE(largeStat.value().size, large.size());
}

void tst_S3Client::getStreamsIntoTheFile() {
    REQUIRE_SERVER();
    const QString key = uniquePrefix("get") + QStringLiteral("vault.orvi");
    // Large enough to arrive in many pieces.
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 7);
    QVERIFY_OK(await(m_client->putObject(key, content)));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("vault.orvi"));
    // The target exists beforehand, so the download has to replace it. Old text remaining at its
    // end or in front would show in the comparison below.
    QVERIFY(writeFile(target, "an older download"));

    auto got = await(m_client->getObject(key, target));
    QVERIFY_OK(got);
    // The result of a download is the number of bytes received.
    QCOMPARE(got.value(), content.size());
    QVERIFY(readAll(target) == content);
    // The target must be the sole entry, which shows that no temporary file outlives a successful
    // download.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("vault.orvi")});

    // A failing download onto the same target must leave the earlier content alone. Unlike a HEAD,
    // a GET brings an error document, so both its code and the status text are expected.
    auto missing = await(m_client->getObject(key + QStringLiteral(".missing"), target));
    QVERIFY(!missing.ok());
    QVERIFY2(missing.error().contains(QLatin1String("NoSuchKey")), qPrintable(missing.error()));
    QVERIFY2(missing.error().contains(QLatin1String("Not Found")), qPrintable(missing.error()));
    QVERIFY(readAll(target) == content);
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("vault.orvi")});
}

void tst_S3Client::putFileSendsTheFileContent() {
    REQUIRE_SERVER();
    const QString key = uniquePrefix("putfile") + QStringLiteral("archive.orvi");
    const QByteArray content = randomBytes(1024 * 1024);
    const QString source = m_dir.filePath(QStringLiteral("upload.bin"));
    QVERIFY(writeFile(source, content));

    auto put = await(m_client->putFile(key, source, {{QStringLiteral("client"), QStringLiteral("{}")}}));
    QVERIFY_OK(put);
    const QString target = m_dir.filePath(QStringLiteral("download.bin"));
    // Reading the object back is what proves the upload, because the put result by itself says
    // nothing about the stored bytes.
    QVERIFY_OK(await(m_client->getObject(key, target)));
    QVERIFY(readAll(target) == content);

    // A source that cannot be opened must surface as an error of the local file, not as an upload
    // of an empty object.
    auto unreadable = await(m_client->putFile(key, m_dir.filePath(QStringLiteral("no-such-file"))));
    QVERIFY(!unreadable.ok());
    QVERIFY2(unreadable.error().contains(QLatin1String("cannot read")), qPrintable(unreadable.error()));
}

void tst_S3Client::copyKeepsContentAndMetadata() {
    REQUIRE_SERVER();
    const QString prefix = uniquePrefix("copy");
    const QString source = prefix + QStringLiteral("vault.orvi");
    // The folder and the blank in the new key make the request path need encoding, as a dated
    // backup name would.
    const QString copy = prefix + QStringLiteral("Backups/2026-01-02 vault.orvi");
    const QByteArray content = randomBytes(64 * 1024);
    auto put = await(m_client->putObject(source, content, {{QStringLiteral("client"), QStringLiteral("{\"a\":1}")}}));
    QVERIFY_OK(put);

    auto copied = await(m_client->copyObject(source, copy));
    QVERIFY_OK(copied);
    // The content is the same and was uploaded in one part, so the copy carries the same entity
    // tag as the original.
    QCOMPARE(copied.value().etag, put.value());
    QVERIFY(copied.value().lastModified.isValid());
    auto stat = await(m_client->statObject(copy));
    QVERIFY_OK(stat);
    // The copy call was given no metadata, so this value can only have been taken over from the
    // source object.
    QCOMPARE(stat.value().metadata.value(QStringLiteral("client")), QStringLiteral("{\"a\":1}"));
    const QString target = m_dir.filePath(QStringLiteral("copy.bin"));
    QVERIFY_OK(await(m_client->getObject(copy, target)));
    QVERIFY(readAll(target) == content);

    // The destination exists by now, so the NoSuchKey error has to be about the source.
    auto missing = await(m_client->copyObject(prefix + QStringLiteral("nothing"), copy));
    QVERIFY(!missing.ok());
    QVERIFY2(missing.error().contains(QLatin1String("NoSuchKey")), qPrintable(missing.error()));
}

void tst_S3Client::removeDeletesTheObject() {
    REQUIRE_SERVER();
    const QString key = uniquePrefix("remove") + QStringLiteral("file");
    QVERIFY_OK(await(m_client->putObject(key, "x")));
    QVERIFY_OK(await(m_client->removeObject(key)));
    auto stat = await(m_client->statObject(key));
    QVERIFY(!stat.ok());
    QVERIFY2(stat.error().contains(QLatin1String("Not Found")), qPrintable(stat.error()));
    // S3 answers a removal of a missing key with success.
    QVERIFY_OK(await(m_client->removeObject(key)));
}

void tst_S3Client::listGathersEveryPage_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<int>("maxKeys");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("prefixes");

    // 22 files at the top and 3 in two sub-folders: 25 objects, so pages of 10 need three requests.
    QStringList top;
    // Two digits with a leading zero make the order of creation equal to the order by bytes in
    // which S3 lists keys. Without the padding "f10" would come before "f2", and the expected list
    // would no longer match.
    for (int i = 0; i < 22; ++i) {
        top.append(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    const QStringList nested{QStringLiteral("sub1/a"), QStringLiteral("sub2/b"), QStringLiteral("sub2/c")};
    QTest::addRow("everything, pages of 10") << ""
                                             << "" << 10 << top + nested << QStringList();
    // With a delimiter the three nested objects fold into two prefixes. "sub2/" covers two objects
    // but may appear just once, even when the listing is gathered from several pages.
    QTest::addRow("one level, pages of 10") << ""
                                            << "/" << 10 << top << QStringList{"sub1/", "sub2/"};
    // S3 counts a folded prefix as one entry, so 22 files and 2 prefixes make 24 entries, or eight
    // pages of 3.
    QTest::addRow("one level, pages of 3") << ""
                                           << "/" << 3 << top << QStringList{"sub1/", "sub2/"};
    QTest::addRow("sub-folder") << "sub2/"
                                << "/" << 1000 << QStringList{"sub2/b", "sub2/c"} << QStringList();
    // A prefix that matches nothing is a successful, empty listing and not an error.
    QTest::addRow("prefix without objects") << "none/"
                                            << "/" << 1000 << QStringList() << QStringList();
}

void tst_S3Client::listGathersEveryPage() {
    REQUIRE_SERVER();
    QFETCH(QString, prefix);
    QFETCH(QString, delimiter);
    QFETCH(int, maxKeys);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, prefixes);

    // The first row uploads the objects and the later rows reuse them. The names must be the same
    // as those in the data function, whose lists are the expected result.
    if (m_listPrefix.isEmpty()) {
        m_listPrefix = uniquePrefix("list");
        QStringList all;
        for (int i = 0; i < 22; ++i) {
            all.append(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
        }
        all += {QStringLiteral("sub1/a"), QStringLiteral("sub2/b"), QStringLiteral("sub2/c")};
        for (const QString& name : all) {
            // The content of an object is its own name, which gives the objects predictable sizes:
            // 3 bytes for "f00" and 6 for "sub1/a".
            QVERIFY_OK(await(m_client->putObject(m_listPrefix + name, name.toUtf8())));
        }
    }

    auto listed = await(m_client->listObjects(m_listPrefix + prefix, delimiter, maxKeys));
    QVERIFY_OK(listed);
    QStringList listedKeys;
    for (const S3ListedObject& object : listed.value().objects) {
        listedKeys.append(object.key.mid(m_listPrefix.size()));
        // Follows from the upload above, and catches a size attached to the wrong key.
        QCOMPARE(object.size, object.key.mid(m_listPrefix.size()).toUtf8().size());
        QVERIFY(object.lastModified.isValid());
        // Entity tags arrive in quotation marks, which the client has to strip so that they can be
        // compared with those from a put or a stat.
        QVERIFY(!object.etag.isEmpty() && !object.etag.contains(QLatin1Char('"')));
    }
    QStringList listedPrefixes;
    for (const QString& common : listed.value().prefixes) {
        listedPrefixes.append(common.mid(m_listPrefix.size()));
    }
    // Lists are compared in order, so pages joined in the wrong sequence fail as well as missing
    // or repeated keys.
    QCOMPARE(listedKeys, keys);
    QCOMPARE(listedPrefixes, prefixes);
}

// Blanks, "+", "$", "&", "=", ":" and non-ASCII must reach the server as the same key that was signed.
void tst_S3Client::reservedCharactersInKeysRoundTrip() {
    REQUIRE_SERVER();
    const QString prefix = uniquePrefix("odd");
    const QString key = prefix + QStringLiteral("a b+c$&=,;@:\u00fc~(1).txt");
    QVERIFY_OK(await(m_client->putObject(key, "odd")));
    auto stat = await(m_client->statObject(key));
    QVERIFY_OK(stat);
    QCOMPARE(stat.value().size, 3);
    const QString target = m_dir.filePath(QStringLiteral("odd.txt"));
    QVERIFY_OK(await(m_client->getObject(key, target)));
    QCOMPARE(readAll(target), QByteArray("odd"));
    // The prefix travels in the query, which has its own encoding step: a plus sign left bare
    // there could be read as a blank. In the answer the key's ampersand is escaped as XML and has
    // to come back as a single character.
    auto listed = await(m_client->listObjects(prefix + QStringLiteral("a b+")));
    QVERIFY_OK(listed);
    QCOMPARE(listed.value().objects.size(), 1);
    QCOMPARE(listed.value().objects.first().key, key);
}

// A row gives the operation for runOperation, the raw answers in the order they are served, and
// fragments that must occur in the error. The number of answers is also the exact number of
// requests the client may send, so a row must not hold spare ones.
void tst_S3Client::serverFailures_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QStringList>("expected");

    const QByteArray internal = errorDocument("InternalError", "We encountered an internal error. Please try again.");
    QTest::addRow("get: 500 with an error document")
        << "get" << QList<QByteArray>{httpAnswer(500, "Internal Server Error", internal)}
        << QStringList{"get key: InternalError: We encountered an internal error. Please try again. (HTTP 500 "
                       "Internal Server Error)"};
    // Ten bytes arrive where 100 were announced. Accepting them would replace a good file with a
    // truncated one.
    QTest::addRow("get: body shorter than Content-Length")
        << "get" << QList<QByteArray>{httpAnswer(200, "OK", "0123456789", {}, 100)}
        << QStringList{"get key: ", "the server closed the connection before the answer was complete"};
    // Whatever a stat said before, a body larger than the bound ends the download at its first bytes.
    QTest::addRow("get: body beyond the bound")
        << "get at most 1 KiB" << QList<QByteArray>{httpAnswer(200, "OK", QByteArray(64 * 1024, 'x'))}
        << QStringList{"get key: the object takes ", "more than the "};
    // The body is just ten bytes, but 2^40 are announced. The error has to name the bound and not
    // the short body, so the announced length counts by itself.
    QTest::addRow("get: length announced beyond the bound")
        << "get at most 1 KiB" << QList<QByteArray>{httpAnswer(200, "OK", "0123456789", {}, qint64(1) << 40)}
        << QStringList{"get key: the object takes ", "more than the "};
    // A download's error answer is read into memory: bounded like any answer, not read on without end.
    QTest::addRow("get: error answer beyond the bound")
        << "get" << QList<QByteArray>{httpAnswer(500, "Internal Server Error", QByteArray(9 * 1024 * 1024, ' '))}
        << QStringList{"get key: the answer takes ", "more than the "};
    // The error must be about the 301 itself. Following the Location would lead to another port
    // and end in a different failure.
    QTest::addRow("get: redirect is not followed")
        << "get"
        << QList<QByteArray>{httpAnswer(301, "Moved Permanently",
                                        errorDocument("PermanentRedirect", "Use the specified endpoint."),
                                        {"Location: http://127.0.0.1:1/elsewhere"})}
        << QStringList{"PermanentRedirect", "(HTTP 301 Moved Permanently)"};
    // With no error document the text is the reason followed by the bare status number; with one,
    // it is the code and message followed by number and reason together.
    QTest::addRow("stat: 404 without a body") << "stat" << QList<QByteArray>{httpAnswer(404, "Not Found", {}, {}, 0)}
                                              << QStringList{"stat key: Not Found (HTTP 404)"};
    QTest::addRow("stat: 403 without a body") << "stat" << QList<QByteArray>{httpAnswer(403, "Forbidden", {}, {}, 0)}
                                              << QStringList{"stat key: Forbidden (HTTP 403)"};
    QTest::addRow("put: 503 SlowDown")
        << "put"
        << QList<QByteArray>{httpAnswer(503, "Slow Down", errorDocument("SlowDown", "Reduce your request rate."))}
        << QStringList{"put key: SlowDown: Reduce your request rate. (HTTP 503 Slow Down)"};
    // CopyObject may fail after the status line was sent, so S3 reports it inside a "200 OK".
    QTest::addRow("copy: error document inside 200")
        << "copy" << QList<QByteArray>{httpAnswer(200, "OK", internal)}
        << QStringList{"copy src key+1 -> key: InternalError: We encountered an internal error."};
    QTest::addRow("remove: 403 AccessDenied")
        << "remove" << QList<QByteArray>{httpAnswer(403, "Forbidden", errorDocument("AccessDenied", "Access Denied"))}
        << QStringList{"remove key: AccessDenied: Access Denied (HTTP 403 Forbidden)"};
    // The first page is valid, yet the whole listing must fail: a partial result handed over as
    // complete would make the remaining objects look deleted.
    QTest::addRow("list: 500 on the second page")
        << "list"
        << QList<QByteArray>{httpAnswer(200, "OK",
                                        listDocument(listedObject("key/a") +
                                                     "<IsTruncated>true</IsTruncated>"
                                                     "<NextContinuationToken>t1</NextContinuationToken>")),
                             httpAnswer(500, "Internal Server Error", internal)}
        << QStringList{"list key: InternalError"};
    // The page promises more but gives no way to ask for it, so stopping quietly would lose
    // entries.
    QTest::addRow("list: truncated page without a token")
        << "list"
        << QList<QByteArray>{httpAnswer(200, "OK",
                                        listDocument(listedObject("key/a") + "<IsTruncated>true</IsTruncated>"))}
        << QStringList{"list key: a truncated page gave no new continuation token"};
    // The second page returns the token that was used to request it. Following it would fetch the
    // same page without end.
    QTest::addRow("list: the same token twice")
        << "list"
        << QList<QByteArray>{httpAnswer(200, "OK",
                                        listDocument("<IsTruncated>true</IsTruncated>"
                                                     "<NextContinuationToken>again</NextContinuationToken>")),
                             httpAnswer(200, "OK",
                                        listDocument("<IsTruncated>true</IsTruncated>"
                                                     "<NextContinuationToken>again</NextContinuationToken>"))}
        << QStringList{"a truncated page gave no new continuation token"};
    // Answers read into memory are bounded like downloads: whatever the server sends or announces, the exchange is
    // cut off at the bound, and a listing that never ends stops at a bound of its own.
    QTest::addRow("list: page beyond the bound")
        << "list" << QList<QByteArray>{httpAnswer(200, "OK", listDocument(QByteArray(9 * 1024 * 1024, ' ')))}
        << QStringList{"list key: the answer takes ", "more than the "};
    QTest::addRow("remove: error length announced beyond the bound")
        << "remove" << QList<QByteArray>{httpAnswer(500, "Internal Server Error", internal, {}, qint64(1) << 40)}
        << QStringList{"remove key: the answer takes ", "more than the "};
    QList<QByteArray> endless;
    // Pages 0 to 199 bring 200 × 1000 = 200000 entries, which is exactly the bound and still
    // allowed. Page 200 goes beyond it, so 201 answers are needed and all are requested.
    for (int page = 0; page <= 200; ++page) {
        QByteArray prefixes;
        for (int i = 0; i < 1000; ++i) {
            // Numbering across pages keeps the prefixes distinct: page 3 with i = 7 gives "3007/".
            // Repeated ones could be merged and might not count towards the bound.
            prefixes +=
                "<CommonPrefixes><Prefix>" + QByteArray::number(page * 1000 + i) + "/</Prefix></CommonPrefixes>";
        }
        endless.append(httpAnswer(200, "OK",
                                  listDocument(prefixes + "<IsTruncated>true</IsTruncated><NextContinuationToken>t" +
                                               QByteArray::number(page) + "</NextContinuationToken>")));
    }
    QTest::addRow("list: pages without end")
        << "list" << endless << QStringList{"list key: the listing holds more than 200000 entries"};
    // Pages that bring nothing, or one key each, under tokens never seen before: no bound on entries ends them.
    const auto pageOf = [](const QByteArray& inner, const QByteArray& token) {
        return httpAnswer(200, "OK",
                          listDocument(inner + "<IsTruncated>true</IsTruncated><NextContinuationToken>" + token +
                                       "</NextContinuationToken>"));
    };
    // The first list tests the bound on consecutive empty pages, the second the bound on pages
    // overall.
    QList<QByteArray> empty;
    QList<QByteArray> single;
    for (int page = 0; page < 1000; ++page) {
        // Ten empty pages are tolerated and the eleventh ends the listing, so exactly 11 are
        // queued.
        if (page < 11) {
            empty.append(pageOf({}, "t" + QByteArray::number(page)));
        }
        // One key a page keeps the run of empty pages at zero, and 1000 keys are far below the
        // bound on entries, which leaves the page count as the limit that acts. The error comes
        // after the thousandth page, without a further request.
        single.append(pageOf(listedObject("key/" + QByteArray::number(page)), "t" + QByteArray::number(page)));
    }
    QTest::addRow("list: empty pages without end")
        << "list" << empty << QStringList{"list key: 11 pages in a row held nothing yet promised more"};
    QTest::addRow("list: a page for each key without end")
        << "list" << single << QStringList{"list key: the listing goes on past 1000 pages"};
    // The tokens run a, b, a. Comparing a token with just the one before it would miss the circle,
    // so earlier ones have to be remembered too.
    QTest::addRow("list: a token seen two pages before")
        << "list"
        << QList<QByteArray>{pageOf(listedObject("key/a"), "a"), pageOf(listedObject("key/b"), "b"),
                             pageOf(listedObject("key/c"), "a")}
        << QStringList{"a truncated page gave no new continuation token"};
    // The missing end tags must make the listing fail, although one key could already be read from
    // it.
    QTest::addRow("list: cut-off document")
        << "list" << QList<QByteArray>{httpAnswer(200, "OK", "<ListBucketResult><Contents><Key>key/a</Key>")}
        << QStringList{"list key: malformed listing"};
    // Well-formed XML with a different root element, as a proxy's own page might be. Taken for a
    // listing it would mean an empty bucket.
    QTest::addRow("list: not a listing") << "list" << QList<QByteArray>{httpAnswer(200, "OK", "<html>proxy</html>")}
                                         << QStringList{"list key: the answer is not a ListBucketResult document"};
}

// Every failure names the operation and keeps the server's words; a failed download leaves the target as it was.
void tst_S3Client::serverFailures() {
    QFETCH(QString, operation);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, expected);

    HttpStandIn server;
    for (const QByteArray& raw : answers) {
        server.enqueue(raw);
    }
    auto client = makeClient(server.endpoint(), fakeBucket);
    QVERIFY(client);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("vault.orvi"));
    // Gives a failed download something to damage; the checks at the end look for exactly this
    // text.
    QVERIFY(writeFile(target, "the previous download"));

    const QString error = runOperation(*client, operation, QStringLiteral("key"), target);
    QVERIFY2(!error.isEmpty(), "the operation succeeded");
    for (const QString& part : expected) {
        QVERIFY2(error.contains(part), qPrintable(error));
    }
    // An exact count shows both that the client neither retried nor asked for another page, and
    // that it did not give up before the answer meant to cause the failure.
    QCOMPARE(server.requests.size(), answers.size());
    QCOMPARE(readAll(target), QByteArray("the previous download"));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("vault.orvi")});
}

void tst_S3Client::onlyA404SaysMissing_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("missing");

    QTest::addRow("stat: 404 without a body") << "stat" << httpAnswer(404, "Not Found", {}, {}, 0) << true;
    QTest::addRow("get: 404 NoSuchKey") << "get"
                                        << httpAnswer(404, "Not Found", errorDocument("NoSuchKey", "No such key."))
                                        << true;
    // The reason phrase is free text, so a server can put these words behind any status. Matching
    // on them would turn an outage into a missing object.
    QTest::addRow("stat: 503 with the reason Not Found") << "stat" << httpAnswer(503, "Not Found", {}, {}, 0) << false;
    // The status alone does not settle it for a download: the error code shows that the whole
    // bucket is absent, which says nothing about the object.
    QTest::addRow("get: 404 NoSuchBucket")
        << "get" << httpAnswer(404, "Not Found", errorDocument("NoSuchBucket", "The bucket does not exist.")) << false;
    QTest::addRow("get: 500 whose message reads like a 404")
        << "get"
        << httpAnswer(500, "Internal Server Error", errorDocument("InternalError", "Not Found (HTTP 404 Not Found)"))
        << false;
    // Three of ten announced bytes arrive under a status of 200, again with misleading words. An
    // interrupted transfer must not count as a missing object.
    QTest::addRow("get: 200 cut short") << "get" << httpAnswer(200, "Not Found", "abc", {}, 10) << false;
}

// Whether an object is missing decides whether a sync merges: it is the status the server gave, not its words.
void tst_S3Client::onlyA404SaysMissing() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, answer);
    QFETCH(bool, missing);

    HttpStandIn server;
    server.enqueue(answer);
    auto client = makeClient(server.endpoint(), fakeBucket);
    QVERIFY(client);
    const QString target = m_dir.filePath(QStringLiteral("missing.bin"));
    // The kind is read from the result directly instead of being derived from its error text. Rows
    // other than "stat" are run as downloads.
    const FailureKind kind = operation == QLatin1String("stat")
                                 ? await(client->statObject(QStringLiteral("key"))).failureKind()
                                 : await(client->getObject(QStringLiteral("key"), target)).failureKind();
    QCOMPARE(kind == FailureKind::notFound, missing);
}

// The targets column holds the exact request target for each answer, in order. The expected
// strings are written out by hand, so an encoding mistake shared by the client and the signing
// code is still caught.
void tst_S3Client::requestsAreSignedAsSent_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QList<QByteArray>>("targets");

    // An empty body with an entity tag satisfies both a put and a stat.
    const QByteArray ok = httpAnswer(200, "OK", {}, {"ETag: \"5d41402abc4b2a76b9719d911017c592\""});
    // The blank becomes %20 and not a plus sign, the letter ü becomes its two UTF-8 bytes C3 BC,
    // and "~" and the slash between folders stay as they are.
    QTest::addRow("put: reserved characters in the key")
        << "put" << QStringLiteral("dir/a b+c$&=\u00fc~.txt") << QList<QByteArray>{ok}
        << QList<QByteArray>{"/bucket/dir/a%20b%2Bc%24%26%3D%C3%BC~.txt"};
    // "a//b" and "a/b" are different keys in S3, so tidying the path would address another object.
    QTest::addRow("stat: repeated slash is kept")
        << "stat" << QStringLiteral("a//b") << QList<QByteArray>{ok} << QList<QByteArray>{"/bucket/a//b"};
    QTest::addRow("copy: source header")
        << "copy" << QStringLiteral("Backups/2026-01-02T03:04:05Z vault.orvi")
        << QList<QByteArray>{httpAnswer(200, "OK",
                                        "<CopyObjectResult><LastModified>2026-01-02T03:04:05.000Z</LastModified>"
                                        "<ETag>&quot;abc&quot;</ETag></CopyObjectResult>")}
        << QList<QByteArray>{"/bucket/Backups/2026-01-02T03%3A04%3A05Z%20vault.orvi"};
    // Continuation tokens are base64 text: "+", "/" and "=" must be encoded in the signed query.
    QTest::addRow("list: prefix, delimiter and continuation token")
        << "list" << QStringLiteral("dir/a b")
        << QList<QByteArray>{httpAnswer(200, "OK",
                                        listDocument(listedObject("dir/a b1") +
                                                     "<IsTruncated>true</IsTruncated>"
                                                     "<NextContinuationToken>ab+c/d==</NextContinuationToken>")),
                             httpAnswer(200, "OK", listDocument(listedObject("dir/a b2")))}
        << QList<QByteArray>{"/bucket?delimiter=%2F&list-type=2&max-keys=1000&prefix=dir%2Fa%20b",
                             "/bucket?continuation-token=ab%2Bc%2Fd%3D%3D&delimiter=%2F&list-type=2&max-keys=1000&"
                             "prefix=dir%2Fa%20b"};
}

void tst_S3Client::requestsAreSignedAsSent() {
    QFETCH(QString, operation);
    QFETCH(QString, key);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QList<QByteArray>, targets);

    HttpStandIn server;
    for (const QByteArray& raw : answers) {
        server.enqueue(raw);
    }
    auto client = makeClient(server.endpoint(), fakeBucket);
    QVERIFY(client);
    const QString error = runOperation(*client, operation, key, m_dir.filePath(QStringLiteral("signed.bin")),
                                       {{QStringLiteral("client"), QStringLiteral("{\"a\":\"b c\"}")}});
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QCOMPARE(server.requests.size(), targets.size());
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const HttpStandIn::Request& request = server.requests[i];
        // In list requests the parameters stand sorted by name, as the canonical query demands, so
        // the token of the second request comes first. A slash is kept in a path but becomes %2F
        // in the query.
        QCOMPARE(request.target, targets[i]);
        // The port is not the default one for HTTP, so it belongs in the Host header and, through
        // the signature, in what was signed.
        QCOMPARE(request.headers.value("host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
        verifySignedAsSent(request);
        // The checks inside verifySignedAsSent can only leave that helper. Without this test the
        // loop would go on to the next request after a failure.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    if (operation == QLatin1String("put")) {
        QCOMPARE(server.requests.first().body, QByteArray("hello"));
        QCOMPARE(server.requests.first().headers.value("x-amz-meta-client"), QByteArray("{\"a\":\"b c\"}"));
    }
    // The header names the source with its bucket and is percent-encoded on its own: "src key+1"
    // becomes "src%20key%2B1".
    if (operation == QLatin1String("copy")) {
        QCOMPARE(server.requests.first().headers.value("x-amz-copy-source"), QByteArray("/bucket/src%20key%2B1"));
    }
}

void tst_S3Client::unsafeInputIsRefusedBeforeSending_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("metadataValue");
    QTest::addColumn<QString>("expected");

    const QString dots = QStringLiteral("a key may not contain a \".\" or \"..\" segment");
    // Without a key the address would be that of the bucket itself, so the operation would be
    // aimed at something other than an object.
    QTest::addRow("empty key") << "stat"
                               << ""
                               << ""
                               << "the key is empty";
    // URL handling resolves dot segments, so "a/../b" can turn into "b" on the way and reach
    // another object than the one that was signed. The next two rows put the segment at the start
    // and at the end of the key.
    QTest::addRow("dot-dot segment") << "get"
                                     << "a/../b"
                                     << "" << dots;
    QTest::addRow("leading dot segment") << "put"
                                         << "./a"
                                         << "" << dots;
    QTest::addRow("trailing dot segment") << "remove"
                                          << "a/."
                                          << "" << dots;
    // A line break would end the header and let the value add headers of its own.
    QTest::addRow("line break in metadata") << "put"
                                            << "a"
                                            << "{}\r\nx-amz-acl: public-read"
                                            << "metadata \"client\" holds characters other than printable US-ASCII";
    // The client allows printable US-ASCII alone in metadata, so callers have to escape other text
    // before passing it in.
    QTest::addRow("non-ASCII metadata") << "put"
                                        << "a" << QStringLiteral("{\"name\":\"J\u00fcrgen\"}")
                                        << "metadata \"client\" holds characters other than printable US-ASCII";
}

void tst_S3Client::unsafeInputIsRefusedBeforeSending() {
    QFETCH(QString, operation);
    QFETCH(QString, key);
    QFETCH(QString, metadataValue);
    QFETCH(QString, expected);

    HttpStandIn server;
    auto client = makeClient(server.endpoint(), fakeBucket);
    QVERIFY(client);
    const QString target = m_dir.filePath(QStringLiteral("refused.bin"));
    const QString error = runOperation(*client, operation, key, target, {{QStringLiteral("client"), metadataValue}});
    QVERIFY2(error.contains(expected), qPrintable(error));
    // Lets pending events run first, so that a connection opened despite the refusal has a chance
    // to be recorded before the requests are counted.
    QCoreApplication::processEvents();
    QCOMPARE(server.requests.size(), 0);
    QVERIFY(!QFile::exists(target));
}

void tst_S3Client::connectionRefused() {
    // Listening briefly makes the system pick a free port, and closing the socket at the end of
    // the block leaves a port number on which nothing answers.
    quint16 port = 0;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    auto client = makeClient(QStringLiteral("http://127.0.0.1:%1").arg(port), fakeBucket);
    QVERIFY(client);
    const QString target = m_dir.filePath(QStringLiteral("refused.orvi"));
    auto got = await(client->getObject(QStringLiteral("vault.orvi"), target));
    QVERIFY(!got.ok());
    QCOMPARE(got.error(), QStringLiteral("get vault.orvi: connection refused by 127.0.0.1:%1").arg(port));
    QVERIFY(!QFile::exists(target));
    // The directory is shared with other tests, so the listing is narrowed to names containing
    // "refused". This also finds a temporary file named after the target.
    QCOMPARE(entriesOf(m_dir.path()).filter(QStringLiteral("refused")), QStringList());
}

void tst_S3Client::silentServerTimesOut() {
    // No answer is queued, so the server takes the request and stays silent.
    HttpStandIn server;
    auto client = makeClient(server.endpoint(), fakeBucket, std::chrono::milliseconds(300));
    QVERIFY(client);
    QElapsedTimer timer;
    timer.start();
    auto stat = await(client->statObject(QStringLiteral("key")));
    QVERIFY(!stat.ok());
    QCOMPARE(stat.error(), QStringLiteral("stat key: timed out after 300 ms without progress"));
    // The limit is far above the 300 ms being tested, so a busy machine does not fail the test
    // while a client that waits on its default time-out would.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(server.requests.size(), 1);
}

// Each row sets one limit to 500 ms and the other to a full minute, so it is clear which of the
// two ended the transfer. The expected text is used as a regular expression because the byte count
// and the elapsed time vary from run to run.
void tst_S3Client::slowDripIsCutOff_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<int>("baseMs");
    QTest::addColumn<QString>("expected");
    // One byte every 100 ms is never silent long enough for the time-out, and never gets anywhere.
    QTest::addRow("get: slower than the least pace") << "get" << 500 << 60000
                                                     << "get key: too slow: \\d+ bytes in [\\d.]+ s, below the 100 "
                                                        "bytes a second a transfer must keep";
    // The allowance is the base plus the time the announced size takes at the least pace: 0.5 s +
    // 200 bytes / 100 bytes a second = 2.5 s. The body size and the rate set in the test below
    // must change together with this text.
    QTest::addRow("get: past the deadline") << "get" << 60000 << 500 << "past the 2.5 s allowed for it";
    QTest::addRow("list: a page slower than the least pace") << "list" << 500 << 60000 << "list key: too slow: ";
}

// However steadily a server trickles, a transfer ends within its limits, with the reason, and leaves the target as
// it was.
void tst_S3Client::slowDripIsCutOff() {
    QFETCH(QString, operation);
    QFETCH(int, windowMs);
    QFETCH(int, baseMs);
    QFETCH(QString, expected);

    HttpStandIn server;
    // One byte every 100 ms is about 10 bytes a second, a tenth of the required pace.
    server.drip = std::chrono::milliseconds(100);
    server.respond = [](const HttpStandIn::Request&) {
        // Pads the document with blanks to exactly 200 bytes, the number on which the expected
        // deadline is based. At the drip's pace it would take around 20 s to arrive.
        return httpAnswer(200, "OK", listDocument(QByteArray(200 - listDocument({}).size(), ' ')));
    };
    // Built by hand because makeClient offers no way to set the limits.
    S3Config config{server.endpoint(), accessKey, secretKey, fakeBucket};
    config.limits.base = std::chrono::milliseconds(baseMs);
    config.limits.minBytesPerSecond = 100;
    config.limits.window = std::chrono::milliseconds(windowMs);
    auto client = S3Client::create(config);
    QVERIFY(client);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("vault.orvi"));
    QVERIFY(writeFile(target, "the previous download"));

    const QString error = runOperation(*client.value(), operation, QStringLiteral("key"), target);
    QVERIFY2(error.contains(QRegularExpression(expected)), qPrintable(error));
    QCOMPARE(readAll(target), QByteArray("the previous download"));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("vault.orvi")});
}

// A service may replace its client while an operation of the old one is under way.
void tst_S3Client::clientMayGoAwayDuringARequest() {
    HttpStandIn server;
    auto client = makeClient(server.endpoint(), fakeBucket, std::chrono::milliseconds(300));
    QVERIFY(client);
    // The server has no answer queued, so the operation is still waiting when its client is
    // destroyed on the next line.
    auto task = client->statObject(QStringLiteral("key"));
    client.reset();
    // The time-out has to arrive as usual, which means the running operation keeps what it needs,
    // such as its settings and its error text, independently of the client object.
    auto stat = await(std::move(task));
    QVERIFY(!stat.ok());
    QVERIFY2(stat.error().contains(QLatin1String("timed out")), qPrintable(stat.error()));
}

// An empty "used" column means that the endpoint must be refused; otherwise it is the normalised
// form the client should report.
void tst_S3Client::endpoints_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("used");

    QTest::addRow("host alone means TLS") << "s3.example.com"
                                          << "https://s3.example.com";
    QTest::addRow("host and port") << "s3.example.com:9000"
                                   << "https://s3.example.com:9000";
    QTest::addRow("plain HTTP by scheme") << "http://127.0.0.1:4568"
                                          << "http://127.0.0.1:4568";
    // Scheme and host are case-insensitive and come out in lower case, and a lone trailing slash
    // is dropped. A real path, as in a later row, is refused.
    QTest::addRow("scheme and host in capitals") << "HTTPS://S3.Example.com/"
                                                 << "https://s3.example.com";
    // The brackets have to survive, since they separate the address from the port.
    QTest::addRow("IPv6 address") << "http://[::1]:4568"
                                  << "http://[::1]:4568";
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("other scheme") << "ftp://s3.example.com"
                                  << "";
    QTest::addRow("scheme without host") << "http://"
                                         << "";
    QTest::addRow("with a path") << "https://s3.example.com/bucket"
                                 << "";
    QTest::addRow("with user info") << "https://user@s3.example.com"
                                    << "";
    QTest::addRow("blank inside") << "s3 example.com"
                                  << "";
}

void tst_S3Client::endpoints() {
    QFETCH(QString, endpoint);
    QFETCH(QString, used);

    S3Config config;
    config.endpoint = endpoint;
    // The keys and the limits stay at their defaults, so the endpoint is the one thing that varies
    // between rows.
    config.bucket = fakeBucket;
    auto client = S3Client::create(config);
    if (used.isEmpty()) {
        QVERIFY(!client.ok());
        // One message covers each kind of refusal, from an empty text to user info or a foreign
        // scheme.
        QVERIFY2(client.error().contains(QLatin1String("is not a host name or IP address")),
                 qPrintable(client.error()));
        return;
    }
    QVERIFY_OK(client);
    QCOMPARE(client.value()->endpoint(), used);
}

// Supplies a main function with a QCoreApplication, whose event handling the sockets and timers
// need, without requiring a display. The moc output is included below because the class with
// Q_OBJECT is defined in a source file instead of a header.
QTEST_GUILESS_MAIN(tst_S3Client)
#include "tst_s3_client.moc"
