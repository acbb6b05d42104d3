/*
 * Checks both directions of the app's JSON text: BrowserRequests::read turns bytes into a request
 * or a refusal, and BrowserAnswer builds the bytes sent back. Requests run from tables: accepts
 * and refuses take a row's text through read and compare the result with the row. Answers are
 * parsed again and compared as exact text or by field. The id links the two halves: a refusal
 * keeps it when it could be read, so that an error answer can carry it, and otherwise the answer
 * has null.
 */
#include "webfill/BrowserRequest.h"
#include "webfill/BrowserSession.h"

#include <QtTest>
#include <nlohmann/json.hpp>

namespace {

// Planted in many of the refused requests, often in place of a URL or password. refuses checks
// that the refusal does not repeat it, as that would copy private text into a message. The rows
// write the word out, so a change here has to be made there too.
const QByteArray kMarker = "SECRETMARK";

BrowserRequestRead read(const QByteArray& text) {
    return BrowserRequests::read({reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size())});
}

// Key order survives in ordered_json, so the text comparisons below also pin the order of the
// fields. An answer that is not valid JSON makes parse throw.
nlohmann::ordered_json parsed(const Botan::secure_vector<uint8_t>& answer) {
    return nlohmann::ordered_json::parse(answer.begin(), answer.end());
}

QByteArray repeated(const char* text, int times) {
    return QByteArray(text).repeated(times);
}

} // namespace

class TestBrowserRequest : public QObject {
    Q_OBJECT

private slots:
    void accepts_data();
    void accepts();
    void refuses_data();
    void refuses();
    void answers();
    void answersFitInOneBox();
};

// last holds the action's final text field: the item for fill, the password for save. For the
// other actions it is empty and accepts does not look at it.
void TestBrowserRequest::accepts_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("last");
    const QByteArray page = R"("url":"https://a.example/login","topUrl":"https://a.example/")";
    QTest::addRow("status") << QByteArray(R"({"id":0,"action":"status"})") << int(BrowserAction::status) << QString()
                            << QString();
    // The id is 2^53 - 1, the largest accepted; refuses_data has the next number up. The action
    // comes first here, so the order of the fields must not matter.
    QTest::addRow("unlock") << QByteArray(R"({"action":"unlock","id":9007199254740991})") << int(BrowserAction::unlock)
                            << QString() << QString();
    QTest::addRow("logins") << R"({"id":1,"action":"logins",)" + page + "}" << int(BrowserAction::logins)
                            << QStringLiteral("https://a.example/login") << QString();
    QTest::addRow("fill") << R"({"id":2,"action":"fill",)" + page + R"(,"item":"k1"})" << int(BrowserAction::fill)
                          << QStringLiteral("https://a.example/login") << QStringLiteral("k1");
    QTest::addRow("save") << R"({"id":3,"action":"save",)" + page +
                                 R"(,"title":"A","username":"ana","password":"pw ✓ \u00e9"})"
                          << int(BrowserAction::save) << QStringLiteral("https://a.example/login")
                          << QStringLiteral("pw ✓ é");
    // The bounds count characters, not bytes: 2,048 two-byte characters are a URL of 4,096 bytes.
    QTest::addRow("url of 2048 characters")
        << R"({"id":4,"action":"logins","url":")" + repeated("é", 2048) + R"(","topUrl":"t"})"
        << int(BrowserAction::logins) << QString::fromUtf8(repeated("é", 2048)) << QString();
    // Title and username may be empty but not left out; refuses_data has a save without a
    // username. The password is 4,096 characters of three bytes each, 12,288 bytes.
    QTest::addRow("password of 4096 characters")
        << R"({"id":5,"action":"save","url":"u","topUrl":"t","title":"","username":"","password":")" +
               repeated("✓", 4096) + "\"}"
        << int(BrowserAction::save) << QStringLiteral("u") << QString::fromUtf8(repeated("✓", 4096));
}

void TestBrowserRequest::accepts() {
    QFETCH(QByteArray, text);
    QFETCH(int, action);
    QFETCH(QString, url);
    QFETCH(QString, last);
    const BrowserRequestRead got = read(text);
    QVERIFY2(got.request.has_value(), qPrintable(got.refusal));
    QCOMPARE(int(got.request->action), action);
    QCOMPARE(got.request->url, url);
    QCOMPARE(got.id, got.request->id);
    if (got.request->action == BrowserAction::fill) {
        QCOMPARE(got.request->item, last);
        QCOMPARE(got.request->topUrl, QStringLiteral("https://a.example/"));
    }
    if (got.request->action == BrowserAction::save) {
        const auto& password = got.request->password;
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(password.data()), qsizetype(password.size())), last);
    }
}

