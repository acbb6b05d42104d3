/*
 * Runs three pieces of the S3 code under Qt Test. testS3Connection() is given good and bad
 * settings against a local signing proxy, a closed port and a plain HTTP server, and the kind and
 * sentence of the trouble it returns are compared with table rows. S3Trouble::of() is fed
 * ready-made failure texts, and S3Config::regionFor() endpoint strings, so neither of those tests
 * uses the proxy. initTestCase() must succeed first, because it starts the proxy that the settings
 * table shares.
 */
#include "AwaitTask.h"
#include "SigningProxy.h"
#include "s3/S3Config.h"
#include "s3/S3ConnectionTest.h"

#include <QSslSocket>
#include <QtTest>

// The storage form's "Test connection": one signed request through a proxy that checks signatures as S3 does, and
// what each way of getting the settings wrong reads like to a person.
class tst_S3ConnectionTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs before the others, and a slot ending
    // in _data fills the table for the slot it is named after, which then runs once per row.
    void initTestCase();
    void settingsTested_data();
    void settingsTested();
    void clockSkewIsNamed();
    void sentencesNameNoKeyOrVaultAddress();
    void regionDerivedFromEndpoint_data();
    void regionDerivedFromEndpoint();

private:
    // Created in initTestCase() and used without a null check later; that holds because Qt Test
    // runs no test function once initTestCase() has failed.
    std::unique_ptr<SigningProxy> m_proxy;
};

namespace {

// Gets a port that refuses connections: listen() without a port number lets the system pick a free
// one, and the server's destructor closes it on return.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed when probe goes
}

} // namespace

void tst_S3ConnectionTest::initTestCase() {
    // The rule matches the category named exactly "orvi"; a category such as "orvi.x" would need a
    // rule of its own.
    QLoggingCategory::setFilterRules(QStringLiteral("orvi=false"));
    QVERIFY2(!qEnvironmentVariableIsEmpty("ORVI_TEST_S3_ENDPOINT"), "run through CTest: it starts the S3 server");
    m_proxy = std::make_unique<SigningProxy>();
    QVERIFY(m_proxy->started());
}

