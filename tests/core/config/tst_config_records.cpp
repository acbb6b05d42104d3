/*
 * Reads the shipped configuration files into their records and compares what the records write
 * back. The tests load a file as JSON, in some cases change one value through a JSON pointer, and
 * pass it to readAs, which picks the record type by name. Good input must come back as the same
 * text, and bad input must give an exact error message. The last test covers the values that
 * records have without any file.
 */
#include "config/ConfigApp.h"
#include "config/ConfigGeneral.h"
#include "config/ConfigS3.h"

#include <QFile>
#include <QtTest>

namespace {

nlohmann::ordered_json assetJson(const QString& name) {
    // The ":/" prefix reads from the Qt resources, so the file must be built into the test
    // program.
    QFile file(QStringLiteral(":/assets/json/config/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file gives a JSON null, which the round trip test catches with
        // is_object().
        return {};
    }
    // The ordered type keeps keys in file order, which the comparisons depend on; text that is not
    // valid JSON makes parse throw.
    return nlohmann::ordered_json::parse(file.readAll().toStdString());
}

// Reads `json` as the record of the configuration parameter `name`; the record written back, or the error.
Result<nlohmann::ordered_json> readAs(const QString& name, const nlohmann::ordered_json& json) {
    // The lambda is generic because the three records have different result types. A failed read
    // passes its error on unchanged, and a good one is turned back into JSON.
    const auto written = [](const auto& record) -> Result<nlohmann::ordered_json> {
        if (!record) {
            return record.failure();
        }
        return record.value().toJson();
    };
    if (name == QLatin1String("general_config")) {
        return written(ConfigGeneral::fromJson(json));
    }
    if (name == QLatin1String("app_config")) {
        return written(ConfigApp::fromJson(json));
    }
    // Any other name ends up here, so a misspelt name in a table would be read as the S3 record.
    return written(ConfigS3::fromJson(json));
}

} // namespace

class tst_ConfigRecords : public QObject {
    Q_OBJECT

private slots:
    void shippedFilesRoundTripInKeyOrder_data();
    void shippedFilesRoundTripInKeyOrder();
    void wrongKindOrMissingKeyFails_data();
    void wrongKindOrMissingKeyFails();
    void acceptedValues_data();
    void acceptedValues();
    void builtInDefaults();
};

void tst_ConfigRecords::shippedFilesRoundTripInKeyOrder_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("general_config") << "general_config";
    QTest::addRow("app_config") << "app_config";
    QTest::addRow("s3_config") << "s3_config";
}

// Every key of the shipped file is read and written back under the same name, in the same place.
void tst_ConfigRecords::shippedFilesRoundTripInKeyOrder() {
    QFETCH(QString, name);
    const nlohmann::ordered_json json = assetJson(name);
    QVERIFY(json.is_object());

    const auto written = readAs(name, json);

    QVERIFY2(written.ok(), qPrintable(written.ok() ? QString() : written.error()));
    // The texts are compared, not the JSON values: nlohmann treats 3 and 3.0 as equal, so a number
    // that changed its kind would go unnoticed. Text also gives a readable message on failure.
    QCOMPARE(QString::fromStdString(written.value().dump(2)), QString::fromStdString(json.dump(2)));
}

void tst_ConfigRecords::wrongKindOrMissingKeyFails_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("replacement"); // JSON text; empty removes the key
    // The full message names the kind found, the kind wanted, the record that holds the key and
    // the key itself.
    QTest::addColumn<QString>("error");

    // clang-format off
    QTest::addRow("float where an integer belongs")
        << "app_config" << "/settings/max_upload_size" << "1.5"
        << R"(type 'double' is not a subtype of type 'int' in type cast (ConfigAppSettings "max_upload_size"))";
    // The decimal point makes the parser store 3.0 as a float, and the reader goes by that kind
    // even though the value is whole.
    QTest::addRow("whole float is still not an integer")
        << "app_config" << "/build/latest" << "3.0"
        << R"(type 'double' is not a subtype of type 'int' in type cast (ConfigAppBuild "latest"))";
    QTest::addRow("number as text")
        << "app_config" << "/settings/max_storage_size" << R"("1024")"
        << R"(type 'String' is not a subtype of type 'int' in type cast (ConfigAppSettings "max_storage_size"))";
    QTest::addRow("flag as text")
        << "app_config" << "/enabled" << R"("true")"
        << R"(type 'String' is not a subtype of type 'bool' in type cast (ConfigApp "enabled"))";
    // One wrong element fails the whole list. The message gives the kind of that element but only
    // the key of the list, not the position.
    QTest::addRow("text in the disabled builds")
        << "app_config" << "/build/disabled" << R"([1, "2"])"
        << R"(type 'String' is not a subtype of type 'int' in type cast (ConfigAppBuild "disabled"))";
    // A null that is present gives the same 'Null' wording as the removed keys in the rows below.
    QTest::addRow("null text")
        << "app_config" << "/id" << "null"
        << R"(type 'Null' is not a subtype of type 'String' in type cast (ConfigApp "id"))";
    QTest::addRow("missing nested record")
        << "general_config" << "/app/links/store" << ""
        << "type 'Null' is not a subtype of type 'Map<String, dynamic>' "
           R"(in type cast (ConfigGeneralAppLinks "store"))";
    QTest::addRow("missing developer linkedin")
        << "general_config" << "/developer/links/linkedin" << ""
        << R"(type 'Null' is not a subtype of type 'String' in type cast (ConfigGeneralDeveloperLinks "linkedin"))";
    QTest::addRow("address postal missing")
        << "general_config" << "/developer/address/postal" << ""
        << R"(type 'Null' is not a subtype of type 'String' in type cast (ConfigGeneralDeveloperAddress "postal"))";
    QTest::addRow("list where a record belongs")
        << "general_config" << "/developer" << "[]"
        << "type 'List<dynamic>' is not a subtype of type 'Map<String, dynamic>' "
           R"(in type cast (ConfigGeneral "developer"))";
    QTest::addRow("endpoint as a number")
        << "s3_config" << "/endpoint" << "4568"
        << R"(type 'int' is not a subtype of type 'String' in type cast (ConfigS3 "endpoint"))";
    // clang-format on
}

