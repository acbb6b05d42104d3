#include "ConfigGeneral.h"

#include "common/JsonFields.h"

namespace {

const QString kLogo = QStringLiteral("qrc:/assets/images/logo.png");

} // namespace

ConfigGeneral ConfigGeneral::builtIn() {
    ConfigGeneral general;
    general.developer.name = QStringLiteral("The Orvi Developers");
    general.developer.image = kLogo;
    general.developer.shortDescription = QStringLiteral("The people who build and look after Orvi.");
    general.app.name = QStringLiteral("Orvi");
    general.app.image = kLogo;
    general.app.shortDescription = QStringLiteral("Your secrets, sealed by a seed phrase only you hold.");
    return general;
}

nlohmann::ordered_json ConfigGeneral::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["developer"] = developer.toJson();
    json["app"] = app.toJson();
    return json;
}

Result<ConfigGeneral> ConfigGeneral::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "ConfigGeneral", JsonFields::Wording::typeCast);
    ConfigGeneral record;
    record.developer = fields.record<ConfigGeneralDeveloper>("developer");
    record.app = fields.record<ConfigGeneralApp>("app");
    return fields.finish(std::move(record));
}
