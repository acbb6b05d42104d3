/*
 * Checks which members of ConfigService hold asset values after a load pass, using the compiled-in
 * assets and altered copies of them. init() gives each test a fresh temporary folder, its own S3
 * settings file, an empty service registry and a log capture, and cleanup() undoes all of it.
 * Tests that need a damaged asset call copyAssets(), change a file and hand the folder to a
 * service whose onInit() they call themselves. The others register a default-built service, which
 * put() loads at once, so the S3 file has to be in place before that.
 */
#include "TestFiles.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/TemplateParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A plain prefix: file names are appended with no separator added, so the value has to end in one.
const QString kResources = ConfigService::kDefaultAssetBase;

// The ordered variant keeps members as they stand in the asset, so a test can change one of them
// and dump the rest in unchanged order. A missing or malformed asset makes parse() throw.
nlohmann::ordered_json assetJson(const QString& name) {
    return nlohmann::ordered_json::parse(readAll(kResources + name + QStringLiteral(".json")).toStdString());
}

// The service's log lines ("ConfigService: populated"), captured in order; info lines are switched on for the
// "orvi" category so the test sees what a development build prints.
QStringList g_lines;
// Set by init() and put back by cleanup(); captureLine() calls it without a null check, so it must
// be assigned before foreign messages arrive.
QtMessageHandler g_previousHandler = nullptr;
// Still null while installFilter() runs for the first time: Qt calls the new filter on the
// existing categories before the return value is assigned here. That is why enableOrviInfo() tests
// it.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Messages of the "orvi" category, whatever their type, are stored and kept out of the test
// output. Everything else goes on to the previous handler, so other output still appears.
void captureLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && qstrcmp(context.category, "orvi") == 0) {
        g_lines.append(message);
        return;
    }
    g_previousHandler(type, context, message);
}

// The previous filter runs first so that its choice stands for other categories; in the reverse
// order it could switch the "orvi" info lines off again.
void enableOrviInfo(QLoggingCategory* category) {
    if (g_previousFilter) {
        g_previousFilter(category);
    }
    if (qstrcmp(category->categoryName(), "orvi") == 0) {
        category->setEnabled(QtInfoMsg, true);
    }
}

// The failure's message for a test's failure report; empty on success.
QString errorOf(const Result<void>& result) {
    return result.ok() ? QString() : result.error();
}

// Keeps the service's own lines and cuts the prefix, which is 15 characters long with its space:
// "ConfigService: populated" becomes "populated".
QStringList serviceLines() {
    QStringList lines;
    for (const QString& line : std::as_const(g_lines)) {
        if (line.startsWith(QStringLiteral("ConfigService: "))) {
            lines.append(line.mid(15));
        }
    }
    return lines;
}

} // namespace

// How far a pass got: the members of every step up to this one hold the asset values, the rest their defaults.
enum class Loaded { nothing, general, app, s3, countries, templates };
// Lets QTest carry the enum in a data column. The tests compare its values with >= and <, so a new
// load step has to be inserted at its place in the load order.
Q_DECLARE_METATYPE(Loaded)

class tst_ConfigService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startUpLoadsCompiledInAssets();
    void startUpLogsAndFetchChangesNothing();
    void s3ConfigAssetIsNeverRead();
    void passStopsAtFirstFailure_data();
    void passStopsAtFirstFailure();
    void failedRepeatPassKeepsPreviousValues();

private:
    // Copies of the 25 asset files in a temporary folder, for the cases that break one of them.
    QString copyAssets();
    void writeInstallationS3(const QByteArray& json);

    std::unique_ptr<QTemporaryDir> m_dir;
    // What s3() must return after a good pass; init() writes the same values to the file named by
    // ORVI_S3_CONFIG.
    ConfigS3 m_installationS3;
};

void tst_ConfigService::initTestCase() {
    g_previousFilter = QLoggingCategory::installFilter(enableOrviInfo);
}

void tst_ConfigService::cleanupTestCase() {
    QLoggingCategory::installFilter(g_previousFilter);
}

void tst_ConfigService::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The installation's S3 file of this test, never the developer's own ~/.config/orvi/s3.json.
    m_installationS3 = {QStringLiteral("AKIAEXAMPLE"), QStringLiteral("example-secret"), QStringLiteral("vaults"),
                        QStringLiteral("http://127.0.0.1:4568")};
    writeInstallationS3(QByteArray::fromStdString(m_installationS3.toJson().dump()));
    ServiceRegistry::global().clear();
    g_lines.clear();
    // Installed last, right after g_lines is emptied, so the capture starts with the test itself.
    g_previousHandler = qInstallMessageHandler(captureLine);
}

// The handler goes back first, so messages from the teardown are not captured. The variable is
// unset because the file it names disappears with m_dir.
void tst_ConfigService::cleanup() {
    qInstallMessageHandler(g_previousHandler);
    ServiceRegistry::global().clear();
    qunsetenv("ORVI_S3_CONFIG");
    m_dir.reset();
}

