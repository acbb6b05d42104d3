/*
 * Checks TemplateParser::parse(), which turns a category name into the list of fields that
 * ConfigService holds for it. parse() takes no service as an argument and finds it in the global
 * ServiceRegistry, so a test registers one first unless its absence is the point. The outcomes are
 * kept apart: an unknown category or an unregistered service is an error, while a service that
 * loaded nothing gives a successful but empty list. cleanup() empties the registry so that no test
 * sees the service of the one before.
 */
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/TemplateParser.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_TemplateParser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void categoryGivesItsTemplate_data();
    void categoryGivesItsTemplate();
    void unknownCategoryFails_data();
    void unknownCategoryFails();
    void beforeConfigurationLoadedTemplateIsEmpty();
    void withoutServiceFails();
    void callerEditsACopy();

private:
    ConfigService& loadedService();
};

void tst_TemplateParser::initTestCase() {
    // The tests read the compiled-in assets; the S3 file plays no part here.
    qputenv("ORVI_S3_CONFIG", "/nonexistent/orvi/s3.json");
    QLoggingCategory::setFilterRules(QStringLiteral("orvi=false"));
}

// withoutServiceFails() depends on this, as it runs after tests that registered a service.
void tst_TemplateParser::cleanup() {
    ServiceRegistry::global().clear();
}

// put() loads the assets before it returns, so the service can be used at once. The reference
// belongs to the registry and must not be used after cleanup().
ConfigService& tst_TemplateParser::loadedService() {
    return ServiceRegistry::global().put<ConfigService>(std::make_shared<ConfigService>());
}

// One row for each of the 21 template parameters, that is the 25 parameters without the first
// four. The table is written by hand, so a new template needs its own row.
void tst_TemplateParser::categoryGivesItsTemplate_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("parameter");

    // clang-format off
    QTest::addRow("cryptoWallet") << "cryptoWallet" << "template_crypto_wallet";
    QTest::addRow("login") << "login" << "template_login";
    QTest::addRow("password") << "password" << "template_password";
    QTest::addRow("identity") << "identity" << "template_identity";
    QTest::addRow("note") << "note" << "template_note";
    QTest::addRow("cashCard") << "cashCard" << "template_cash_card";
    QTest::addRow("bankAccount") << "bankAccount" << "template_bank_account";
    QTest::addRow("medicalRecord") << "medicalRecord" << "template_medical_record";
    QTest::addRow("passport") << "passport" << "template_passport";
    QTest::addRow("server") << "server" << "template_server";
    QTest::addRow("softwareLicense") << "softwareLicense" << "template_software_license";
    QTest::addRow("apiCredential") << "apiCredential" << "template_api_credential";
    QTest::addRow("database") << "database" << "template_database";
    QTest::addRow("driversLicense") << "driversLicense" << "template_drivers_license";
    // The one category that breaks the naming pattern: cryptoWallet gives template_crypto_wallet,
    // but email does not give template_email. The names therefore cannot be derived from each
    // other by a rule.
    QTest::addRow("email is the e-mail account") << "email" << "template_email_account";
    QTest::addRow("membership") << "membership" << "template_membership";
    QTest::addRow("outdoorLicense") << "outdoorLicense" << "template_outdoor_license";
    QTest::addRow("rewardsProgram") << "rewardsProgram" << "template_rewards_program";
    QTest::addRow("socialSecurity") << "socialSecurity" << "template_social_security";
    QTest::addRow("wirelessRouter") << "wirelessRouter" << "template_wireless_router";
    QTest::addRow("encryption") << "encryption" << "template_encryption";
    // clang-format on
}

void tst_TemplateParser::categoryGivesItsTemplate() {
    QFETCH(QString, category);
    QFETCH(QString, parameter);
    const ConfigService& config = loadedService();
    // Holds although ORVI_S3_CONFIG names a path with no file: missing S3 settings do not make the
    // pass fail.
    QVERIFY(config.status().ok());

    const auto fields = TemplateParser::parse(category);

    // The message may be built even when the check holds, so error() is read only from a failed
    // result.
    QVERIFY2(fields.ok(), qPrintable(fields.ok() ? QString() : fields.error()));
    QVERIFY(!fields.value().empty());
    QCOMPARE(fields.value(), config.templateFor(parameter));
    // Each category has its own template: no two categories may share a parameter by a slip in the table.
    for (const QString& other : ConfigService::parameters().mid(4)) {
        // Compares contents, not names, so the test also needs the template assets to differ from
        // one another.
        if (other != parameter) {
            QVERIFY2(config.templateFor(other) != fields.value(), qPrintable(other));
        }
    }
}

// The match is exact and case-sensitive, and neither a parameter name nor a name formed from one
// is accepted as a category.
void tst_TemplateParser::unknownCategoryFails_data() {
    QTest::addColumn<QString>("category");

    QTest::addRow("none") << "none";
    QTest::addRow("empty") << "";
    QTest::addRow("case differs") << "Login";
    QTest::addRow("parameter name") << "template_login";
    QTest::addRow("e-mail account by its template's name") << "emailAccount";
}

void tst_TemplateParser::unknownCategoryFails() {
    QFETCH(QString, category);
    // With a service registered, the error can only come from the category.
    loadedService();

    const auto fields = TemplateParser::parse(category);

    QVERIFY(!fields.ok());
    // The category is appended as given, so for the empty one the message ends after the colon and
    // space.
    QCOMPARE(fields.error(), QStringLiteral("Failed to parse unknown template: ") + category);
}

// The folder holds no asset files, so nothing is loaded, yet parse() succeeds. A caller must check
// for an empty list as well as ok() before using the first field.
void tst_TemplateParser::beforeConfigurationLoadedTemplateIsEmpty() {
    QTemporaryDir emptyFolder;
    QVERIFY(emptyFolder.isValid());
    ServiceRegistry::global().put<ConfigService>(std::make_shared<ConfigService>(emptyFolder.path()));

    const auto fields = TemplateParser::parse(QStringLiteral("login"));

    QVERIFY(fields.ok());
    QVERIFY(fields.value().empty());
}

void tst_TemplateParser::withoutServiceFails() {
    const auto fields = TemplateParser::parse(QStringLiteral("login"));

    QVERIFY(!fields.ok());
    QCOMPARE(fields.error(), QStringLiteral("ConfigService is not registered"));
}

void tst_TemplateParser::callerEditsACopy() {
    const ConfigService& config = loadedService();
    auto fields = TemplateParser::parse(QStringLiteral("login"));
    QVERIFY(fields.ok());
    // Copied before the edits, so it still shows the service's state if the edits were to reach
    // it.
    const auto held = config.templateFor(QStringLiteral("template_login"));

    // Changes a value inside an element and then the length of the list, so sharing at either
    // level would show. front() needs a non-empty list, which the login asset provides.
    fields.value().front().data.value = QStringLiteral("typed by the user");
    fields.value().pop_back();

    QCOMPARE(config.templateFor(QStringLiteral("template_login")), held);
}

QTEST_GUILESS_MAIN(tst_TemplateParser)
#include "tst_template_parser.moc"
