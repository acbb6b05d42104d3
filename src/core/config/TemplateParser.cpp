/*
 * Turns an item category name into the field template for a new item. parse() maps the category to
 * a parameter name through a fixed table, then asks the registered ConfigService for the fields
 * held under that name. An unknown category and an absent service are failures, while a template
 * that has not loaded is a success with an empty list.
 */
#include "TemplateParser.h"

#include "ConfigService.h"
#include "common/ServiceRegistry.h"

#include <array>

namespace {

// One row of the mapping. The parameter must be spelled exactly as in ConfigService::parameters():
// templateFor() answers an unknown name with an empty list, so a typo here would show up as an
// item without fields and not as an error.
struct CategoryTemplate {
    const char* category;
    const char* parameter;
};

// Compared in this order; the first equal name wins.
constexpr std::array<CategoryTemplate, ConfigService::kTemplateCount> kTemplates = {{
    {"cryptoWallet", "template_crypto_wallet"},
    {"login", "template_login"},
    {"password", "template_password"},
    {"identity", "template_identity"},
    {"note", "template_note"},
    {"cashCard", "template_cash_card"},
    {"bankAccount", "template_bank_account"},
    {"medicalRecord", "template_medical_record"},
    {"passport", "template_passport"},
    {"server", "template_server"},
    {"softwareLicense", "template_software_license"},
    {"apiCredential", "template_api_credential"},
    {"database", "template_database"},
    {"driversLicense", "template_drivers_license"},
    {"email", "template_email_account"},
    {"membership", "template_membership"},
    {"outdoorLicense", "template_outdoor_license"},
    {"rewardsProgram", "template_rewards_program"},
    {"socialSecurity", "template_social_security"},
    {"wirelessRouter", "template_wireless_router"},
    {"encryption", "template_encryption"},
}};

} // namespace

QString TemplateParser::parameterFor(const QString& category) {
    for (const CategoryTemplate& entry : kTemplates) {
        // The match is exact and case-sensitive: "login" is found, "Login" is not.
        if (category == QLatin1String(entry.category)) {
            return QLatin1String(entry.parameter);
        }
    }
    return {};
}

Result<std::vector<HiveOrviField>> TemplateParser::parse(const QString& category) {
    // For "email" this gives "template_email_account", entry 10 of ConfigService::parameters(), so
    // templateFor() below returns slot 10 - 4 = 6.
    const QString parameter = parameterFor(category);
    if (parameter.isEmpty()) {
        return Result<std::vector<HiveOrviField>>::fail(QStringLiteral("Failed to parse unknown template: ") +
                                                        category);
    }
    const ConfigService* config = ServiceRegistry::global().find<ConfigService>();
    if (!config) {
        return Result<std::vector<HiveOrviField>>::fail(QStringLiteral("ConfigService is not registered"));
    }
    // A copy: the item screen edits the fields of a new item, and the held template must stay as loaded.
    return config->templateFor(parameter);
}
