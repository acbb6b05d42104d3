/*
 * Checks how an item record picks the texts shown for it, counts the days left before deletion,
 * formats its times, gets created, is written as JSON and is compared with another. File-local
 * builders make items whose field values repeat their own identifiers, so a lookup that lands on
 * the wrong field shows up as a wrong text. Larger checks are data-driven: a slot ending in _data
 * fills a table, and the slot without that ending runs once per row. The time checks depend on the
 * zone that initTestCase sets before the other slots run. Items are built afresh inside each
 * check, so the order of the test slots does not matter.
 */
#include "records/HiveOrviItem.h"

#include <QRegularExpression>
#include <QtTest>

#include <ctime>

namespace {

// Every field identifier that some category shows as its subtitle or significant value.
const QStringList kShownFields = {"address",
                                  "website",
                                  "first_name",
                                  "note",
                                  "holder_name",
                                  "account_name",
                                  "healthcare_professional",
                                  "full_name",
                                  "url",
                                  "publisher",
                                  "host_name",
                                  "database",
                                  "username",
                                  "group",
                                  "approved_wildlife",
                                  "company_name",
                                  "name",
                                  "base_station_name"};

// Sets only identifier, type and value; the remaining members keep their defaults. The type is
// textField for every identifier, even for note, so the rich-text decoding seen in
// noteShowsPlainText follows from the item's category and not from the field's type.
HiveOrviField field(const QString& identifier, std::optional<QString> value) {
    HiveOrviField f;
    f.identifier = identifier;
    f.type = QStringLiteral("textField");
    f.data.value = std::move(value);
    return f;
}

// An item of `category` holding every shown field, each valued "v:" + its identifier.
HiveOrviItem itemWithAllFields(const QString& category) {
    HiveOrviItem item;
    item.category = category;
    // Comes first so that a lookup taking the first field, instead of matching the identifier,
    // would return "x" and fail.
    item.fields.push_back(field(QStringLiteral("unrelated"), QStringLiteral("x")));
    for (const QString& identifier : kShownFields) {
        // The value names its source: website holds "v:website", so a failed comparison tells
        // which field was picked instead.
        item.fields.push_back(field(identifier, QStringLiteral("v:") + identifier));
    }
    return item;
}

// The updated time is all that daysLeftToDelete needs here. The trashed flag keeps its default of
// false, so the count does not depend on the item being trashed.
HiveOrviItem itemUpdatedAt(const QDateTime& time) {
    HiveOrviItem item;
    item.metadata.updatedTime = time;
    return item;
}

} // namespace

// Qt Test finds the private slots by name and runs them in the order declared. A slot ending in
// _data is not a test itself; it runs just before its partner, after initTestCase.
class TestHiveOrviItem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void shownFieldsByCategory_data();
    void shownFieldsByCategory();
    void noteShowsPlainText_data();
    void noteShowsPlainText();
    void shownFieldErrors_data();
    void shownFieldErrors();
    void significantLabel();

    void daysLeftToDelete_data();
    void daysLeftToDelete();
    void formattedTimesAreLocal();

    void create();
    void jsonText();
    void sameContentIgnoresBoxKey();
};

// Runs once before everything else. The table in daysLeftToDelete_data also holds a local time, so
// the zone has to be in place before that table is built.
void TestHiveOrviItem::initTestCase() {
    // Five hours behind UTC all year, so local formatting is visible and the result does not depend on the host.
    qputenv("TZ", "EST5");
    // Setting the variable changes only the environment; this call makes the C library read it
    // again in case a zone was already loaded.
    tzset();
}

