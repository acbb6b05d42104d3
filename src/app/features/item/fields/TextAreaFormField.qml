import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A text of 3 to 5 visible lines; longer texts scroll.
ColumnLayout {
    id: root
    property FormFieldText formField
    readonly property real lineHeight: fontMetrics.lineSpacing
    spacing: Theme.spacingHair

    FontMetrics { id: fontMetrics; font: area.font }
    FormLabel { text: root.formField.label; active: area.activeFocus }
    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(Math.max(area.implicitHeight, 3 * root.lineHeight + area.topPadding
                                                  + area.bottomPadding),
                                         5 * root.lineHeight + area.topPadding + area.bottomPadding)
        TextArea {
            id: area
            objectName: root.formField.inputName
            Accessible.name: root.formField.label !== "" ? root.formField.label : root.formField.hint
            wrapMode: TextEdit.Wrap
            placeholderText: root.formField.hint
            placeholderTextColor: Theme.placeholder
            Component.onCompleted: text = root.formField.text
            onTextChanged: if (text !== root.formField.text) root.formField.edit(text)
        }
    }
}