// A failed write leaves through QVERIFY before the variable is set, so the variable is not pointed
// at a file that could not be written.
void tst_ConfigService::writeInstallationS3(const QByteArray& json) {
    const QString path = m_dir->filePath(QStringLiteral("s3.json"));
    QVERIFY(writeFile(path, json));
    qputenv("ORVI_S3_CONFIG", QFile::encodeName(path));
}

// Reports failure as an empty string, because QVERIFY returns without a value and cannot be used
// in this function; the callers check isEmpty(). QFile::copy() refuses to overwrite, so a second
// call within the same test would fail.
QString tst_ConfigService::copyAssets() {
    const QString folder = m_dir->filePath(QStringLiteral("config"));
    if (!QDir().mkpath(folder)) {
        return {};
    }
    for (const QString& name : ConfigService::parameters()) {
        const QString file = name + QStringLiteral(".json");
        if (!QFile::copy(kResources + file, folder + QLatin1Char('/') + file)) {
            return {};
        }
        // QFile::copy() carries over the permissions, and compiled-in files are read-only; without
        // this the tests could not overwrite their copies.
        QFile::setPermissions(folder + QLatin1Char('/') + file, QFile::ReadOwner | QFile::WriteOwner);
    }
    return folder;
}

// No onInit() call is needed here: putting the service in the registry runs it.
void tst_ConfigService::startUpLoadsCompiledInAssets() {
    auto& config = ServiceRegistry::global().put<ConfigService>(std::make_shared<ConfigService>());

    QVERIFY2(config.status().ok(), qPrintable(errorOf(config.status())));
    // The expected value is built from the same asset, so ordinary edits to the asset need no
    // change here. The literal name below pins one value independently of fromJson().
    QCOMPARE(config.general(), ConfigGeneral::fromJson(assetJson(QStringLiteral("general_config"))).value());
    QCOMPARE(config.general().app.name, QStringLiteral("Orvi"));
    QCOMPARE(config.app(), ConfigApp::fromJson(assetJson(QStringLiteral("app_config"))).value());
    // Shows that the comparison above did not succeed merely because both sides were defaults.
    QVERIFY(config.app() != ConfigApp{});
    QCOMPARE(config.s3(), m_installationS3);
    QCOMPARE(config.countries().size(), size_t(249));
    const HiveOrviFieldChoices germany{QStringLiteral("Germany"), QStringLiteral("DE")};
    QVERIFY(std::find(config.countries().begin(), config.countries().end(), germany) != config.countries().end());
    QCOMPARE(ConfigService::parameters().size(), 25);
    // The first four parameters are not templates (general, app, S3, countries), which leaves 25 -
    // 4 = 21 names to check.
    for (const QString& name : ConfigService::parameters().mid(4)) {
        QVERIFY2(!config.templateFor(name).empty(), qPrintable(name));
    }
}

void tst_ConfigService::startUpLogsAndFetchChangesNothing() {
#ifndef ORVI_DEV_LOGGING
    QSKIP("release builds do not log");
#endif
    auto& config = ServiceRegistry::global().put<ConfigService>(std::make_shared<ConfigService>());
    QCOMPARE(serviceLines(), (QStringList{"Not Supported", "populated", "onInit"}));

    // Both values are copies taken before fetch(), so the comparisons below would notice a change
    // made inside the service.
    const ConfigGeneral general = config.general();
    const auto login = config.templateFor(QStringLiteral("template_login"));
    config.fetch();
    // fetch() adds its single "Not Supported" line and no second "populated", so it did not start
    // another load pass.
    QCOMPARE(serviceLines(), (QStringList{"Not Supported", "populated", "onInit", "Not Supported"}));
    QCOMPARE(config.general(), general);
    QCOMPARE(config.templateFor(QStringLiteral("template_login")), login);
}

void tst_ConfigService::s3ConfigAssetIsNeverRead() {
    const QString folder = copyAssets();
    QVERIFY(!folder.isEmpty());
    // parameters() still lists s3_config, so copyAssets() has copied the file. The pass must
    // succeed without it, with s3() coming from the installation's file.
    QVERIFY(QFile::remove(folder + QStringLiteral("/s3_config.json")));

    ConfigService config(folder);
    config.onInit();

    QVERIFY2(config.status().ok(), qPrintable(errorOf(config.status())));
    QCOMPARE(config.s3(), m_installationS3);
}

