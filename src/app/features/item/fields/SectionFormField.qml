import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A heading between groups of fields: the caption in capitals over a thin rule, at 60% opacity.
ColumnLayout {
    id: root
    property FormField formField
    property string caption: formField ? formField.storedValue : ""
    opacity: 0.6
    spacing: Theme.spacingTiny

    Label {
        objectName: root.formField && root.formField.inputName !== "" ? root.formField.inputName : "sectionCaption"
        text: root.caption.toUpperCase()
        color: Theme.accentText
        font.pixelSize: Theme.textCaption
        font.bold: true
        Layout.topMargin: Theme.spacingSmall
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.accentText
    }
}