// One row per category. Subtitle and significant value may come from different fields: a cashCard
// shows holder_name as subtitle but note as significant value. The builder sets no label on its
// fields, so an expected label such as "First Name" for first_name cannot have come from the
// field's own label.
void TestHiveOrviItem::shownFieldsByCategory_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("subTitle");
    QTest::addColumn<QString>("significantLabel");
    QTest::addColumn<QString>("significantValue");
    QTest::addRow("cryptoWallet") << "cryptoWallet"
                                  << "v:address"
                                  << "Address"
                                  << "v:address";
    QTest::addRow("login") << "login"
                           << "v:website"
                           << "Website"
                           << "v:website";
    QTest::addRow("password") << "password"
                              << "v:website"
                              << "Website"
                              << "v:website";
    QTest::addRow("identity") << "identity"
                              << "v:first_name"
                              << "First Name"
                              << "v:first_name";
    QTest::addRow("cashCard") << "cashCard"
                              << "v:holder_name"
                              << "Note"
                              << "v:note";
    QTest::addRow("bankAccount") << "bankAccount"
                                 << "v:account_name"
                                 << "Note"
                                 << "v:note";
    QTest::addRow("medicalRecord") << "medicalRecord"
                                   << "v:healthcare_professional"
                                   << "Note"
                                   << "v:note";
    QTest::addRow("passport") << "passport"
                              << "v:full_name"
                              << "Full Name"
                              << "v:full_name";
    QTest::addRow("server") << "server"
                            << "v:url"
                            << "Url"
                            << "v:url";
    QTest::addRow("softwareLicense") << "softwareLicense"
                                     << "v:publisher"
                                     << "Publisher"
                                     << "v:publisher";
    QTest::addRow("apiCredential") << "apiCredential"
                                   << "v:host_name"
                                   << "Note"
                                   << "v:note";
    QTest::addRow("database") << "database"
                              << "v:database"
                              << "Note"
                              << "v:note";
    QTest::addRow("driversLicense") << "driversLicense"
                                    << "v:full_name"
                                    << "Note"
                                    << "v:note";
    QTest::addRow("email") << "email"
                           << "v:username"
                           << "Username"
                           << "v:username";
    // Here the two texts come from different fields and neither is the note: website for the
    // subtitle, group for the significant value.
    QTest::addRow("membership") << "membership"
                                << "v:website"
                                << "Group"
                                << "v:group";
    QTest::addRow("outdoorLicense") << "outdoorLicense"
                                    << "v:approved_wildlife"
                                    << "Note"
                                    << "v:note";
    QTest::addRow("rewardsProgram") << "rewardsProgram"
                                    << "v:company_name"
                                    << "Note"
                                    << "v:note";
    QTest::addRow("socialSecurity") << "socialSecurity"
                                    << "v:name"
                                    << "Name"
                                    << "v:name";
    QTest::addRow("wirelessRouter") << "wirelessRouter"
                                    << "v:base_station_name"
                                    << "Note"
                                    << "v:note";
    // Only the note category's value is a rich-text document; an encryption item's note is shown as stored.
    QTest::addRow("encryption") << "encryption"
                                << "v:note"
                                << "Note"
                                << "v:note";
}

// Every item holds all shown fields at once, so the category alone decides which are picked; a
// wrong choice finds a value too, but a different one.
void TestHiveOrviItem::shownFieldsByCategory() {
    QFETCH(QString, category);
    QFETCH(QString, subTitle);
    QFETCH(QString, significantLabel);
    QFETCH(QString, significantValue);
    const HiveOrviItem item = itemWithAllFields(category);
    QCOMPARE(item.subTitle().value(), subTitle);
    const auto significant = item.significant();
    // A failing QVERIFY returns from the slot, so the comparisons below do not read the pair out
    // of a failed result.
    QVERIFY(significant.ok());
    QCOMPARE(significant.value().first, significantLabel);
    QCOMPARE(significant.value().second, significantValue);
}

// A note's value is a JSON array of inserts, and the shown text is their concatenation without
// attributes or the closing line break: "Hello ", "world" and "\n" give "Hello world". A value
// that is not such a document still yields a text, "failed to decode", in place of an error.
void TestHiveOrviItem::noteShowsPlainText_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::addRow("rich text")
        << R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n"}])"
        << "Hello world";
    QTest::addRow("plain text is no document") << "Hello world"
                                               << "failed to decode";
    QTest::addRow("empty text") << ""
                                << "failed to decode";
}

void TestHiveOrviItem::noteShowsPlainText() {
    QFETCH(QString, value);
    QFETCH(QString, shown);
    HiveOrviItem item;
    item.category = QStringLiteral("note");
    // The note field is the item's only field, so both the subtitle and the significant value have
    // to decode the same text.
    item.fields = {field(QStringLiteral("note"), value)};
#ifdef ORVI_DEV_LOGGING
    // Expected messages have to be registered before the calls that log them. Rows that decode
    // register none.
    if (shown == QLatin1String("failed to decode")) {
        // Once for the subtitle, once for the significant value; an unexpected line would fail the test.
        const QRegularExpression logLine(QStringLiteral("^HiveOrviItem: error decoding rich text: .+"));
        // Each call accounts for a single message, and a registered message that never arrives
        // fails the test as well, so two decodes need exactly two calls.
        QTest::ignoreMessage(QtCriticalMsg, logLine);
        QTest::ignoreMessage(QtCriticalMsg, logLine);
    }
#endif
    QCOMPARE(item.subTitle().value(), shown);
    QCOMPARE(item.significant().value(), std::pair(QStringLiteral("Note"), shown));
}

// The two flags say how to damage a complete item. Both category rows leave the fields intact, so
// the failure can only come from the category; both login rows keep a known category, so it can
// only come from the fields.
void TestHiveOrviItem::shownFieldErrors_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("withFields");
    QTest::addColumn<bool>("valueNone");
    QTest::addRow("category none") << "none" << true << false;
    QTest::addRow("not a category") << "recipe" << true << false;
    QTest::addRow("field missing") << "login" << false << false;
    QTest::addRow("value none") << "login" << true << true;
}

