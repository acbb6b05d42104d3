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
    spacing: 4

    Label {
        objectName: root.formField && root.formField.inputName !== "" ? root.formField.inputName : "sectionCaption"
        text: root.caption.toUpperCase()
        color: Theme.accentText
        font.pixelSize: Math.round(12 * Theme.fontScale)
        font.bold: true
        Layout.topMargin: 8
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.accentText
    }
}
