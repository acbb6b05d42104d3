/*
 * Splits an address field's extra object into five editable texts and a country drop-down, and
 * joins them again on demand. The country is a field made up here and edited by a nested
 * FormFieldChoices. Edits stay in the control: extra builds a new object and leaves the stored one
 * as it is.
 */
#include "FormFieldAddress.h"

namespace {

QString textOf(const nlohmann::ordered_json& extra, const char* key) {
    const auto it = extra.find(key);
    if (it == extra.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

// Keeps a missing text apart from an empty one, so an address without a country starts with
// nothing chosen and is written back as null.
std::optional<QString> optionalTextOf(const nlohmann::ordered_json& extra, const char* key) {
    const auto it = extra.find(key);
    if (it == extra.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

HiveOrviField countryField(const nlohmann::ordered_json& extra, std::vector<HiveOrviFieldChoices> countries) {
    HiveOrviField field;
    field.identifier = QStringLiteral("country");
    field.type = fieldTypeName(OrviFieldType::choices);
    field.data.label = QStringLiteral("Country");
    field.data.value = optionalTextOf(extra, "country");
    field.data.choices = std::move(countries);
    return field;
}

} // namespace

// m_country keeps a pointer to m_countryField, so that member must stay declared ahead of it and
// be filled first.
FormFieldAddress::FormFieldAddress(HiveOrviField* field, std::vector<HiveOrviFieldChoices> countries, QObject* parent)
    : FormField(OrviFieldType::address, field, parent), m_street1(textOf(*field->data.extra, "street1")),
      m_street2(textOf(*field->data.extra, "street2")), m_city(textOf(*field->data.extra, "city")),
      m_state(textOf(*field->data.extra, "state")), m_zip(textOf(*field->data.extra, "zip")),
      m_countryField(countryField(*field->data.extra, std::move(countries))),
      m_country(new FormFieldChoices(&m_countryField, this)) {}

// The five setters share this and one signal, so a change to one part makes bindings to all five
// read again. Setting an equal text emits nothing.
void FormFieldAddress::setPart(QString& part, const QString& text) {
    if (part == text) {
        return;
    }
    part = text;
    emit partsChanged();
}

QVariant FormFieldAddress::value() const {
    const auto country = m_country->selected();
    return QVariantMap{
        {QStringLiteral("street1"), m_street1}, {QStringLiteral("street2"), m_street2},
        {QStringLiteral("city"), m_city},       {QStringLiteral("state"), m_state},
        {QStringLiteral("zip"), m_zip},         {QStringLiteral("country"), country ? QVariant(*country) : QVariant()},
    };
}

nlohmann::ordered_json FormFieldAddress::extra() const {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result["street1"] = m_street1.toStdString();
    result["street2"] = m_street2.toStdString();
    result["city"] = m_city.toStdString();
    result["state"] = m_state.toStdString();
    result["zip"] = m_zip.toStdString();
    const auto country = m_country->selected();
    result["country"] = country ? nlohmann::ordered_json(country->toStdString()) : nlohmann::ordered_json();
    const auto& stored = *field()->data.extra;
    // Stored keys are added only where the result has none, so old values cannot replace edits. A
    // stored zip "1" edited to "2" with an extra key "note" gives the six keys with zip "2", then
    // note.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!result.contains(it.key())) {
            result[it.key()] = it.value();
        }
    }
    return result;
}
