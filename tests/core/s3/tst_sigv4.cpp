#include "s3/SigV4.h"

#include <QTimeZone>
#include <QtTest>

namespace {

struct Account {
    QByteArray accessKeyId;
    QByteArray secret;
    QString region;
    QString service;
    QByteArray timestamp;
    bool normalizePath;
};

// The fixed credentials and scope of the AWS Signature Version 4 test suite (edition of 2015-08-30).
const Account testSuite{"AKIDEXAMPLE",
                        "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                        QStringLiteral("us-east-1"),
                        QStringLiteral("service"),
                        "20150830T123600Z",
                        true};
// The account of the worked examples in the Amazon S3 API reference, "Signature Calculations for the Authorization
// Header: Transferring Payload in a Single Chunk (AWS Signature Version 4)".
const Account s3Examples{"AKIAIOSFODNN7EXAMPLE",      "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
                         QStringLiteral("us-east-1"), QStringLiteral("s3"),
                         "20130524T000000Z",          false};

QDateTime parseAmzDate(const QByteArray& text) {
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    time.setTimeZone(QTimeZone::utc());
    return time;
}

// "a=1&b=2" of decoded names and values; a name without "=" has the empty value.
QList<std::pair<QString, QString>> parseQuery(const QString& query) {
    QList<std::pair<QString, QString>> result;
    const QStringList parts = query.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        result.append(eq < 0 ? std::pair{part, QString()} : std::pair{part.left(eq), part.mid(eq + 1)});
    }
    return result;
}

// "Name:value" lines; the value is everything after the first ":", blanks included.
QList<std::pair<QByteArray, QByteArray>> parseHeaders(const QList<QByteArray>& lines) {
    QList<std::pair<QByteArray, QByteArray>> result;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        result.append({line.left(colon), line.mid(colon + 1)});
    }
    return result;
}

// The S3 examples write "Credential=…,SignedHeaders=…" and the suite ", "; AWS accepts both separators.
QByteArray withoutBlankAfterComma(QByteArray header) {
    return header.replace(", ", ",");
}

} // namespace

class tst_SigV4 : public QObject {
    Q_OBJECT

private slots:
    void publishedVectors_data();
    void publishedVectors();
    void uriEncode_data();
    void uriEncode();
    void s3PathIsSignedAsItIs();
};

