/*
 * Loads the built-in configuration in one synchronous pass over JSON assets and holds the results
 * for the rest of the program. onInit() runs init(), which calls populate(); that stores the
 * outcome of runPass() in m_status. For a JSON parameter, runPass() goes through
 * obtainLocalParameter() for the bytes, decodeParameter() for the JSON, and recordOf() or listOf()
 * for typed values, then moves the result into its member. Errors travel up as Result failures,
 * and nothing is rolled back. templateFor() relies on the same name order that runPass() uses to
 * fill m_templates.
 */
#include "ConfigService.h"

#include "DefaultS3Config.h"
#include "common/JsonFields.h"

#include <QFile>

using nlohmann::ordered_json;

namespace {

// These four names are shared by the list in parameters() and the reads in runPass(), so the
// spelling cannot drift between them. Each is also the asset's file name without ".json".
const QString kGeneral = QStringLiteral("general_config");
const QString kApp = QStringLiteral("app_config");
const QString kS3 = QStringLiteral("s3_config");
const QString kCountries = QStringLiteral("choices_country");
// Index in parameters() of the first template, after the four names above. Entries 4 to 24 map to
// m_templates slots 0 to 20, so a new name placed before the templates means raising this too.
constexpr int kFirstTemplate = 4;

// templateFor() returns a reference, so its "nothing found" answer has to be an object that
// outlives the call.
const std::vector<HiveOrviField> kNoTemplate;

// A parameter whose value is one JSON object read with Record::fromJson.
template <typename Record> Result<Record> recordOf(const QString& name, const Result<ordered_json>& json) {
    // A failure from decodeParameter() already names the parameter or its file, so it is passed on
    // as it is. Only errors from fromJson(), which is not given the name, get the prefix below.
    if (!json) {
        return json.failure();
    }
    auto record = Record::fromJson(json.value());
    if (!record) {
        return Result<Record>::fail(name + QStringLiteral(": ") + record.error());
    }
    return record;
}

// A parameter whose value is a JSON array, each element read with Element::fromJson, in array order.
template <typename Element> Result<std::vector<Element>> listOf(const QString& name, const Result<ordered_json>& json) {
    if (!json) {
        return json.failure();
    }
    // An empty array is accepted and gives an empty list. Any other JSON kind, null and object
    // included, is a type error.
    if (!json.value().is_array()) {
        return Result<std::vector<Element>>::fail(
            JsonFields::typeError(JsonFields::kindName(json.value()), QStringLiteral("List<dynamic>"), name));
    }
    std::vector<Element> list;
    list.reserve(json.value().size());
    for (const ordered_json& entry : json.value()) {
        auto element = Element::fromJson(entry);
        // One bad element fails the whole list, so a caller never stores a partly read one. The
        // message names the parameter but not the position of the element.
        if (!element) {
            return Result<std::vector<Element>>::fail(name + QStringLiteral(": ") + element.error());
        }
        list.push_back(std::move(element).value());
    }
    return list;
}

} // namespace

// The order matters: runPass() and templateFor() turn positions in this list into slots of
// m_templates. New templates go at the end part of the list, together with a higher
// kTemplateCount.
const QStringList& ConfigService::parameters() {
    static const QStringList names = {
        kGeneral,
        kApp,
        kS3,
        kCountries,
        QStringLiteral("template_api_credential"),
        QStringLiteral("template_bank_account"),
        QStringLiteral("template_cash_card"),
        QStringLiteral("template_crypto_wallet"),
        QStringLiteral("template_database"),
        QStringLiteral("template_drivers_license"),
        QStringLiteral("template_email_account"),
        QStringLiteral("template_encryption"),
        QStringLiteral("template_identity"),
        QStringLiteral("template_login"),
        QStringLiteral("template_medical_record"),
        QStringLiteral("template_membership"),
        QStringLiteral("template_note"),
        QStringLiteral("template_outdoor_license"),
        QStringLiteral("template_passport"),
        QStringLiteral("template_password"),
        QStringLiteral("template_rewards_program"),
        QStringLiteral("template_server"),
        QStringLiteral("template_social_security"),
        QStringLiteral("template_software_license"),
        QStringLiteral("template_wireless_router"),
    };
    return names;
}

