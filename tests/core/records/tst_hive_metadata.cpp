/*
 * Checks how HiveMetadata and its app and device parts are written to JSON, read back and filled
 * from the running program. One JSON text and one object built by hand describe the same record,
 * and the reader's error rows are mostly made by changing a single key of that text. The remaining
 * slots compare times, which must be in UTC, and the app details derived from QCoreApplication's
 * settings.
 */
#include "records/HiveMetadata.h"

#include <QCoreApplication>
#include <QtTest>

using nlohmann::ordered_json;

namespace {

// Compared as a whole string with what toJsonString writes, so the order of the keys, the lack of
// spaces and the three digits of the milliseconds all matter here.
const char* const kMetadataJson =
    R"({"device":{"id":"","model":"","unit":"","platform":"linux","osVersion":""},)"
    R"("app":{"appName":"Orvi","packageName":"app.orvi","version":"1.2.3","buildNumber":"7"},)"
    R"("createdTime":"2025-01-02T03:04:05.123Z","updatedTime":"2025-02-03T04:05:06.000Z"})";

// The same record as kMetadataJson, built without the reader; a change to one needs the same
// change in the other.
HiveMetadata fixedMetadata() {
    HiveMetadata metadata;
    // Only the platform is set; the other device keys keep their defaults, which the JSON text
    // shows as empty.
    metadata.device.edit().platform = QStringLiteral("linux");
    metadata.app = HiveMetadataApp{QStringLiteral("Orvi"), QStringLiteral("app.orvi"), QStringLiteral("1.2.3"),
                                   QStringLiteral("7")};
    metadata.createdTime = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 123), Qt::UTC);
    // No milliseconds are given, yet the written text still carries them, as ".000Z".
    metadata.updatedTime = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC);
    return metadata;
}

// The metadata JSON text with one key's value replaced (raw JSON text), or the key removed when value is empty.
QString withKey(const char* path, const char* value) {
    // Parsed anew on each call, so a change made for one row does not reach the next.
    ordered_json json = ordered_json::parse(kMetadataJson);
    const ordered_json::json_pointer pointer(path);
    // Removal goes through the parent object: for "/device/unit" the parent is "/device" and the
    // key "unit", while for "/device" the parent is the whole document.
    if (*value == '\0') {
        json[pointer.parent_pointer()].erase(pointer.back());
    } else {
        // The value is parsed as JSON, so a text needs its own quotes inside the C++ string, and
        // "null" sets the key to null instead of removing it.
        json[pointer] = ordered_json::parse(value);
    }
    return QString::fromStdString(json.dump());
}

} // namespace

class TestHiveMetadata : public QObject {
    Q_OBJECT

private slots:
    void jsonText();
    void timesAccepted_data();
    void timesAccepted();
    void readerTypeErrors_data();
    void readerTypeErrors();
    void freshAndUpdated();
    void linuxDevice();
    void appFromPackageInformation_data();
    void appFromPackageInformation();
};

void TestHiveMetadata::jsonText() {
    const HiveMetadata metadata = fixedMetadata();
    QCOMPARE(metadata.toJsonString(), QString::fromUtf8(kMetadataJson));
    const auto read = HiveMetadata::fromJsonString(QString::fromUtf8(kMetadataJson));
    QVERIFY(read.ok());
    QVERIFY(read.value() == metadata);
    QCOMPARE(read.value().createdTime.timeSpec(), Qt::UTC);
    // JSON that breaks off in the middle must come back as a failed result, not as an exception
    // from the parser.
    QVERIFY(!HiveMetadata::fromJsonString(QStringLiteral("{\"device\":")).ok());
}

void TestHiveMetadata::timesAccepted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time");
    const QDateTime base(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    QTest::addRow("milliseconds, Z") << "2025-01-02T03:04:05.123Z" << base.addMSecs(123);
    QTest::addRow("no fraction") << "2025-01-02T03:04:05Z" << base;
    QTest::addRow("microseconds are cut to milliseconds") << "2025-01-02T03:04:05.123456Z" << base.addMSecs(123);
    // 05:04:05.5 at two hours ahead is 03:04:05.5 in UTC, and the single digit after the point
    // means 500 milliseconds.
    QTest::addRow("offset") << "2025-01-02T05:04:05.5+02:00" << base.addMSecs(500);
    // Five hours behind moves the date as well: 22:04:05 on 1 January is 03:04:05 on 2 January in
    // UTC.
    QTest::addRow("negative offset without colon") << "2025-01-01T22:04:05-0500" << base;
}