// "error" is a part of the expected message, and empty means the pass succeeds. "loaded" is the
// last step that completes, and "emptyTemplate" names the one template expected to be empty
// although the countries were loaded.
void tst_ConfigService::passStopsAtFirstFailure_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Loaded>("loaded");
    QTest::addColumn<QString>("emptyTemplate");

    nlohmann::ordered_json general = assetJson(QStringLiteral("general_config"));
    general["developer"]["links"].erase("linkedin");
    const QByteArray withoutLinkedin = QByteArray::fromStdString(general.dump(2));

    // clang-format off
    QTest::addRow("empty app_config.json")
        << "app_config" << QByteArray() << "empty local config parameter: app_config" << Loaded::general << "";
    QTest::addRow("general_config.json without developer links' linkedin")
        << "general_config" << withoutLinkedin << "ConfigGeneralDeveloperLinks \"linkedin\"" << Loaded::nothing << "";
    // An empty list is valid JSON of the right kind, so the pass runs to its end and only this
    // template has no fields.
    QTest::addRow("template of []")
        << "template_login" << QByteArray("[]") << "" << Loaded::templates << "template_login";
    // A single object where a list is expected: general, app and S3 settings are already loaded,
    // while countries and templates stay empty.
    QTest::addRow("countries not a list")
        << "choices_country" << QByteArray(R"({"name": "Germany", "value": "DE"})") << "choices_country"
        << Loaded::s3 << "";
    // The templates step does not complete, so the level stays at countries, yet the 20 templates
    // before this one are filled.
    QTest::addRow("last template not JSON")
        << "template_wireless_router" << QByteArray("[{") << "template_wireless_router" << Loaded::countries
        << "template_wireless_router";
    // clang-format on
}

void tst_ConfigService::passStopsAtFirstFailure() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QFETCH(Loaded, loaded);
    QFETCH(QString, emptyTemplate);
    const QString folder = copyAssets();
    QVERIFY(!folder.isEmpty());
    QVERIFY(writeFile(folder + QLatin1Char('/') + file + QStringLiteral(".json"), content));

    ConfigService config(folder);
    config.onInit();

    if (error.isEmpty()) {
        QVERIFY2(config.status().ok(), qPrintable(errorOf(config.status())));
    } else {
        QVERIFY(!config.status().ok());
        QVERIFY2(config.status().error().contains(error), qPrintable(config.status().error()));
    }
    const ConfigGeneral assetGeneral = ConfigGeneral::fromJson(assetJson(QStringLiteral("general_config"))).value();
    const ConfigApp assetApp = ConfigApp::fromJson(assetJson(QStringLiteral("app_config"))).value();
    // The level decides each member. With an empty app_config.json it is Loaded::general, so
    // general() equals the asset while app() and s3() keep their defaults. The default of
    // general() is builtIn(), not an empty object.
    QCOMPARE(config.general(), loaded >= Loaded::general ? assetGeneral : ConfigGeneral::builtIn());
    QCOMPARE(config.app(), loaded >= Loaded::app ? assetApp : ConfigApp{});
    QCOMPARE(config.s3(), loaded >= Loaded::s3 ? m_installationS3 : ConfigS3{});
    QCOMPARE(config.countries().empty(), loaded < Loaded::countries);
    // A pass that stops among the templates has loaded the ones before the broken one.
    const bool templatesLoaded = loaded >= Loaded::countries;
    for (const QString& name : ConfigService::parameters().mid(4)) {
        const bool expectEmpty = name == emptyTemplate || !templatesLoaded;
        QVERIFY2(config.templateFor(name).empty() == expectEmpty, qPrintable(name));
    }
}

// A repeated pass replaces members step by step and does not roll back: what precedes the failing
// template is new, and the failing one and those after it keep their old values.
void tst_ConfigService::failedRepeatPassKeepsPreviousValues() {
    const QString folder = copyAssets();
    QVERIFY(!folder.isEmpty());
    ConfigService config(folder);
    config.onInit();
    QVERIFY(config.status().ok());
    const auto membership = config.templateFor(QStringLiteral("template_membership"));
    const auto wirelessRouter = config.templateFor(QStringLiteral("template_wireless_router"));

    nlohmann::ordered_json general = assetJson(QStringLiteral("general_config"));
    general["app"]["name"] = "Orvi Next";
    QVERIFY(writeFile(folder + QStringLiteral("/general_config.json"), QByteArray::fromStdString(general.dump())));
    nlohmann::ordered_json apiCredential = assetJson(QStringLiteral("template_api_credential"));
    // Dropping the first field changes the size, so the check below can tell the new template from
    // the old one.
    apiCredential.erase(apiCredential.begin());
    QVERIFY(writeFile(folder + QStringLiteral("/template_api_credential.json"),
                      QByteArray::fromStdString(apiCredential.dump())));
    // Valid JSON, but the entry does not convert to a template field, so the pass fails at this
    // parameter and never gets to template_wireless_router.
    QVERIFY(writeFile(folder + QStringLiteral("/template_membership.json"), "[{\"identifier\": 5}]"));

    QVERIFY(!config.populate().ok());

    QVERIFY2(config.status().error().startsWith(QStringLiteral("template_membership: ")),
             qPrintable(config.status().error()));
    QCOMPARE(config.general().app.name, QStringLiteral("Orvi Next"));
    QCOMPARE(config.templateFor(QStringLiteral("template_api_credential")).size(), apiCredential.size());
    QCOMPARE(config.templateFor(QStringLiteral("template_membership")), membership);
    QCOMPARE(config.templateFor(QStringLiteral("template_wireless_router")), wirelessRouter);
}

// Runs on QCoreApplication, so no display is needed. The .moc include after it is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_ConfigService)
#include "tst_config_service.moc"
