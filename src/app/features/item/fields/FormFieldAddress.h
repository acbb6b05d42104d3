#pragma once

#include "FormField.h"
#include "FormFieldChoices.h"

// The address control: five texts and a country drop-down, kept in the field's extra under "street1", "street2",
// "city", "state", "zip" and "country".
class FormFieldAddress : public FormField {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by FieldParser")
    Q_PROPERTY(QString street1 READ street1 WRITE setStreet1 NOTIFY partsChanged)
    Q_PROPERTY(QString street2 READ street2 WRITE setStreet2 NOTIFY partsChanged)
    Q_PROPERTY(QString city READ city WRITE setCity NOTIFY partsChanged)
    Q_PROPERTY(QString state READ state WRITE setState NOTIFY partsChanged)
    Q_PROPERTY(QString zip READ zip WRITE setZip NOTIFY partsChanged)
    Q_PROPERTY(FormFieldChoices* country READ country CONSTANT)

public:
    // The field must hold an extra object; countries are the choices of the country drop-down.
    FormFieldAddress(HiveOrviField* field, std::vector<HiveOrviFieldChoices> countries, QObject* parent);

    QString street1() const { return m_street1; }
    QString street2() const { return m_street2; }
    QString city() const { return m_city; }
    QString state() const { return m_state; }
    QString zip() const { return m_zip; }
    void setStreet1(const QString& text) { setPart(m_street1, text); }
    void setStreet2(const QString& text) { setPart(m_street2, text); }
    void setCity(const QString& text) { setPart(m_city, text); }
    void setState(const QString& text) { setPart(m_state, text); }
    void setZip(const QString& text) { setPart(m_zip, text); }
    FormFieldChoices* country() const { return m_country; }

    // The six keys: the five texts, and "country" the chosen value (null when none is chosen).
    QVariant value() const override;
    // The field's extra with the six keys replaced, in the order street1, street2, city, state, zip, country; any
    // other key the stored extra held is kept.
    nlohmann::ordered_json extra() const;

signals:
    void partsChanged();

private:
    void setPart(QString& part, const QString& text);

    QString m_street1;
    QString m_street2;
    QString m_city;
    QString m_state;
    QString m_zip;
    HiveOrviField m_countryField;
    FormFieldChoices* m_country;
};