void TestHiveMetadata::timesAccepted() {
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    ordered_json json = ordered_json::parse(kMetadataJson);
    json["updatedTime"] = text.toStdString();
    const auto read = HiveMetadata::fromJson(json);
    QVERIFY(read.ok());
    QCOMPARE(read.value().updatedTime, time);
    // QDateTime's comparison looks at the moment alone, so an equal time in another zone would
    // pass the check before this one.
    QCOMPARE(read.value().updatedTime.timeSpec(), Qt::UTC);
    // Written back in the one canonical form.
    QCOMPARE(QString::fromStdString(read.value().toJson()["updatedTime"].get<std::string>()),
             time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
}

void TestHiveMetadata::readerTypeErrors_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("error");
    QTest::addRow("device missing") << withKey("/device", "")
                                    << R"(metadata "device" must be an object; it is missing)";
    QTest::addRow("app a text") << withKey("/app", R"("Orvi")") << R"(metadata "app" must be an object, not a text)";
    QTest::addRow("device key a number") << withKey("/device/osVersion", "14")
                                         << R"(device "osVersion" must be a text, not a number)";
    QTest::addRow("device key missing") << withKey("/device/unit", "")
                                        << R"(device "unit" must be a text; it is missing)";
    QTest::addRow("app key null") << withKey("/app/buildNumber", "null")
                                  << R"(app "buildNumber" must be a text, not null)";
    QTest::addRow("time a number") << withKey("/createdTime", "1735787045123")
                                   << R"(metadata "createdTime" must be a text, not a number)";
    QTest::addRow("time not a date") << withKey("/updatedTime", R"("yesterday")") << "Invalid date format: yesterday";
    // The one row that does not start from kMetadataJson, as the outermost value itself has the
    // wrong type.
    QTest::addRow("not an object") << "[]"
                                   << "metadata must be an object, not a list";
}

void TestHiveMetadata::readerTypeErrors() {
    QFETCH(QString, json);
    QFETCH(QString, error);
    const auto read = HiveMetadata::fromJsonString(json);
    QVERIFY(!read.ok());
    // Only the start is compared, so a message may go on with further detail after the expected
    // words.
    QVERIFY2(read.error().startsWith(error), qPrintable(read.error()));
}

void TestHiveMetadata::freshAndUpdated() {
    // Taken before the calls under test, so that the times they set cannot be earlier than it.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const HiveMetadata fresh = HiveMetadata::get();
    QCOMPARE(fresh.createdTime.timeSpec(), Qt::UTC);
    QVERIFY(fresh.createdTime >= before);
    // The two times need not be equal: they have to be in order and less than a second apart.
    QVERIFY(fresh.createdTime.msecsTo(fresh.updatedTime) >= 0);
    QVERIFY(fresh.createdTime.msecsTo(fresh.updatedTime) < 1000);
    const ordered_json json = fresh.toJson();
    QVERIFY(json["createdTime"].get<std::string>().ends_with('Z'));
    QVERIFY(json["updatedTime"].get<std::string>().ends_with('Z'));

    const HiveMetadata old = fixedMetadata();
    // The creation time is carried over, while the update time, the app and the device are those
    // of the present run; fixedMetadata's version 1.2.3 does not survive.
    const HiveMetadata updated = old.getUpdated();
    QCOMPARE(updated.createdTime, old.createdTime);
    QVERIFY(updated.updatedTime >= before);
    QCOMPARE(*updated.app, HiveMetadataApp::get());
    QCOMPARE(*updated.device, HiveMetadataDevice::get());
}

void TestHiveMetadata::linuxDevice() {
#ifdef Q_OS_LINUX
    QCOMPARE(QString::fromStdString(HiveMetadataDevice::get().toJson().dump()),
             QStringLiteral(R"({"id":"","model":"","unit":"","platform":"linux","osVersion":""})"));
#else
    QSKIP("Linux only");
#endif
}

void TestHiveMetadata::appFromPackageInformation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("json");
    // The package name is the domain reversed, then the name in lower case: "orvi.example.com" and
    // "Orvi" give "com.example.orvi.orvi". The version is split at the plus sign into "2.3.4" and
    // "56".
    QTest::addRow("version with build number")
        << "Orvi"
        << "orvi.example.com"
        << "2.3.4+56"
        << R"({"appName":"Orvi","packageName":"com.example.orvi.orvi","version":"2.3.4","buildNumber":"56"})";
    // Without a domain the package name is the application's name alone, in lower case and without
    // its space.
    QTest::addRow("no build number gives 1")
        << "Orvi Beta"
        << ""
        << "2.3.4"
        << R"({"appName":"Orvi Beta","packageName":"orvibeta","version":"2.3.4","buildNumber":"1"})";
}

void TestHiveMetadata::appFromPackageInformation() {
    QFETCH(QString, name);
    QFETCH(QString, domain);
    QFETCH(QString, version);
    QFETCH(QString, json);
    // These settings belong to the whole process and outlast the row, so all three are set each
    // time, the empty domain included; otherwise the second row would still see the first one's
    // domain.
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationDomain(domain);
    QCoreApplication::setApplicationVersion(version);
    QCOMPARE(QString::fromStdString(HiveMetadataApp::get().toJson().dump()), json);
}

QTEST_GUILESS_MAIN(TestHiveMetadata)
#include "tst_hive_metadata.moc"
