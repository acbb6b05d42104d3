import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvi

// An address: the field's label as a section caption, five texts and the country drop-down, 10 pixels apart.
ColumnLayout {
    id: root
    property FormFieldAddress formField
    readonly property string baseName: formField.inputName
    spacing: 10

    SectionFormField { caption: root.formField.label; Layout.fillWidth: true }
    AddressPart {
        label: "Street 1"; name: root.baseName + "_street1"; text: root.formField.street1
        hints: Qt.ImhNone; onEdited: (value) => root.formField.street1 = value
    }
    AddressPart {
        label: "Street 2"; name: root.baseName + "_street2"; text: root.formField.street2
        onEdited: (value) => root.formField.street2 = value
    }
    AddressPart {
        label: "City"; name: root.baseName + "_city"; text: root.formField.city
        onEdited: (value) => root.formField.city = value
    }
    AddressPart {
        label: "State / Province"; name: root.baseName + "_state"; text: root.formField.state
        onEdited: (value) => root.formField.state = value
    }
    AddressPart {
        label: "Zip Code"; name: root.baseName + "_zip"; text: root.formField.zip
        hints: Qt.ImhDigitsOnly; onEdited: (value) => root.formField.zip = value
    }
    CustomDropDownFormField {
        Layout.fillWidth: true
        formField: root.formField.country
        inputName: root.baseName + "_country"
    }
}
