/*
 * Checks base32 decoding and the reading, refusing, rewriting and building of otpauth URIs. Tables
 * in the `_data` slots feed the slots of the same name, one run per row. Accepted input is
 * compared value by value, while refused input must fail with a message containing a given
 * fragment, which shows that it failed for the intended reason. The URI tests build on base32,
 * since a secret is compared after decoding; if both groups fail, start with the base32 rows.
 */
#include "otp/Base32.h"
#include "otp/OtpUri.h"

#include <QtTest>

// Lets addColumn and QFETCH carry these enums. The macro has to stand outside any namespace and
// before the first use of the type in a table.
Q_DECLARE_METATYPE(OtpUri::Kind)
Q_DECLARE_METATYPE(OtpAlgorithm)

namespace {

// The failure's message, for the test log; empty on success (QVERIFY2 reads its message either way).
template <typename T> QString why(const Result<T>& result) {
    return result.ok() ? QString() : result.error();
}

// Copies by explicit length, so a zero byte would not cut the result short, and gives QCOMPARE a
// type it can print when a comparison fails.
QByteArray bytes(const Botan::secure_vector<uint8_t>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

} // namespace

class TestOtpUri : public QObject {
    Q_OBJECT

private slots:
    void base32Decodes_data();
    void base32Decodes();
    void base32Refuses_data();
    void base32Refuses();
    void parses_data();
    void parses();
    void refuses_data();
    void refuses();
    void counterRewritten_data();
    void counterRewritten();
    void bareSecretBecomesUri();
};

void TestOtpUri::base32Decodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    // RFC 4648, section 10.
    QTest::addRow("one byte") << "MY======" << QByteArray("f");
    QTest::addRow("five bytes") << "MZXW6YTB" << QByteArray("fooba");
    // Ten characters carry 50 bits: six bytes and two bits left over, which are dropped. The
    // missing '=' characters must not matter.
    QTest::addRow("six bytes, unpadded") << "MZXW6YTBOI" << QByteArray("foobar");
    // As people copy secrets from a web page: in groups, in lower case.
    QTest::addRow("groups and lower case") << "mzxw 6ytb oi" << QByteArray("foobar");
}

void TestOtpUri::base32Decodes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    auto decoded = Base32::decode(text);
    QVERIFY2(decoded.ok(), qPrintable(why(decoded)));
    QCOMPARE(bytes(decoded.value()), expected);
    // Compares bytes and not text, because input such as "mzxw 6ytb oi" need not come back in the
    // same spelling. What is checked is that encode() writes something decode() reads back to the
    // same secret.
    QCOMPARE(Base32::decode(Base32::encode(decoded.value())).value(), decoded.value());
}

void TestOtpUri::base32Refuses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Positions in the message count from 1: the '1' is the fifth character of "MZXW1YTB".
    QTest::addRow("a digit outside the alphabet") << "MZXW1YTB"
                                                  << "character at position 5 is not";
    // Spaces between groups are skipped, but a hyphen is refused like any other character outside
    // the alphabet.
    QTest::addRow("punctuation") << "MZXW-YTB"
                                 << "character at position 5 is not";
    QTest::addRow("text after padding") << "MY==MY"
                                        << "follows the '=' padding";
    // Spaces do not count as content, so a text of nothing else is reported as empty.
    QTest::addRow("nothing") << "  "
                             << "empty";
    // 'A' is a valid base32 letter, so the length, one past the limit, is the only ground for
    // refusal.
    QTest::addRow("longer than any secret") << QString(Base32::kMaxTextLength + 1, QLatin1Char('A')) << "longer than";
}

void TestOtpUri::base32Refuses() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    auto decoded = Base32::decode(text);
    QVERIFY(!decoded.ok());
    // Matching a fragment leaves the rest of the wording free to change; printing the full error
    // shows which refusal came instead.
    QVERIFY2(decoded.error().contains(message), qPrintable(decoded.error()));
}

