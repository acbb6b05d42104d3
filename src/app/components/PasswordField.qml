import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A password field with an eye button and its validation message below.
ColumnLayout {
    id: root
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property bool hidden: true
    property string error
    property string fieldName: "passwordField"
    property alias field: field
    signal edited(string text)
    signal toggleHidden()
    signal submitted()
    spacing: Theme.spacingHair

    TextField {
        id: field
        objectName: root.fieldName
        Accessible.name: root.placeholderText
        // What a screen reader announces of a password field, which Qt Quick gives no name.
        Accessible.description: root.placeholderText
        Layout.fillWidth: true
        horizontalAlignment: TextInput.AlignHCenter
        placeholderTextColor: Theme.placeholder
        echoMode: root.hidden ? TextInput.Password : TextInput.Normal
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        rightPadding: eye.width + 8
        onTextEdited: root.edited(text)
        onAccepted: root.submitted()

        ToolButton {
            id: eye
            objectName: root.fieldName + "Eye"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: AppIcon { glyph: root.hidden ? Icons.eye : Icons.eyeSlash; color: Material.foreground }
            // Named after its field: a screen may have two (a password and its confirmation).
            Accessible.name: (root.hidden ? "Show " : "Hide ") + root.placeholderText
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 600
            onClicked: root.toggleHidden()
        }
    }
    Label {
        objectName: root.fieldName + "Error"
        visible: root.error !== ""
        text: root.error
        color: Theme.danger
        font.pixelSize: Theme.textCaption
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