ConfigService::ConfigService(QString assetBase) : m_assetBase(std::move(assetBase)) {
    // obtainLocalParameter() joins folder and name without a separator, so the slash is guaranteed
    // here: "/tmp/cfg" becomes "/tmp/cfg/", and an empty base becomes "/".
    if (!m_assetBase.endsWith(QLatin1Char('/'))) {
        m_assetBase += QLatin1Char('/');
    }
}

void ConfigService::onInit() {
    init();
    m_console.info(QStringLiteral("onInit"));
}

void ConfigService::init() {
    // The files are compiled in and small (a few milliseconds for all of them), so the pass runs at once and
    // every screen built afterwards sees the loaded values.
    m_console.warning(QStringLiteral("Not Supported"));
    const Result<void> pass = populate();
    if (!pass) {
        // A broken asset is a packaging fault: nobody can act on it at run time, so it is reported, and the
        // members that did not load keep their defaults.
        m_console.error(QStringLiteral("populate error: ") + pass.error());
    }
}

void ConfigService::fetch() {
    m_console.warning(QStringLiteral("Not Supported"));
}

Result<void> ConfigService::populate() {
    // The outcome is kept as well as returned, because init() only logs it and later callers can
    // still ask status().
    m_status = runPass();
    return m_status;
}

Result<void> ConfigService::runPass() {
    auto general = recordOf<ConfigGeneral>(kGeneral, decodeParameter(kGeneral));
    if (!general) {
        return general.failure();
    }
    // Stored only after the check above, so a failed parameter leaves its member untouched. The
    // same holds for the other parsed parameters below.
    m_general = std::move(general).value();

    auto app = recordOf<ConfigApp>(kApp, decodeParameter(kApp));
    if (!app) {
        return app.failure();
    }
    m_app = std::move(app).value();

    // Without a remote service "s3_config" is not read at all: the S3 configuration is the installation's.
    m_s3 = DefaultS3Config::load();

    auto countries = listOf<HiveOrviFieldChoices>(kCountries, decodeParameter(kCountries));
    if (!countries) {
        return countries.failure();
    }
    m_countries = std::move(countries).value();

    for (int i = 0; i < kTemplateCount; ++i) {
        // With i = 0 this is entry 4, "template_api_credential"; with i = 20 it is entry 24,
        // "template_wireless_router". at() asserts in debug builds if the list is shorter than
        // kFirstTemplate + kTemplateCount.
        const QString& name = parameters().at(kFirstTemplate + i);
        auto fields = listOf<HiveOrviField>(name, decodeParameter(name));
        if (!fields) {
            return fields.failure();
        }
        m_templates[size_t(i)] = std::move(fields).value();
    }

    m_console.info(QStringLiteral("populated"));
    return Result<void>::success();
}

const std::vector<HiveOrviField>& ConfigService::templateFor(const QString& parameter) const {
    // indexOf() gives -1 for an unknown name, which becomes -5 here, and "app_config" gives 1 - 4
    // = -3. Both fall below zero, so the one range check covers unknown names and parameters that
    // are not templates.
    const qsizetype index = parameters().indexOf(parameter) - kFirstTemplate;
    if (index < 0 || index >= kTemplateCount) {
        return kNoTemplate;
    }
    return m_templates[size_t(index)];
}

Result<QByteArray> ConfigService::obtainLocalParameter(const QString& name) const {
    const QString path = m_assetBase + name + QStringLiteral(".json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result<QByteArray>::fail(
            QStringLiteral("Unable to load asset: \"%1\" (%2)").arg(path, file.errorString()));
    }
    QByteArray bytes = file.readAll();
    // readAll() returns an empty array both for an empty file and for a failed read, so this check
    // catches the two cases before the parser sees them.
    if (bytes.isEmpty()) {
        return Result<QByteArray>::fail(QStringLiteral("empty local config parameter: ") + name);
    }
    return bytes;
}

Result<ordered_json> ConfigService::decodeParameter(const QString& name) const {
    const auto text = obtainLocalParameter(name);
    if (!text) {
        return text.failure();
    }
    // This overload of parse() throws on malformed text. The exception is turned into a failure
    // here, so callers deal with Result alone.
    try {
        return ordered_json::parse(text.value().begin(), text.value().end());
    } catch (const ordered_json::exception& e) {
        return Result<ordered_json>::fail(
            QStringLiteral("FormatException (%1): %2").arg(name, QString::fromUtf8(e.what())));
    }
}
