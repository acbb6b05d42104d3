import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvi

// One text of an address field, with its caption.
ColumnLayout {
    id: root
    property alias label: caption.text
    property string name
    property string text
    property int hints: Qt.ImhNone
    signal edited(string value)
    Layout.fillWidth: true
    spacing: Theme.spacingHair

    FormLabel { id: caption; active: partInput.activeFocus }
    TextField {
        id: partInput
        objectName: root.name
        Layout.fillWidth: true
        inputMethodHints: root.hints
        text: root.text
        onTextEdited: root.edited(text)
    }
}
