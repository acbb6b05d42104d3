/*
 * Checks one-time code generation against published HOTP, TOTP and Steam answers, then checks the
 * countdown arithmetic. Qt Test fills a table from the slot ending in `_data`, then runs the slot
 * of the same name without that suffix once per row, and QFETCH picks values by column name. The
 * tests reach OtpCode through URIs parsed by `parsed()`, so they also depend on OtpUri reading the
 * secret, digits, period and counter correctly. Rows share only the constant seeds, so their order
 * does not matter.
 */
#include "otp/OtpCode.h"
#include "otp/OtpUri.h"

#include <QtTest>

namespace {

// The failure's message, for the test log; empty on success (QVERIFY2 reads its message either way).
template <typename T> QString why(const Result<T>& result) {
    return result.ok() ? QString() : result.error();
}

// The RFC seeds in base32: "12345678901234567890" repeated to 20, 32 and 64 bytes.
const QString kSeed20 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// Three full repeats give 48 characters for 30 bytes; the last two bytes, "12", become "GEZA" plus
// four '=' to fill a group of eight.
const QString kSeed32 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
// Six repeats make 60 bytes, and the remaining "1234" becomes seven characters and one '='.
const QString kSeed64 =
    QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                   "GEZDGNBVGY3TQOJQGEZDGNA=");

// QVERIFY only returns from the function it stands in, which a helper with a return value cannot
// use. A fixture that does not parse therefore aborts the whole program through qFatal instead of
// failing one row.
OtpUri parsed(const QString& uri) {
    auto otp = OtpUri::parse(uri);
    if (!otp) {
        qFatal("fixture URI refused: %s", qPrintable(otp.error()));
    }
    return std::move(otp).value();
}

} // namespace

class TestOtpCode : public QObject {
    Q_OBJECT

private slots:
    void hotpKnownAnswers_data();
    void hotpKnownAnswers();
    void totpKnownAnswers_data();
    void totpKnownAnswers();
    void steamKnownAnswers_data();
    void steamKnownAnswers();
    void countdown_data();
    void countdown();
};

void TestOtpCode::hotpKnownAnswers_data() {
    QTest::addColumn<quint64>("counter");
    QTest::addColumn<QString>("code");
    // RFC 4226, appendix D: HMAC-SHA-1 over the ASCII secret "12345678901234567890", 6 digits.
    const char* codes[] = {"755224", "287082", "359152", "969429", "338314",
                           "254676", "287922", "162583", "399871", "520489"};
    // The bound is the length of `codes`, since the counter doubles as the index; change both
    // together.
    for (quint64 counter = 0; counter < 10; ++counter) {
        QTest::addRow("count %llu", counter) << counter << QString::fromLatin1(codes[counter]);
    }
}

void TestOtpCode::hotpKnownAnswers() {
    QFETCH(quint64, counter);
    QFETCH(QString, code);
    // Chained arg() calls fill the lowest marker left, so the seed takes %1 and the counter %2.
    const OtpUri otp = parsed(QStringLiteral("otpauth://hotp/rfc4226?secret=%1&counter=%2").arg(kSeed20).arg(counter));
    // The URI names neither algorithm nor digits. Expecting the same code from this explicit call
    // and from the URI ties the parser's defaults to SHA-1 and 6.
    auto direct = OtpCode::hotp(otp.secret, counter, OtpAlgorithm::sha1, 6);
    QVERIFY2(direct.ok(), qPrintable(why(direct)));
    QCOMPARE(direct.value(), code);
    // Through the URI the time does not matter: the counter alone makes the code.
    auto viaUri = OtpCode::at(otp, 1234567890);
    QVERIFY2(viaUri.ok(), qPrintable(why(viaUri)));
    QCOMPARE(viaUri.value(), code);
}