void TestBrowserRequest::refuses_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("idKnown");
    // Pastes url in without escaping, so a row can also close the string and add fields of its
    // own.
    auto logins = [](const QByteArray& url) {
        return R"({"id":7,"action":"logins","url":")" + url + R"(","topUrl":"https://a.example/"})";
    };
    // value is raw JSON and brings its own quotes, which lets a row pass a number or a list. The
    // fields not named keep valid values, so just the one under test can cause the refusal.
    auto save = [](const QByteArray& field, const QByteArray& value) {
        QByteArray fields[] = {"\"title\":\"t\"", "\"username\":\"u\"", "\"password\":\"SECRETMARK\""};
        for (auto& f : fields) {
            if (f.startsWith("\"" + field + "\"")) {
                f = "\"" + field + "\":" + value;
            }
        }
        return R"({"id":7,"action":"save","url":"u","topUrl":"t",)" + fields[0] + "," + fields[1] + "," + fields[2] +
               "}";
    };
    QTest::addRow("not JSON") << "SECRETMARK" + kMarker << false;
    QTest::addRow("a list") << QByteArray(R"([7,"SECRETMARK"])") << false;
    QTest::addRow("no id") << QByteArray(R"({"action":"status","x":"SECRETMARK"})") << false;
    QTest::addRow("negative id") << QByteArray(R"({"id":-1,"action":"status"})") << false;
    QTest::addRow("float id") << QByteArray(R"({"id":1.5,"action":"status"})") << false;
    QTest::addRow("id past 2^53") << QByteArray(R"({"id":9007199254740992,"action":"status"})") << false;
    QTest::addRow("id as text") << QByteArray(R"({"id":"7","action":"status"})") << false;
    QTest::addRow("no action") << QByteArray(R"({"id":7,"url":"SECRETMARK"})") << true;
    QTest::addRow("action not a text") << QByteArray(R"({"id":7,"action":3})") << true;
    QTest::addRow("unknown action") << QByteArray(R"({"id":7,"action":"SECRETMARK"})") << true;
    QTest::addRow("action in another case") << QByteArray(R"({"id":7,"action":"Status"})") << true;
    QTest::addRow("status with a text") << QByteArray(R"({"id":7,"action":"status","url":"SECRETMARK"})") << true;
    QTest::addRow("logins without topUrl") << QByteArray(R"({"id":7,"action":"logins","url":"SECRETMARK"})") << true;
    // The extra x brings the request to five fields, as many as a whole fill has, so counting
    // fields would not catch it.
    QTest::addRow("fill without item") << QByteArray(
                                              R"({"id":7,"action":"fill","url":"SECRETMARK","topUrl":"t","x":"y"})")
                                       << true;
    QTest::addRow("url of 2049 characters") << logins("SECRETMARK" + QByteArray(2039, 'a')) << true;
    // Also 2,049 characters, but just 4,088 bytes, fewer than the 4,096 that accepts_data lets
    // through. A bound on bytes could not refuse this one and accept that one.
    QTest::addRow("url of 2049 two-byte characters") << logins("SECRETMARK" + repeated("é", 2039)) << true;
    // Becomes "url":"x","url":5,"y":"" in the request: a second url that is a number follows a
    // valid one.
    QTest::addRow("url not a text") << logins("x\",\"url\":5,\"y\":\"") << true;
    QTest::addRow("url null") << QByteArray(R"({"id":7,"action":"logins","url":null,"topUrl":"SECRETMARK"})") << true;
    QTest::addRow("title of 4097 characters") << save("title", "\"SECRETMARK" + QByteArray(4087, 't') + "\"") << true;
    QTest::addRow("password of 4097 characters")
        << save("password", "\"SECRETMARK" + repeated("✓", 4087) + "\"") << true;
    QTest::addRow("password a number") << save("password", "12345") << true;
    // Nesting is refused before the object is read, id and all.
    QTest::addRow("password a list") << save("password", R"(["SECRETMARK"])") << false;
    // The byte fe occurs nowhere in UTF-8, so the text as a whole fails to parse and the id in
    // front of it is lost too.
    QTest::addRow("password invalid UTF-8") << save("password", "\"SECRETMARK\xfe\"") << false;
    QTest::addRow("password lone surrogate") << save("password", R"("SECRETMARK\udc00")") << false;
    QTest::addRow("username missing")
        << QByteArray(R"({"id":7,"action":"save","url":"u","topUrl":"t","title":"t","password":"SECRETMARK"})") << true;
}

void TestBrowserRequest::refuses() {
    QFETCH(QByteArray, text);
    QFETCH(bool, idKnown);
    const BrowserRequestRead got = read(text);
    QVERIFY(!got.request.has_value());
    QCOMPARE(got.id.has_value(), idKnown);
    if (idKnown) {
        QCOMPARE(*got.id, qint64(7));
    }
    QVERIFY(!got.refusal.isEmpty());
    QVERIFY2(!got.refusal.contains(QString::fromLatin1(kMarker)), qPrintable(got.refusal));
    QVERIFY2(got.refusal.size() < 80, qPrintable(got.refusal));
}