// In contrast to an undecodable note, which shows a fallback text, these cases must make both
// results fail: an unknown category, a missing field, and a field that exists but has no value.
void TestHiveOrviItem::shownFieldErrors() {
    QFETCH(QString, category);
    QFETCH(bool, withFields);
    QFETCH(bool, valueNone);
    HiveOrviItem item = itemWithAllFields(category);
    if (!withFields) {
        item.fields.clear();
    }
    if (valueNone) {
        for (HiveOrviField& f : item.fields) {
            // Emptying every value, rather than just website, leaves no other field from which a
            // text could be borrowed.
            f.data.value.reset();
        }
    }
    QVERIFY(!item.subTitle().ok());
    QVERIFY(!item.significant().ok());
}

// Duplicate identifiers resolve to the first match in field order. last_name is passed over, the
// first first_name gives "Ann", and the later "second" is never reached. The label is built for
// the identifier as "First Name".
void TestHiveOrviItem::significantLabel() {
    HiveOrviItem item;
    item.category = QStringLiteral("identity");
    item.fields = {field(QStringLiteral("last_name"), QStringLiteral("Lee")),
                   field(QStringLiteral("first_name"), QStringLiteral("Ann")),
                   field(QStringLiteral("first_name"), QStringLiteral("second"))};
    QCOMPARE(item.significant().value(), std::pair(QStringLiteral("First Name"), QStringLiteral("Ann")));
}

// The expected number is 10 minus the count of UTC date changes between the two times. No change
// leaves 10, nine leave 1, and ten leave 0, which is when the item is due.
void TestHiveOrviItem::daysLeftToDelete_data() {
    QTest::addColumn<QDateTime>("updated");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<qint64>("daysLeft");
    const QDateTime now(QDate(2025, 3, 20), QTime(12, 0), Qt::UTC);
    QTest::addRow("changed today") << QDateTime(QDate(2025, 3, 20), QTime(0, 0, 1), Qt::UTC) << now << qint64(10);
    QTest::addRow("9 days ago is not due") << now.addDays(-9) << now << qint64(1);
    QTest::addRow("10 days ago is due") << now.addDays(-10) << now << qint64(0);
    // Only nine and a half days have passed since 23:59:59 on the 10th, but the date has changed
    // ten times, so 10 - 10 = 0. Dividing elapsed hours by 24 would give 1.
    QTest::addRow("days count from midnight UTC, not 24 hours")
        << QDateTime(QDate(2025, 3, 10), QTime(23, 59, 59), Qt::UTC) << now << qint64(0);
    // Two minutes apart, yet one midnight lies between them: 10 - 1 = 9.
    QTest::addRow("one minute past midnight") << QDateTime(QDate(2025, 3, 19), QTime(23, 59), Qt::UTC)
                                              << QDateTime(QDate(2025, 3, 20), QTime(0, 1), Qt::UTC) << qint64(9);
    // The result is not clamped at zero: 10 - 400 = -390. Code that tests for due items has to
    // accept negative numbers.
    QTest::addRow("long overdue") << now.addDays(-400) << now << qint64(-390);
    // Counting in local dates would give 9, as the local date of the change is the 19th while now
    // is 07:00 on the 20th.
    QTest::addRow("local times count in UTC days")
        << QDateTime(QDate(2025, 3, 19), QTime(20, 0), Qt::LocalTime) // 01:00 UTC on the 20th
        << now << qint64(10);
}

// The current time is an argument, so the rows stay valid whatever the clock says.
void TestHiveOrviItem::daysLeftToDelete() {
    QFETCH(QDateTime, updated);
    QFETCH(QDateTime, now);
    QFETCH(qint64, daysLeft);
    QCOMPARE(itemUpdatedAt(updated).daysLeftToDelete(now), daysLeft);
}

// Times are stored in UTC and shown five hours earlier. 08:04:05 becomes 3:04 AM with the seconds
// dropped, and 04:59 on January 1, 2026 becomes 11:59 PM on December 31, 2025, so day, month and
// year all have to follow the shift.
void TestHiveOrviItem::formattedTimesAreLocal() {
    HiveOrviItem item;
    item.metadata.createdTime = QDateTime(QDate(2025, 1, 2), QTime(8, 4, 5), Qt::UTC);
    item.metadata.updatedTime = QDateTime(QDate(2026, 1, 1), QTime(4, 59), Qt::UTC);
    QCOMPARE(item.createdDateTimeFormatted(), QStringLiteral("January 2, 2025 3:04 AM"));
    QCOMPARE(item.updatedDateTimeFormatted(), QStringLiteral("December 31, 2025 11:59 PM"));
}