// There is no column for the secret: parses() expects the same ten bytes for all rows, so a new
// row must use this secret too, in either letter case.
void TestOtpUri::parses_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<OtpUri::Kind>("kind");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QString>("account");
    QTest::addColumn<OtpAlgorithm>("algorithm");
    QTest::addColumn<int>("digits");
    QTest::addColumn<qint64>("period");
    QTest::addColumn<quint64>("counter");
    QTest::addColumn<bool>("steam");
    using K = OtpUri::Kind;
    using A = OtpAlgorithm;
    // Pins the defaults: no issuer, SHA-1, 6 digits, 30 seconds, counter 0.
    QTest::addRow("defaults") << "otpauth://totp/alice@example.com?secret=JBFHX9CSUMMI2IFV" << K::totp << ""
                              << "alice@example.com" << A::sha1 << 6 << qint64(30) << quint64(0) << false;
    // The label is split at the ':' into issuer and account, and both are unescaped: %20 becomes a
    // space and %40 an '@'.
    QTest::addRow("issuer in the label, escaped")
        << "otpauth://totp/ACME%20Co:john.doe%40email.com?secret=JBFHX9CSUMMI2IFV&algorithm=SHA256&digits=8&period=60"
        << K::totp << "ACME Co"
        << "john.doe@email.com" << A::sha256 << 8 << qint64(60) << quint64(0) << false;
    // Also covers letter case, with "TOTP", the secret and "sha512" all spelled differently from
    // the other rows, and '+' standing for a space in a parameter.
    QTest::addRow("issuer parameter wins over the label")
        << "otpauth://TOTP/Old:bob?issuer=New+Name&secret=jbakq3syrdoz7pza&algorithm=sha512" << K::totp << "New Name"
        << "bob" << A::sha512 << 6 << qint64(30) << quint64(0) << false;
    // This is 2^64 - 2, which a signed 64-bit counter could not hold.
    QTest::addRow("hotp with a counter") << "otpauth://hotp/carol?secret=JBFHX9CSUMMI2IFV&counter=18446744073709551614"
                                         << K::hotp << ""
                                         << "carol" << A::sha1 << 6 << qint64(30) << quint64(18446744073709551614ull)
                                         << false;
    // Ten is the largest number of digits accepted; refuses_data() has eleven turned down.
    QTest::addRow("ten digits") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=10" << K::totp << ""
                                << "x" << A::sha1 << 10 << qint64(30) << quint64(0) << false;
    // digits=5 is refused in an ordinary URI, as refuses_data() shows. Here it is skipped and
    // `digits` keeps its default of 6, so readers must look at `steam` before relying on it.
    QTest::addRow("steam encoder; its digits are ignored")
        << "otpauth://totp/Steam:gamer?secret=JBFHX9CSUMMI2IFV&encoder=steam&digits=5" << K::totp << "Steam"
        << "gamer" << A::sha1 << 6 << qint64(30) << quint64(0) << true;
    QTest::addRow("unknown parameters ignored")
        << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&image=https%3A%2F%2Fexample.com%2Fa.png" << K::totp << ""
        << "x" << A::sha1 << 6 << qint64(30) << quint64(0) << false;
}

void TestOtpUri::parses() {
    QFETCH(QString, uri);
    QFETCH(OtpUri::Kind, kind);
    QFETCH(QString, issuer);
    QFETCH(QString, account);
    QFETCH(OtpAlgorithm, algorithm);
    QFETCH(int, digits);
    QFETCH(qint64, period);
    QFETCH(quint64, counter);
    QFETCH(bool, steam);
    QVERIFY(OtpUri::isOtpUri(uri));
    auto otp = OtpUri::parse(uri);
    QVERIFY2(otp.ok(), qPrintable(why(otp)));
    QCOMPARE(otp.value().kind, kind);
    QCOMPARE(otp.value().issuer, issuer);
    QCOMPARE(otp.value().account, account);
    QCOMPARE(otp.value().algorithm, algorithm);
    QCOMPARE(otp.value().digits, digits);
    QCOMPARE(otp.value().period, period);
    QCOMPARE(otp.value().counter, counter);
    QCOMPARE(otp.value().steam, steam);
    // "JBFHX9CSUMMI2IFV" is 16 characters of 5 bits, or 80 bits: the six bytes of "Hello!" and
    // four bytes that are not ASCII.
    QCOMPARE(bytes(otp.value().secret), QByteArray("Hello!\xde\xad\xbe\xef"));
}