void TestBrowserRequest::answers() {
    QCOMPARE(parsed(BrowserAnswer::status(4, false)).dump(), std::string(R"({"id":4,"locked":false})"));
    QCOMPARE(parsed(BrowserAnswer::loginsLocked(4)).dump(), std::string(R"({"id":4,"locked":true})"));
    QCOMPARE(parsed(BrowserAnswer::shown(4)).dump(), std::string(R"({"id":4,"shown":true})"));
    QCOMPARE(parsed(BrowserAnswer::error(4, BrowserAnswer::Error::noMatch)).dump(),
             std::string(R"({"id":4,"error":"no match"})"));
    QCOMPARE(parsed(BrowserAnswer::error(std::nullopt, BrowserAnswer::Error::badRequest)).dump(),
             std::string(R"({"id":null,"error":"bad request"})"));
    QCOMPARE(parsed(BrowserAnswer::error(4, BrowserAnswer::Error::locked)).dump(),
             std::string(R"({"id":4,"error":"locked"})"));
    QCOMPARE(parsed(BrowserAnswer::saved(4, true, QStringLiteral("k"))).dump(),
             std::string(R"({"id":4,"saved":"added","item":"k"})"));
    QCOMPARE(parsed(BrowserAnswer::saved(4, false, QStringLiteral("k"))).dump(),
             std::string(R"({"id":4,"saved":"updated","item":"k"})"));

    const std::string password = "p\"w\\ ✓\n";
    const auto* bytes = reinterpret_cast<const uint8_t*>(password.data());
    const auto fill = parsed(BrowserAnswer::fill(4, QStringLiteral("ana"), {bytes, password.size()}, std::nullopt));
    QCOMPARE(fill["password"].get<std::string>(), password);
    QVERIFY(!fill.contains("otp"));
    const auto withCode =
        parsed(BrowserAnswer::fill(4, QStringLiteral("ana"), {bytes, password.size()}, QStringLiteral("012345")));
    QCOMPARE(withCode["otp"].get<std::string>(), std::string("012345"));

    std::vector<BrowserAnswer::LoginOffer> offers;
    // Ten more offers than an answer lists: the first 50 are kept in order, so the last is k49.
    // Only offer 0 has a code, which appears as true and not as the code itself.
    for (int i = 0; i < 60; ++i) {
        offers.push_back({QStringLiteral("k%1").arg(i), QStringLiteral("T%1").arg(i), QStringLiteral("u"), i == 0});
    }
    const auto logins = parsed(BrowserAnswer::logins(4, offers));
    QCOMPARE(logins["locked"].get<bool>(), false);
    QCOMPARE(logins["logins"].size(), size_t(50));
    QCOMPARE(logins["logins"][0].dump(), std::string(R"({"item":"k0","title":"T0","username":"u","otp":true})"));
    QCOMPARE(logins["logins"][49]["item"].get<std::string>(), std::string("k49"));
}

// The vault's texts have no bound of their own: an answer of long titles or a long password still goes in one box.
void TestBrowserRequest::answersFitInOneBox() {
    // Each title of 5,000 four-byte characters (two UTF-16 units each) is cut at 4,096 characters, whole.
    const QString longTitle = QString::fromUtf8(repeated("𝄞", 5000));
    std::vector<BrowserAnswer::LoginOffer> offers;
    // Fifty offers are within the list's own limit, so it is the size that shortens this one: 50
    // titles of 4,096 characters at four bytes each are 819,200 bytes.
    for (int i = 0; i < 50; ++i) {
        offers.push_back({QStringLiteral("k%1").arg(i), longTitle, QStringLiteral("u"), false});
    }
    const auto answer = BrowserAnswer::logins(4, offers);
    QVERIFY(answer.size() <= BrowserSession::maxPlaintext);
    const auto listed = parsed(answer)["logins"];
    QVERIFY(listed.size() >= 2 && listed.size() < 50);
    const QString title = QString::fromStdString(listed[0]["title"].get<std::string>());
    QCOMPARE(title, longTitle.left(2 * 4096));
    // With n entries the last has to be k(n-1), so offers are dropped from the end and none is
    // skipped on the way.
    QCOMPARE(listed.back()["item"].get<std::string>(), "k" + std::to_string(listed.size() - 1));

    // The password alone fills the box, so the JSON around it goes over. A title can be cut, but a
    // cut password would be a wrong one, so the whole answer becomes an error.
    const std::string huge(BrowserSession::maxPlaintext, 'p');
    const auto* bytes = reinterpret_cast<const uint8_t*>(huge.data());
    QCOMPARE(parsed(BrowserAnswer::fill(4, QStringLiteral("ana"), {bytes, huge.size()}, std::nullopt)).dump(),
             std::string(R"({"id":4,"error":"too large"})"));
}

QTEST_GUILESS_MAIN(TestBrowserRequest)
#include "tst_browser_request.moc"
