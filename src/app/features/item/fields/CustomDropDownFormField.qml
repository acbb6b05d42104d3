import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A drop-down over a FormFieldChoices: the field's label above, its hint while nothing is chosen, one entry per
// choice; picking an entry makes it the control's value.
ColumnLayout {
    id: root
    property FormFieldChoices formField
    property string inputName: formField.inputName
    spacing: Theme.spacingHair

    FormLabel { text: root.formField.label; active: combo.activeFocus || combo.popup.visible }
    FormComboBox {
        id: combo
        objectName: root.inputName
        Layout.fillWidth: true
        model: root.formField.names
        currentIndex: root.formField.currentIndex
        displayText: currentIndex < 0 ? root.formField.hint : currentText
        onActivated: (index) => root.formField.select(index)
    }
}
