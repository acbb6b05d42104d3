#pragma once

#include "records/HiveOrviField.h"
#include "records/OrviEnums.h"

#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>

// One form control of an item's field: what the item screen shows, and what it reads back when saving.
// This base serves the controls that edit nothing (section, time, datetime, coordinates, divider, spacer).
class FormField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by FieldParser")
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QUrl component READ component CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString identifier READ identifier CONSTANT)
    Q_PROPERTY(QString inputName READ inputName CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString storedValue READ storedValue CONSTANT)

public:
    FormField(OrviFieldType type, HiveOrviField* field, QObject* parent);

    // The OrviFieldType name, e.g. "password".
    QString type() const { return fieldTypeName(m_type); }
    OrviFieldType fieldType() const { return m_type; }
    // The QML control showing it, e.g. qrc:/Orvi/features/item/fields/PasswordFormField.qml.
    QUrl component() const;
    // The validator's message; empty while valid.
    QString error() const { return m_error; }
    // The field this control edits; null for the controls built without one (time, datetime, coordinates, divider,
    // spacer).
    HiveOrviField* field() const { return m_field; }

    QString identifier() const;
    // The objectName of the control's main input: "field_" + identifier; empty without a field.
    QString inputName() const;
    QString label() const;
    virtual QString hint() const;
    // The field's value when the control was built (the heading of a section); empty when absent.
    QString storedValue() const;

    // QString for text controls, QVariantMap (six keys) for the address; an invalid QVariant when the value is not
    // read.
    virtual QVariant value() const { return {}; }
    // Runs every validator as at save time, sets error, and returns true when the control's text is acceptable.
    Q_INVOKABLE virtual bool validate() { return true; }

    // The QML file name (without ".qml") of the control of a field type; empty for tags.
    static QString controlName(OrviFieldType type);

signals:
    void errorChanged();

protected:
    void setError(const QString& error);

private:
    OrviFieldType m_type;
    HiveOrviField* m_field;
    QString m_error;
};