void TestHiveOrviItem::create() {
    // Taken before the first item is made, as a lower bound for its created time; an exact time
    // cannot be predicted.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const HiveOrviItem a = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Mail"),
                                                {field(QStringLiteral("website"), QStringLiteral("x"))});
    const HiveOrviItem b = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Mail"), {});
    // Pins the lower-case form without braces. The third group must start with 4 for a random UUID
    // and the fourth with 8, 9, a or b for the standard variant.
    static const QRegularExpression uuidV4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QVERIFY2(uuidV4.match(a.identifier).hasMatch(), qPrintable(a.identifier));
    // Both calls pass the same category and title, so the identifier cannot be derived from them.
    QVERIFY(a.identifier != b.identifier);
    QCOMPARE(a.category, QStringLiteral("login"));
    QCOMPARE(a.title, QStringLiteral("Mail"));
    QCOMPARE(a.fields.size(), size_t(1));
    QVERIFY(!a.favorite && !a.isProtected && !a.trashed && a.tags.isEmpty() && a.group == 0 && a.iconUrl.isEmpty());
    QVERIFY(!a.key.has_value());
    QVERIFY(a.metadata.createdTime >= before);
    // QDateTime compares by instant, so a local time would pass a plain comparison; the time spec
    // has to be checked on its own.
    QCOMPARE(a.metadata.updatedTime.timeSpec(), Qt::UTC);
    QCOMPARE(*a.metadata.device, HiveMetadataDevice::get());
}

// Compares the whole text, so key order, key names and absent keys are all pinned. Member names
// and keys differ in places: iconUrl is written as icon_url and isProtected as protected.
void TestHiveOrviItem::jsonText() {
    HiveOrviItem item;
    item.identifier = QStringLiteral("6f1c1b2e-2f4f-4d57-9a0e-5c7f7e0f2b11");
    item.category = QStringLiteral("login");
    item.title = QStringLiteral("Mail");
    item.iconUrl = QStringLiteral("https://example.com/i.png");
    HiveOrviField website = field(QStringLiteral("website"), QStringLiteral("https://mail.example.com"));
    website.data.label = QStringLiteral("Website");
    // None is written as null, whereas an empty hint would be written as an empty text.
    website.data.hint.reset();
    item.fields = {website};
    item.isProtected = true;
    item.tags = {QStringLiteral("work"), QStringLiteral("ключ")};
    item.metadata.device.edit().platform = QStringLiteral("linux");
    item.metadata.app = HiveMetadataApp{QStringLiteral("Orvi"), QStringLiteral("app.orvi"), QStringLiteral("1.0.0"),
                                        QStringLiteral("1")};
    // The fraction has three digits with leading zeros: 123 ms is written as .123Z, and the 7 ms
    // below as .007Z.
    item.metadata.createdTime = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 123), Qt::UTC);
    item.metadata.updatedTime = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 6, 7), Qt::UTC);
    item.group = 3;
    // The key is set to show that it stays out of the output: the expected text ends with the
    // group.
    item.key = BoxKey(QStringLiteral("ignored"));

    QCOMPARE(
        QString::fromStdString(item.toJson().dump()),
        QStringLiteral(
            R"({"identifier":"6f1c1b2e-2f4f-4d57-9a0e-5c7f7e0f2b11","category":"login",)"
            R"("icon_url":"https://example.com/i.png","title":"Mail",)"
            R"("fields":[{"identifier":"website","type":"textField","reserved":true,"required":false,)"
            R"("data":{"label":"Website","hint":null,"value":"https://mail.example.com","choices":[],"extra":{}}}],)"
            R"("favorite":false,"protected":true,"trashed":false,"tags":["work","ключ"],)"
            R"("metadata":{"device":{"id":"","model":"","unit":"","platform":"linux","osVersion":""},)"
            R"("app":{"appName":"Orvi","packageName":"app.orvi","version":"1.0.0","buildNumber":"1"},)"
            R"("createdTime":"2025-01-02T03:04:05.123Z","updatedTime":"2025-01-02T03:04:06.007Z"},"group":3})"));
}

// Only b gets a key while a has none, and the two still count as the same content.
void TestHiveOrviItem::sameContentIgnoresBoxKey() {
    HiveOrviItem a = itemWithAllFields(QStringLiteral("login"));
    HiveOrviItem b = a;
    b.key = BoxKey(quint32(7));
    QVERIFY(a.sameContent(b));
    // The last field is base_station_name, which a login does not show, so the comparison must
    // cover every field and not just the shown ones. The two states are also written differently,
    // as null and {}.
    b.fields.back().data.extra.reset(); // none differs from an empty map
    QVERIFY(!a.sameContent(b));
}

// Runs on a QCoreApplication, so no display is needed. The moc include must follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHiveOrviItem)
#include "tst_hive_orvi_item.moc"