void tst_SigV4::publishedVectors_data() {
    QTest::addColumn<bool>("s3");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<QByteArray>>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("canonicalRequest");
    QTest::addColumn<QByteArray>("stringToSign");
    QTest::addColumn<QByteArray>("authorization");

    const QList<QByteArray> vanillaHeaders{"Host:example.amazonaws.com", "X-Amz-Date:20150830T123600Z"};

    // AWS SigV4 test suite, get-vanilla
    QTest::addRow("get-vanilla") << false << QByteArray("GET") << "/"
                                 << "" << vanillaHeaders << QByteArray()
                                 << QByteArray("GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                                               "host;x-amz-date\n"
                                               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
                                 << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n"
                                               "20150830/us-east-1/service/aws4_request\n"
                                               "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63")
                                 << QByteArray(
                                        "AWS4-HMAC-SHA256 "
                                        "Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                                        "SignedHeaders=host;x-amz-date, "
                                        "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
    // AWS SigV4 test suite, get-vanilla-query-order-key-case
    QTest::addRow("get-vanilla-query-order-key-case")
        << false << QByteArray("GET") << "/"
        << "Param2=value2&Param1=value1" << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/\nParam1=value1&Param2=value2\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "816cd5b414d056048ba4f7c5386d6e0533120fb1fcfa93762cf0fc39e2cf19e0")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500");
    // AWS SigV4 test suite, get-vanilla-query-order-key
    QTest::addRow("get-vanilla-query-order-key")
        << false << QByteArray("GET") << "/"
        << "Param1=value2&Param1=Value1" << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/\nParam1=Value1&Param1=value2\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "704b4cef673542d84cdff252633f065e8daeba5f168b77116f8b1bcaf3d38f89")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=eedbc4e291e521cf13422ffca22be7d2eb8146eecf653089df300a15b2382bd1");
    // AWS SigV4 test suite, get-vanilla-query-order-value
    QTest::addRow("get-vanilla-query-order-value")
        << false << QByteArray("GET") << "/"
        << "Param1=value2&Param1=value1" << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/\nParam1=value1&Param1=value2\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "c968629d70850097a2d8781c9bf7edcb988b04cac14cca9be4acc3595f884606")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=5772eed61e12b33fae39ee5e7012498b51d56abc0abb7c60486157bd471c4694");
    // AWS SigV4 test suite, get-vanilla-query-unreserved
    const QString unreserved = QStringLiteral("-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    QTest::addRow("get-vanilla-query-unreserved")
        << false << QByteArray("GET") << "/" << unreserved + QLatin1Char('=') + unreserved << vanillaHeaders
        << QByteArray()
        << QByteArray("GET\n/\n-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz="
                      "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\n"
                      "host:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "c30d4703d9f799439be92736156d47ccfb2d879ddf56f5befa6d1d6aab979177")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=9c3e54bfcdf0b19771a7f523ee5669cdf59bc7cc0884027167c21bb143a40197");
    // AWS SigV4 test suite, get-vanilla-utf8-query
    QTest::addRow("get-vanilla-utf8-query")
        << false << QByteArray("GET") << "/" << QStringLiteral("\u1234=bar") << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/\n%E1%88%B4=bar\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "eb30c5bed55734080471a834cc727ae56beb50e5f39d1bff6d0d38cb192a7073")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=2cdec8eed098649ff3a119c94853b13c643bcf08f8b0a1d91e12c9027818dd04");
    // AWS SigV4 test suite, get-unreserved
    QTest::addRow("get-unreserved")
        << false << QByteArray("GET") << QLatin1Char('/') + unreserved << "" << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\n\n"
                      "host:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "6a968768eefaa713e2a6b16b589a8ea192661f098f37349f4e2c0082757446f9")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=07ef7494c76fa4850883e2b006601f940f8a34d404d0cfa977f52a65bbf5f24f");
    // AWS SigV4 test suite, get-utf8
    QTest::addRow("get-utf8")
        << false << QByteArray("GET") << QStringLiteral("/\u1234") << "" << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/%E1%88%B4\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "2a0a97d02205e45ce2e994789806b19270cfbbb0921b278ccf58f5249ac42102")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=8318018e0b0f223aa2bbf98705b62bb787dc9c0e678f255a891fd03141be5d85");
    // AWS SigV4 test suite, get-space
    QTest::addRow("get-space")
        << false << QByteArray("GET") << "/example space/"
        << "" << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/example%20space/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "63ee75631ed7234ae61b5f736dfc7754cdccfedbff4b5128a915706ee9390d86")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=652487583200325589f1fba4c7e578f72c47cb61beeca81406b39ddec1366741");
    // AWS SigV4 test suite, get-slashes (normalize-path)
    QTest::addRow("get-slashes")
        << false << QByteArray("GET") << "//example//"
        << "" << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/example/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "cb96b4ac96d501f7c5c15bc6d67b3035061cfced4af6585ad927f7e6c985c015")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=9a624bd73a37c9a373b5312afbebe7a714a789de108f0bdfe846570885f57e84");
    // AWS SigV4 test suite, get-relative-relative (normalize-path)
    QTest::addRow("get-relative-relative")
        << false << QByteArray("GET") << "/example1/example2/../.."
        << "" << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
    // AWS SigV4 test suite, get-slash-pointless-dot (normalize-path)
    QTest::addRow("get-slash-pointless-dot")
        << false << QByteArray("GET") << "/./example"
        << "" << vanillaHeaders << QByteArray()
        << QByteArray("GET\n/example\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "214d50c111a8edc4819da6a636336472c916b5240f51e9a51b5c3305180cf702")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=ef75d96142cf21edca26f06005da7988e4f8dc83a165a80865db7089db637ec5");
    // AWS SigV4 test suite, get-header-key-duplicate
    QTest::addRow("get-header-key-duplicate")
        << false << QByteArray("GET") << "/"
        << ""
        << QList<QByteArray>{"Host:example.amazonaws.com", "My-Header1:value2", "My-Header1:value2",
                             "My-Header1:value1", "X-Amz-Date:20150830T123600Z"}
        << QByteArray()
        << QByteArray("GET\n/\n\nhost:example.amazonaws.com\nmy-header1:value2,value2,value1\n"
                      "x-amz-date:20150830T123600Z\n\nhost;my-header1;x-amz-date\n"
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "dc7f04a3abfde8d472b0ab1a418b741b7c67174dad1551b4117b15527fbe966c")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;my-header1;x-amz-date, "
                      "Signature=c9d5ea9f3f72853aea855b47ea873832890dbdd183b4468f858259531a5138ea");
    // AWS SigV4 test suite, get-header-value-order
    QTest::addRow("get-header-value-order")
        << false << QByteArray("GET") << "/"
        << "" << QList<QByteArray>{"Host:example.amazonaws.com", "My-Header1:value4", "My-Header1:value1",
                                   "My-Header1:value3",          "My-Header1:value2", "X-Amz-Date:20150830T123600Z"}
        << QByteArray()
        << QByteArray("GET\n/\n\nhost:example.amazonaws.com\nmy-header1:value4,value1,value3,value2\n"
                      "x-amz-date:20150830T123600Z\n\nhost;my-header1;x-amz-date\n"
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "31ce73cd3f3d9f66977ad3dd957dc47af14df92fcd8509f59b349e9137c58b86")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;my-header1;x-amz-date, "
                      "Signature=08c7e5a9acfcfeb3ab6b2185e75ce8b1deb5e634ec47601a50643f830c755c01");
    // AWS SigV4 test suite, get-header-value-trim
    QTest::addRow("get-header-value-trim")
        << false << QByteArray("GET") << "/"
        << ""
        << QList<QByteArray>{"Host:example.amazonaws.com", "My-Header1: value1", "My-Header2: \"a   b   c\"",
                             "X-Amz-Date:20150830T123600Z"}
        << QByteArray()
        << QByteArray("GET\n/\n\nhost:example.amazonaws.com\nmy-header1:value1\nmy-header2:\"a b c\"\n"
                      "x-amz-date:20150830T123600Z\n\nhost;my-header1;my-header2;x-amz-date\n"
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "a726db9b0df21c14f559d0a978e563112acb1b9e05476f0a6a1c7d68f28605c7")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;my-header1;my-header2;x-amz-date, "
                      "Signature=acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736");
    // AWS SigV4 test suite, post-vanilla
    QTest::addRow("post-vanilla")
        << false << QByteArray("POST") << "/"
        << "" << vanillaHeaders << QByteArray()
        << QByteArray("POST\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "553f88c9e4d10fc9e109e2aeb65f030801b70c2f6468faca261d401ae622fc87")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b");
    // AWS SigV4 test suite, post-vanilla-query
    QTest::addRow("post-vanilla-query")
        << false << QByteArray("POST") << "/"
        << "Param1=value1" << vanillaHeaders << QByteArray()
        << QByteArray("POST\n/\nParam1=value1\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                      "host;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "9d659678c1756bb3113e2ce898845a0a79dbbc57b740555917687f1b3340fbbd")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date, "
                      "Signature=28038455d6de14eafc1f9222cf5aa6f1a96197d7deb8263271d420d138af7f11");
    // AWS SigV4 test suite, post-header-value-case
    QTest::addRow("post-header-value-case")
        << false << QByteArray("POST") << "/"
        << "" << QList<QByteArray>{"Host:example.amazonaws.com", "My-Header1:VALUE1", "X-Amz-Date:20150830T123600Z"}
        << QByteArray()
        << QByteArray("POST\n/\n\nhost:example.amazonaws.com\nmy-header1:VALUE1\nx-amz-date:20150830T123600Z\n\n"
                      "host;my-header1;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "d51ced243e649e3de6ef63afbbdcbca03131a21a7103a1583706a64618606a93")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;my-header1;x-amz-date, "
                      "Signature=cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d");
    // AWS SigV4 test suite, post-sts-token/post-sts-header-before
    QTest::addRow("post-sts-header-before")
        << false << QByteArray("POST") << "/"
        << ""
        << QList<QByteArray>{"Host:example.amazonaws.com", "X-Amz-Date:20150830T123600Z",
                             "X-Amz-Security-Token:AQoDYXdzEPT//////////"
                             "wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWHGBuFqwAe"
                             "MicRXmxfpSPfIeoIYRqTflfKD8YUuwthAx7mSEI/qkPpKPi/"
                             "kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKsburEDy0KPkyQ"
                             "DYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q6fE8YQcHNVXAkiY9q6d+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZbqBAz+"
                             "scqKmlzm8F"
                             "DrypNC9Yjc8fPOLn9FX9KSYvKTr4rvx3iSIlTJabIQwj2ICCR/oLxBA=="}
        << QByteArray()
        << QByteArray("POST\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n"
                      "x-amz-security-token:AQoDYXdzEPT//////////wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWH"
                      "GBuFqwAeMicRXmxfpSPfIeoIYRqTflfKD8YUuwthAx7mSEI/qkPpKPi/kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKs"
                      "burEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q6fE8YQcHNVXAkiY9q6d+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZb"
                      "qBAz+scqKmlzm8FDrypNC9Yjc8fPOLn9FX9KSYvKTr4rvx3iSIlTJabIQwj2ICCR/oLxBA==\n\n"
                      "host;x-amz-date;x-amz-security-token\n"
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "c237e1b440d4c63c32ca95b5b99481081cb7b13c7e40434868e71567c1a882f6")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=host;x-amz-date;x-amz-security-token, "
                      "Signature=85d96828115b5dc0cfc3bd16ad9e210dd772bbebba041836c64533a82be05ead");
    // AWS SigV4 test suite, post-x-www-form-urlencoded (body "Param1=value1")
    QTest::addRow("post-x-www-form-urlencoded")
        << false << QByteArray("POST") << "/"
        << ""
        << QList<QByteArray>{"Content-Type:application/x-www-form-urlencoded", "Host:example.amazonaws.com",
                             "X-Amz-Date:20150830T123600Z"}
        << QByteArray("Param1=value1")
        << QByteArray("POST\n/\n\ncontent-type:application/x-www-form-urlencoded\nhost:example.amazonaws.com\n"
                      "x-amz-date:20150830T123600Z\n\ncontent-type;host;x-amz-date\n"
                      "9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "42a5e5bb34198acb3e84da4f085bb7927f2bc277ca766e6d19c73c2154021281")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=content-type;host;x-amz-date, "
                      "Signature=ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a");
    // AWS SigV4 test suite, post-x-www-form-urlencoded-parameters (body "Param1=value1")
    QTest::addRow("post-x-www-form-urlencoded-parameters")
        << false << QByteArray("POST") << "/"
        << ""
        << QList<QByteArray>{"Content-Type:application/x-www-form-urlencoded; charset=utf8",
                             "Host:example.amazonaws.com", "X-Amz-Date:20150830T123600Z"}
        << QByteArray("Param1=value1")
        << QByteArray("POST\n/\n\ncontent-type:application/x-www-form-urlencoded; charset=utf8\n"
                      "host:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\ncontent-type;host;x-amz-date\n"
                      "9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e")
        << QByteArray("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                      "2e1cf7ed91881a30569e46552437e4156c823447bf1781b921b5d486c568dd1c")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                      "SignedHeaders=content-type;host;x-amz-date, "
                      "Signature=1a72ec8f64bd914b0e42e42607c7fbce7fb2c7465f63e3092b3b0d39fa77a6fe");

    // Amazon S3 API reference, sig-v4-header-based-auth, "Example: GET Object" (Range header)
    QTest::addRow("s3-get-object")
        << true << QByteArray("GET") << "/test.txt"
        << ""
        << QList<QByteArray>{"Host:examplebucket.s3.amazonaws.com", "Range:bytes=0-9",
                             "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                             "x-amz-date:20130524T000000Z"}
        << QByteArray()
        << QByteArray("GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
                      "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
                      "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
                      "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
                      "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,"
                      "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    // Amazon S3 API reference, sig-v4-header-based-auth, "Example: PUT Object" (body "Welcome to Amazon S3.")
    QTest::addRow("s3-put-object")
        << true << QByteArray("PUT") << "/test$file.text"
        << ""
        << QList<QByteArray>{"Date:Fri, 24 May 2013 00:00:00 GMT", "Host:examplebucket.s3.amazonaws.com",
                             "x-amz-date:20130524T000000Z", "x-amz-storage-class:REDUCED_REDUNDANCY",
                             "x-amz-content-sha256:44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072"}
        << QByteArray("Welcome to Amazon S3.")
        << QByteArray("PUT\n/test%24file.text\n\ndate:Fri, 24 May 2013 00:00:00 GMT\n"
                      "host:examplebucket.s3.amazonaws.com\n"
                      "x-amz-content-sha256:44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072\n"
                      "x-amz-date:20130524T000000Z\nx-amz-storage-class:REDUCED_REDUNDANCY\n\n"
                      "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class\n"
                      "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072")
        << QByteArray("AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
                      "9e0e90d9c76de8fa5b200d8c849cd5b8dc7a3be3951ddb7f6a76b4158342019d")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
                      "SignedHeaders=date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class,"
                      "Signature=98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");
    // Amazon S3 API reference, sig-v4-header-based-auth, "Example: GET Bucket Lifecycle"
    QTest::addRow("s3-get-bucket-lifecycle")
        << true << QByteArray("GET") << "/"
        << "lifecycle"
        << QList<QByteArray>{"Host:examplebucket.s3.amazonaws.com", "x-amz-date:20130524T000000Z",
                             "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}
        << QByteArray()
        << QByteArray("GET\n/\nlifecycle=\nhost:examplebucket.s3.amazonaws.com\n"
                      "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
                      "x-amz-date:20130524T000000Z\n\nhost;x-amz-content-sha256;x-amz-date\n"
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
                      "9766c798316ff2757b517bc739a67f6213b4ab36dd5da2f94eaebf79c77395ca")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
                      "SignedHeaders=host;x-amz-content-sha256;x-amz-date,"
                      "Signature=fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543");
    // Amazon S3 API reference, sig-v4-header-based-auth, "Example: Get Bucket (List Objects)"
    QTest::addRow("s3-list-objects")
        << true << QByteArray("GET") << "/"
        << "prefix=J&max-keys=2"
        << QList<QByteArray>{"Host:examplebucket.s3.amazonaws.com", "x-amz-date:20130524T000000Z",
                             "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}
        << QByteArray()
        << QByteArray("GET\n/\nmax-keys=2&prefix=J\nhost:examplebucket.s3.amazonaws.com\n"
                      "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
                      "x-amz-date:20130524T000000Z\n\nhost;x-amz-content-sha256;x-amz-date\n"
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << QByteArray("AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
                      "df57d21db20da04d7fa30298dd4488ba3a2b47ca3a489c74750e0f1e7df1b9b7")
        << QByteArray("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
                      "SignedHeaders=host;x-amz-content-sha256;x-amz-date,"
                      "Signature=34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7");
}

void tst_SigV4::publishedVectors() {
    QFETCH(bool, s3);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, canonicalRequest);
    QFETCH(QByteArray, stringToSign);
    QFETCH(QByteArray, authorization);

    const Account& account = s3 ? s3Examples : testSuite;
    SigV4Request request;
    request.method = method;
    request.path = path;
    request.query = parseQuery(query);
    request.headers = parseHeaders(headers);
    request.payloadHash = SigV4::sha256Hex(body);
    request.timestamp = parseAmzDate(account.timestamp);
    request.region = account.region;
    request.service = account.service;
    request.normalizePath = account.normalizePath;
    const SigV4Credentials credentials{account.accessKeyId,
                                       Botan::secure_vector<uint8_t>(account.secret.begin(), account.secret.end())};

    QCOMPARE(SigV4::canonicalRequest(request), canonicalRequest);
    QCOMPARE(SigV4::stringToSign(request), stringToSign);
    auto header = SigV4::authorization(request, credentials);
    QVERIFY2(header.ok(), qPrintable(header.ok() ? QString() : header.error()));
    QCOMPARE(withoutBlankAfterComma(header.value()), withoutBlankAfterComma(authorization));
}

void tst_SigV4::uriEncode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepSlash");
    QTest::addColumn<QByteArray>("encoded");

    // Unreserved characters of RFC 3986 stay; everything else is %XX with upper-case hex (AWS "UriEncode").
    QTest::addRow("unreserved") << "AZaz09-._~" << false << QByteArray("AZaz09-._~");
    QTest::addRow("slash kept in paths") << "a/b/" << true << QByteArray("a/b/");
    QTest::addRow("slash encoded in query") << "a/b" << false << QByteArray("a%2Fb");
    QTest::addRow("space is percent-20, never plus") << "a b" << false << QByteArray("a%20b");
    QTest::addRow("sub-delimiters") << "+$&=,;*!'()" << true << QByteArray("%2B%24%26%3D%2C%3B%2A%21%27%28%29");
    QTest::addRow("gen-delimiters and percent") << ":?#[]@%" << true << QByteArray("%3A%3F%23%5B%5D%40%25");
    QTest::addRow("utf-8 bytes") << QStringLiteral("\u00fc\u20ac") << true << QByteArray("%C3%BC%E2%82%AC");
}

void tst_SigV4::uriEncode() {
    QFETCH(QString, text);
    QFETCH(bool, keepSlash);
    QFETCH(QByteArray, encoded);
    QCOMPARE(SigV4::uriEncode(text, keepSlash), encoded);
}

// S3 object keys may hold "." and ".." segments and repeated "/": they are part of the name, so S3 signs them as
// they are, encoded once.
void tst_SigV4::s3PathIsSignedAsItIs() {
    SigV4Request request;
    request.path = QStringLiteral("/bucket//a/./b/../c%");
    QCOMPARE(SigV4::canonicalUri(request), QByteArray("/bucket//a/./b/../c%25"));
    request.normalizePath = true;
    QCOMPARE(SigV4::canonicalUri(request), QByteArray("/bucket/a/c%25"));
}

QTEST_GUILESS_MAIN(tst_SigV4)
#include "tst_sigv4.moc"