void TestOtpCode::totpKnownAnswers_data() {
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("code");
    // RFC 6238, appendix B: 8 digits, a 30-second step, the seed repeated to the hash's block of 20, 32 or 64 bytes.
    struct Row {
        qint64 time;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    };
    // 59 s is step 59 / 30 = 1, so its SHA1 code 94287082 ends in 287082, the HOTP answer for
    // counter 1. 1111111109 and 1111111111 lie on either side of the step boundary at 1111111110.
    // The code 07081804 needs its leading zero kept, and 20000000000 does not fit in 32 bits.
    const Row rows[] = {
        {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const Row& row : rows) {
        QTest::addRow("SHA1 at %lld", row.time) << "SHA1" << kSeed20 << row.time << QString::fromLatin1(row.sha1);
        QTest::addRow("SHA256 at %lld", row.time) << "SHA256" << kSeed32 << row.time << QString::fromLatin1(row.sha256);
        QTest::addRow("SHA512 at %lld", row.time) << "SHA512" << kSeed64 << row.time << QString::fromLatin1(row.sha512);
    }
}

void TestOtpCode::totpKnownAnswers() {
    QFETCH(QString, algorithm);
    QFETCH(QString, seed);
    QFETCH(qint64, time);
    QFETCH(QString, code);
    // digits=8 has to be spelled out, because the published answers have eight digits and the
    // default is six.
    const OtpUri otp = parsed(
        QStringLiteral("otpauth://totp/RFC:6238?secret=%1&algorithm=%2&digits=8&period=30").arg(seed, algorithm));
    auto made = OtpCode::at(otp, time);
    QVERIFY2(made.ok(), qPrintable(why(made)));
    QCOMPARE(made.value(), code);
}

void TestOtpCode::steamKnownAnswers_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("code");
    // KeePassXC, tests/TestTotp.cpp (testSteamTotp): codes the Steam mobile app showed for a throw-away account
    // whose secret was taken from the app's data.
    const QString secret = QStringLiteral("63BEDWCQZKTQWPESARIERL5DTTQFCJTK");
    const QString byEncoder = QStringLiteral("otpauth://totp/Steam:gamer?secret=%1&encoder=steam&digits=5").arg(secret);
    // Without an encoder parameter or a label prefix, the issuer parameter alone has to switch
    // Steam codes on.
    const QString byIssuer = QStringLiteral("otpauth://totp/gamer?secret=%1&issuer=Steam").arg(secret);
    // The qint64 casts are needed: Qt Test checks a streamed value's type against its column, and
    // a plain literal would be an int.
    QTest::addRow("encoder, first") << byEncoder << qint64(1511200518) << "FR8RV";
    QTest::addRow("encoder, second") << byEncoder << qint64(1511200714) << "9P3VP";
    QTest::addRow("issuer, first") << byIssuer << qint64(1511200518) << "FR8RV";
    QTest::addRow("issuer, second") << byIssuer << qint64(1511200714) << "9P3VP";
}

void TestOtpCode::steamKnownAnswers() {
    QFETCH(QString, uri);
    QFETCH(qint64, time);
    QFETCH(QString, code);
    const OtpUri otp = parsed(uri);
    // Checked first, so that a URI not recognised as Steam shows up apart from a wrong code.
    QVERIFY(otp.steam);
    auto made = OtpCode::at(otp, time);
    QVERIFY2(made.ok(), qPrintable(why(made)));
    QCOMPARE(made.value(), code);
}

void TestOtpCode::countdown_data() {
    QTest::addColumn<qint64>("period");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<quint64>("step");
    // The countdown is period - time % period, so it runs from the full period down to 1 and does
    // not reach 0: 60 % 30 = 0 leaves 30, and 89 % 30 = 29 leaves 1.
    QTest::addRow("start of a step") << qint64(30) << qint64(60) << 30 << quint64(2);
    QTest::addRow("last second of a step") << qint64(30) << qint64(89) << 1 << quint64(2);
    // 20 / 7 = 2 and 20 % 7 = 6, which leaves 1; a step length fixed at 30 would fail here.
    QTest::addRow("odd period") << qint64(7) << qint64(20) << 1 << quint64(2);
    QTest::addRow("the epoch") << qint64(30) << qint64(0) << 30 << quint64(0);
}

void TestOtpCode::countdown() {
    QFETCH(qint64, period);
    QFETCH(qint64, time);
    QFETCH(int, secondsLeft);
    QFETCH(quint64, step);
    OtpUri otp = parsed(QStringLiteral("otpauth://totp/x?secret=%1&period=%2").arg(kSeed20).arg(period));
    QCOMPARE(OtpCode::secondsLeft(otp, time), secondsLeft);
    QCOMPARE(OtpCode::timeStep(time, period), step);
    // The code changes exactly when the countdown runs out.
    auto now = OtpCode::at(otp, time);
    auto lastOfStep = OtpCode::at(otp, time + secondsLeft - 1);
    // From time 60 with 30 seconds left, the last second of the step is 89 and the next step
    // starts at 90.
    auto next = OtpCode::at(otp, time + secondsLeft);
    QVERIFY(now.ok() && lastOfStep.ok() && next.ok());
    QCOMPARE(lastOfStep.value(), now.value());
    // Neighbouring steps could share a six-digit code by chance, so this relies on the fixed seed
    // and times. Steps 2 and 3 give 359152 and 969429, steps 0 and 1 give 755224 and 287082. Check
    // the neighbours when adding a row.
    QVERIFY(next.value() != now.value());
}

QTEST_GUILESS_MAIN(TestOtpCode)
#include "tst_otp_code.moc"