void tst_ConfigRecords::wrongKindOrMissingKeyFails() {
    QFETCH(QString, name);
    QFETCH(QString, pointer);
    QFETCH(QString, replacement);
    QFETCH(QString, error);
    nlohmann::ordered_json json = assetJson(name);
    // For "/app/links/store" the parent pointer is "/app/links" and the last part is "store", so
    // only that key is erased and its neighbours stay.
    const nlohmann::ordered_json::json_pointer at(pointer.toStdString());
    if (replacement.isEmpty()) {
        json[at.parent_pointer()].erase(at.back());
    } else {
        // The replacement is parsed as JSON, so 1.5 becomes a number, while "true" with its quotes
        // stays text.
        json[at] = nlohmann::ordered_json::parse(replacement.toStdString());
    }

    const auto written = readAs(name, json);

    QVERIFY(!written.ok());
    QCOMPARE(written.error(), error);
}

// The first row needs 64 bits: 5497558138880 is 5 * 2^40, which a 32-bit integer would cut off.
void tst_ConfigRecords::acceptedValues_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("replacement");

    // clang-format off
    QTest::addRow("sizes above 32 bits") << "app_config" << "/settings/max_storage_size" << "5497558138880";
    // Reading checks the kind of a value, not its range, so a negative build number passes.
    QTest::addRow("negative integer") << "app_config" << "/build/min" << "-1";
    QTest::addRow("endpoint with scheme and port") << "s3_config" << "/endpoint" << R"("http://127.0.0.1:4568")";
    QTest::addRow("unicode text") << "general_config" << "/app/share_text" << R"("Orvi — 🔐 à l'abri")";
    // clang-format on
}

// Values of the right kind survive reading and writing unchanged; keys not in the record are ignored.
void tst_ConfigRecords::acceptedValues() {
    QFETCH(QString, name);
    QFETCH(QString, pointer);
    QFETCH(QString, replacement);
    nlohmann::ordered_json json = assetJson(name);
    json[nlohmann::ordered_json::json_pointer(pointer.toStdString())] =
        nlohmann::ordered_json::parse(replacement.toStdString());
    // The extra key goes into a copy, so that json remains the expected result.
    nlohmann::ordered_json withExtraKey = json;
    // The inner braces make an object, {"any":"thing"}. It must neither cause an error nor appear
    // in what is written back.
    withExtraKey["added_later"] = {{"any", "thing"}};

    const auto written = readAs(name, withExtraKey);

    QVERIFY2(written.ok(), qPrintable(written.ok() ? QString() : written.error()));
    QCOMPARE(QString::fromStdString(written.value().dump()), QString::fromStdString(json.dump()));
}

void tst_ConfigRecords::builtInDefaults() {
    const ConfigGeneral general = ConfigGeneral::builtIn();
    QCOMPARE(general.app.name, QStringLiteral("Orvi"));
    for (const QString& text : {general.app.image, general.app.shortDescription, general.developer.name,
                                general.developer.image, general.developer.shortDescription}) {
        QVERIFY(!text.isEmpty());
    }
    // The built-in record has texts and images, but its website and support address stay empty.
    QVERIFY(general.app.links.website.isEmpty());
    QVERIFY(general.developer.emails.support.isEmpty());

    // No file is read here: the member defaults alone must produce the text below, which also
    // fixes the order of the keys.
    const ConfigApp app;
    QCOMPARE(QString::fromStdString(app.toJson().dump()),
             QStringLiteral(R"({"id":"orvi","package":"com.orvi.app","enabled":true,)"
                            R"("build":{"latest":0,"min":0,"disabled":[]},)"
                            R"("settings":{"theme":"system","max_unlock":0,"auto_lock":0,"sync":true,)"
                            R"("max_storage_size":0,"max_upload_size":0}})"));
}

QTEST_GUILESS_MAIN(tst_ConfigRecords)
#include "tst_config_records.moc"