void tst_S3ConnectionTest::settingsTested_data() {
    // The word stands in for an address until settingsTested() swaps in the running proxy's
    // endpoint.
    QTest::addColumn<QString>("endpoint"); // "proxy": the signature-checking proxy
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<int>("kind"); // -1: the storage answers
    QTest::addColumn<QString>("sentence");

    const QString bucket = qEnvironmentVariable("ORVI_TEST_S3_BUCKET", QStringLiteral("orvi-test"));
    const QString key = SigningProxy::kKey;
    const QString secret = SigningProxy::kSecret;
    using K = S3Trouble::Kind;
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    // clang-format off
    QTest::addRow("right settings") << "proxy" << bucket << key << secret << -1 << "";
    QTest::addRow("wrong secret") << "proxy" << bucket << key << "not-the-secret" << int(K::credentials)
        << "Your storage refused the access key or the secret";
    QTest::addRow("unknown key") << "proxy" << bucket << "AKIAWRONG" << secret << int(K::credentials)
        << "Your storage refused the access key or the secret";
    QTest::addRow("bucket missing") << "proxy" << "no-such-bucket" << key << secret << int(K::bucketMissing)
        << "The bucket \"no-such-bucket\" does not exist";
    // The expected text stops after the colon because the port differs from run to run;
    // settingsTested() compares only the start of the sentence.
    QTest::addRow("nothing listens") << closed << bucket << key << secret << int(K::unreachable)
        << "Orvi could not reach your storage at 127.0.0.1:";
    // The .invalid top-level domain is reserved and never resolves, so this row fails at name
    // lookup and not at connecting.
    QTest::addRow("unknown host") << "http://no-such-host.invalid:9000" << bucket << key << secret
        << int(K::unreachable) << "Orvi could not reach your storage at no-such-host.invalid:9000";
    QTest::addRow("endpoint missing") << "" << bucket << key << secret << int(K::notSetUp)
        << "Enter the storage's endpoint.";
    QTest::addRow("endpoint with a path") << "http://127.0.0.1:9000/s3" << bucket << key << secret
        << int(K::notSetUp) << "Enter the endpoint as a host name";
    QTest::addRow("secret missing") << "proxy" << bucket << key << "" << int(K::notSetUp) << "Enter the secret.";
    // clang-format on
    if (QSslSocket::supportsSsl()) {
        // Speaks TLS to the port of the HTTP test server, so the handshake cannot succeed. The row
        // exists only where Qt has a TLS backend. The variable's URL must carry an explicit port,
        // as QUrl::port() gives -1 without one.
        QTest::addRow("TLS to a plain HTTP server")
            << QStringLiteral("https://127.0.0.1:%1").arg(QUrl(qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT")).port())
            << bucket << key << secret << int(K::tls) << "Orvi could not make a secure connection";
    }
}

void tst_S3ConnectionTest::settingsTested() {
    QFETCH(QString, endpoint);
    QFETCH(QString, bucket);
    QFETCH(QString, key);
    QFETCH(QString, secret);
    QFETCH(int, kind);
    QFETCH(QString, sentence);
    if (endpoint == QLatin1String("proxy")) {
        endpoint = m_proxy->endpoint();
    }
    // The order here is key, secret, bucket, endpoint, unlike the table's columns. All four are
    // strings, so a swap would still compile.
    const ConfigS3 config{key, secret, bucket, endpoint};

    const std::optional<S3Trouble> trouble = await(testS3Connection(config, std::chrono::seconds(10)));

    if (kind < 0) {
        // An empty optional means the storage answered. The conditional keeps the message from
        // reading a trouble that isn't there.
        QVERIFY2(!trouble, trouble ? qPrintable(trouble->detail) : "");
        return;
    }
    QVERIFY(trouble);
    QCOMPARE(int(trouble->kind), kind);
    QVERIFY2(trouble->sentence.startsWith(sentence), qPrintable(trouble->sentence));
    // contains() is true for an empty string, so without the isEmpty() part the "secret missing"
    // row would fail whatever the sentence said.
    QVERIFY2(!trouble->sentence.contains(secret) || secret.isEmpty(), "the secret is in the sentence");
    QVERIFY2(!trouble->detail.contains(SigningProxy::kSecret), "the secret is in the detail");
}

void tst_S3ConnectionTest::clockSkewIsNamed() {
    // A proxy of its own, so the shared one goes on accepting the other tests' requests. Key,
    // secret and bucket are the right ones, which leaves the clock as the only cause of a refusal.
    SigningProxy late(3600);
    QVERIFY(late.started());
    const ConfigS3 config{SigningProxy::kKey, SigningProxy::kSecret,
                          qEnvironmentVariable("ORVI_TEST_S3_BUCKET", QStringLiteral("orvi-test")), late.endpoint()};
    const std::optional<S3Trouble> trouble = await(testS3Connection(config, std::chrono::seconds(10)));
    QVERIFY(trouble);
    QCOMPARE(trouble->kind, S3Trouble::Kind::clockSkew);
    QCOMPARE(trouble->sentence, QStringLiteral("This computer's clock differs too much from your storage's. Set the "
                                               "clock right, then try again."));
}

// The sync's failures name the vault's object keys (its address); the sentence a person reads does not.
void tst_S3ConnectionTest::sentencesNameNoKeyOrVaultAddress() {
    const QString address = QStringLiteral("0x9515Dff701700e2dcf6615622B2484629CC75810");
    // arg() replaces every %1 at once, so "%1/%1.orvi" becomes the address, a slash, the address
    // again and ".orvi".
    const QStringList failures = {
        QStringLiteral("stat %1/%1.orvi: connection refused by 127.0.0.1:34497").arg(address),
        QStringLiteral("download %1/%1.orvi: SignatureDoesNotMatch: The request signature ... (HTTP 403 Forbidden)")
            .arg(address),
        QStringLiteral("list %1/Backups/: RequestTimeTooSkewed: The difference ... (HTTP 403 Forbidden)").arg(address),
        QStringLiteral(
            "put %1/%1.orvi: InternalError: We encountered an internal error (HTTP 500 Internal Server Error)")
            .arg(address),
        // A server that answers a byte at a time is as good as gone: the sync gave up on it.
        QStringLiteral(
            "get %1/%1.orvi: too slow: 310 bytes in 31 s, below the 1024 bytes a second a transfer must keep")
            .arg(address),
    };
    // Paired with failures by index: a new failure needs its kind at the same position, or the
    // loop reads past the end of this list. Both a refused connection and a transfer that is too
    // slow count as unreachable, while a server's own 500 error falls to other.
    const QList<S3Trouble::Kind> kinds = {S3Trouble::Kind::unreachable, S3Trouble::Kind::credentials,
                                          S3Trouble::Kind::clockSkew, S3Trouble::Kind::other,
                                          S3Trouble::Kind::unreachable};
    for (qsizetype i = 0; i < failures.size(); ++i) {
        const S3Trouble trouble = S3Trouble::of(failures[i], QStringLiteral("http://127.0.0.1:34497"), "b");
        QCOMPARE(trouble.kind, kinds[i]);
        QVERIFY2(!trouble.sentence.contains(address), qPrintable(trouble.sentence));
        QVERIFY2(!trouble.sentence.contains(QStringLiteral(".orvi")), qPrintable(trouble.sentence));
        // The detail keeps the failure word for word, address included; only the sentence leaves
        // it out.
        QCOMPARE(trouble.detail, failures[i]);
    }
    QCOMPARE(S3Trouble::of(failures[0], QStringLiteral("http://127.0.0.1:34497"), "b").sentence,
             QStringLiteral("Orvi could not reach your storage at 127.0.0.1:34497. Check that it is running, then try "
                            "again."));
}

void tst_S3ConnectionTest::regionDerivedFromEndpoint_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("given wins") << "s3.eu-west-2.amazonaws.com" << "ap-south-1" << "ap-south-1";
    // With no region given, it is read from the host name: "s3.eu-west-2.amazonaws.com" yields
    // "eu-west-2". The row before shows that a given region wins over the one in the host.
    QTest::addRow("dot form") << "s3.eu-west-2.amazonaws.com" << "" << "eu-west-2";
    QTest::addRow("dash form") << "s3-eu-west-2.amazonaws.com" << "" << "eu-west-2";
    // Both the scheme and the "dualstack" label have to be skipped to reach the region.
    QTest::addRow("dual stack, URL") << "https://s3.dualstack.ap-southeast-1.amazonaws.com" << "" << "ap-southeast-1";
    QTest::addRow("government fips") << "s3-fips.us-gov-west-1.amazonaws.com" << "" << "us-gov-west-1";
    QTest::addRow("china") << "s3.cn-north-1.amazonaws.com.cn" << "" << "cn-north-1";
    // An Amazon host that names no region gives us-east-1, the same fallback as a host outside
    // Amazon in the next row.
    QTest::addRow("global endpoint") << "s3.amazonaws.com" << "" << "us-east-1";
    QTest::addRow("self-hosted") << "http://127.0.0.1:9000" << "" << "us-east-1";
    // The host contains "amazonaws" but ends in example.com, so its "eu-west-2" must not be taken
    // for a region.
    QTest::addRow("look-alike host") << "s3.eu-west-2.amazonaws.example.com" << "" << "us-east-1";
    // Two spaces count as no region given, so the endpoint decides, and this one falls back to
    // us-east-1.
    QTest::addRow("blank region") << "minio.local:9000" << "  " << "us-east-1";
    // clang-format on
}

void tst_S3ConnectionTest::regionDerivedFromEndpoint() {
    QFETCH(QString, endpoint);
    QFETCH(QString, region);
    QFETCH(QString, expected);
    QCOMPARE(S3Config::regionFor(endpoint, region), expected);
}

QTEST_GUILESS_MAIN(tst_S3ConnectionTest)
#include "tst_s3_connection_test.moc"
