#pragma once

#include "ConfigApp.h"
#include "ConfigGeneral.h"
#include "ConfigS3.h"
#include "common/Console.h"
#include "records/HiveOrviField.h"

#include <QStringList>

#include <array>
#include <vector>

// The one source of what the publisher, not the user, decides: texts and links, limits, the S3 configuration, the
// countries of address fields and the 21 item templates. Values start as built-in defaults and are replaced, member
// by member, as each configuration parameter loads. This build has no remote configuration service: one pass reads
// the asset files "<asset base><parameter>.json" when the service is registered.
class ConfigService {
public:
    static inline const QString kDefaultAssetBase = QStringLiteral(":/assets/json/config/");
    static constexpr int kTemplateCount = 21;

    // The 25 parameter names, in the order defaults are gathered: general_config, app_config, s3_config,
    // choices_country, then the templates from template_api_credential to template_wireless_router.
    static const QStringList& parameters();

    // Built-in defaults. `assetBase` is the folder of the parameter files (the compiled-in resources unless a
    // test points elsewhere).
    explicit ConfigService(QString assetBase = kDefaultAssetBase);

    // Run by the service registry: the first load, then "onInit".
    void onInit();
    // Asks the remote service for fresh values; it does not exist on this platform, so this only logs.
    void fetch();
    // Whether a remote configuration service is used. Never on Linux and Windows; this build has none at all.
    static bool remoteSupported() { return false; }

    // One pass over every parameter in its fixed order, each member replaced as soon as its own parameter has
    // loaded. The first failure ends the pass: members replaced before it keep their new values, the rest keep
    // what they held. The S3 configuration is the installation's default (DefaultS3Config), not "s3_config".
    Result<void> populate();
    // The outcome of the last pass (success before any pass has run).
    const Result<void>& status() const { return m_status; }

    const QString& assetBase() const { return m_assetBase; }

    const ConfigGeneral& general() const { return m_general; }
    const ConfigApp& app() const { return m_app; }
    const ConfigS3& s3() const { return m_s3; }
    // The storage the user just set up, in place of what the last pass read.
    void setS3(ConfigS3 s3) { m_s3 = std::move(s3); }
    const std::vector<HiveOrviFieldChoices>& countries() const { return m_countries; }
    // The template held for a template parameter ("template_login"); empty before it loaded and for other names.
    const std::vector<HiveOrviField>& templateFor(const QString& parameter) const;

private:
    void init();
    Result<QByteArray> obtainLocalParameter(const QString& name) const;
    Result<nlohmann::ordered_json> decodeParameter(const QString& name) const;
    Result<void> runPass();

    Console m_console{QStringLiteral("ConfigService")};
    QString m_assetBase;
    Result<void> m_status;

    ConfigGeneral m_general = ConfigGeneral::builtIn();
    ConfigApp m_app;
    ConfigS3 m_s3;
    std::vector<HiveOrviFieldChoices> m_countries;
    std::array<std::vector<HiveOrviField>, kTemplateCount> m_templates;
};