void TestOtpUri::refuses_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("message");
    // A valid secret, so that the rows using it are refused for the fault they name and not for
    // their secret.
    const QString s = QStringLiteral("secret=JBFHX9CSUMMI2IFV");
    QTest::addRow("another scheme") << "https://totp/x?" + s << "does not start with otpauth://";
    QTest::addRow("no type") << "otpauth://" + s << "has no type";
    QTest::addRow("unknown type") << "otpauth://motp/x?" + s << "\"motp\" is neither totp nor hotp";
    QTest::addRow("no secret") << "otpauth://totp/x?issuer=A"
                               << "no secret";
    // An empty value is reported just like a missing parameter.
    QTest::addRow("empty secret") << "otpauth://totp/x?secret="
                                  << "no secret";
    // '0' is not in the base32 alphabet, which has only the digits 2 to 7.
    QTest::addRow("secret not base32") << "otpauth://totp/x?secret=JBQTW2PLTVFD7EG4"
                                       << "not base32";
    // A repeat is refused even when both values are equal.
    QTest::addRow("secret twice") << "otpauth://totp/x?" + s + "&" + s << "\"secret\" twice";
    QTest::addRow("unknown algorithm") << "otpauth://totp/x?" + s + "&algorithm=MD5"
                                       << "\"MD5\" is not one of";
    QTest::addRow("eleven digits") << "otpauth://totp/x?" + s + "&digits=11"
                                   << "number of digits \"11\"";
    // Together with the eleven-digit row and the accepted ten and six, this fixes the range at 6
    // to 10.
    QTest::addRow("five digits") << "otpauth://totp/x?" + s + "&digits=5"
                                 << "number of digits \"5\"";
    QTest::addRow("digits not a number") << "otpauth://totp/x?" + s + "&digits=six"
                                         << "number of digits \"six\"";
    QTest::addRow("zero period") << "otpauth://totp/x?" + s + "&period=0"
                                 << "period in seconds \"0\"";
    QTest::addRow("negative period") << "otpauth://totp/x?" + s + "&period=-30"
                                     << "period in seconds \"-30\"";
    // One second more than a day, 24 * 3600 = 86400.
    QTest::addRow("absurd period") << "otpauth://totp/x?" + s + "&period=86401"
                                   << "period in seconds \"86401\"";
    // This is 2^64, one past the largest quint64; it must be refused rather than wrap round to 0.
    QTest::addRow("counter past 64 bits") << "otpauth://hotp/x?" + s + "&counter=18446744073709551616"
                                          << "counter \"18446744073709551616\"";
    // The issuer alone is kMaxLength characters long, so the whole URI is over the limit whatever
    // the rest adds.
    QTest::addRow("too long") << "otpauth://totp/x?" + s + "&issuer=" + QString(OtpUri::kMaxLength, QLatin1Char('a'))
                              << "longer than";
}

void TestOtpUri::refuses() {
    QFETCH(QString, uri);
    QFETCH(QString, message);
    auto otp = OtpUri::parse(uri);
    QVERIFY(!otp.ok());
    QVERIFY2(otp.error().contains(message), qPrintable(otp.error()));
}

void TestOtpUri::counterRewritten_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("expected");
    // Only the value changes: the other parameters keep their text and their order.
    QTest::addRow("replaced in the middle") << "otpauth://hotp/x?counter=7&secret=JBFHX9CSUMMI2IFV&issuer=A"
                                            << "otpauth://hotp/x?counter=8&secret=JBFHX9CSUMMI2IFV&issuer=A";
    QTest::addRow("replaced at the end") << "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=7"
                                         << "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=8";
    // A URI without a counter gets one appended as its last parameter.
    QTest::addRow("added") << "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV"
                           << "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=8";
    // A parameter whose name only ends in "counter" is not the counter.
    QTest::addRow("look-alike kept") << "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&mycounter=3"
                                     << "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&mycounter=3&counter=8";
}

void TestOtpUri::counterRewritten() {
    QFETCH(QString, uri);
    QFETCH(QString, expected);
    // The new counter is fixed at 8, so the expected URI of a new row must carry counter=8.
    const QString rewritten = OtpUri::withCounter(uri, 8);
    QCOMPARE(rewritten, expected);
    // Parsing the result again shows it is still a valid URI and that the parser reads the
    // rewritten counter, also when "mycounter" stands before it.
    QCOMPARE(OtpUri::parse(rewritten).value().counter, quint64(8));
}

void TestOtpUri::bareSecretBecomesUri() {
    // The secret comes in lower case and in groups, as a person would paste it. The name goes into
    // the URI and back out through the parser, so its spaces and colon have to survive the trip.
    auto uri = OtpUri::fromSecret(u"jbsw y3dp ehpk 3pxp", QStringLiteral("My Bank: me"));
    QVERIFY2(uri.ok(), qPrintable(why(uri)));
    auto otp = OtpUri::parse(uri.value());
    QVERIFY2(otp.ok(), qPrintable(why(otp)));
    QCOMPARE(otp.value().kind, OtpUri::Kind::totp);
    // The name splits at the colon, and the space after it belongs to neither part.
    QCOMPARE(otp.value().issuer, QStringLiteral("My Bank"));
    QCOMPARE(otp.value().account, QStringLiteral("me"));
    QCOMPARE(bytes(otp.value().secret), QByteArray("Hello!\xde\xad\xbe\xef"));
    // Spaces are skipped and the letters, 3 and 2 are valid, so the '!' is what makes this text
    // unusable.
    QVERIFY(!OtpUri::fromSecret(u"not base32!", QStringLiteral("x")).ok());
}

QTEST_GUILESS_MAIN(TestOtpUri)
#include "tst_otp_uri.moc"
