import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A one-line text input over a FormFieldText: every edit goes through the control's filters (what they drop never
// shows), and its message is shown below. Password-like inputs set `secret` and get an eye button.
ColumnLayout {
    id: root
    property FormFieldText formField
    property alias input: input
    property alias label: caption.text
    property alias placeholderText: input.placeholderText
    property int inputHints: Qt.ImhNone
    property ObscuringController obscuring: null
    property bool trailingButton: obscuring !== null
    property string trailingGlyph: obscuring ? obscuring.glyph : ""
    property string trailingName: root.formField.inputName + "Eye"
    // What a screen reader calls the input and its eye button.
    readonly property string spokenLabel: caption.text !== "" ? caption.text : root.formField.hint
    signal trailingClicked()
    spacing: Theme.spacingHair

    FormLabel { id: caption; text: root.formField.label; active: input.activeFocus }
    TextField {
        id: input
        objectName: root.formField.inputName
        Accessible.name: root.spokenLabel
        Layout.fillWidth: true
        placeholderText: root.formField.hint
        placeholderTextColor: Theme.placeholder
        inputMethodHints: root.inputHints
        echoMode: root.obscuring && root.obscuring.obscured ? TextInput.Password : TextInput.Normal
        rightPadding: root.trailingButton ? trailing.width + 4 : leftPadding
        Component.onCompleted: {
            text = root.formField.text
            // What a screen reader announces of a password field, which Qt Quick gives no name. Qt Quick sets the
            // description to the placeholder as the field is completed, so it is given after that.
            if (root.formField.hint === "")
                Accessible.description = root.spokenLabel
        }
        onTextEdited: {
            const typed = text
            const position = cursorPosition
            const kept = root.formField.edit(typed)
            if (kept !== typed) {
                text = kept
                cursorPosition = Math.max(0, position - (typed.length - kept.length))
            }
        }

        ToolButton {
            id: trailing
            objectName: root.trailingName
            visible: root.trailingButton
            anchors.right: parent.right
            // centred on the text line, which sits above the middle of a Material text field
            y: input.topPadding + (input.height - input.topPadding - input.bottomPadding - height) / 2
            contentItem: AppIcon { glyph: root.trailingGlyph; color: Material.foreground }
            // Named after its field: a form may have several (a password and a two-factor secret).
            Accessible.name: root.obscuring ? (root.obscuring.obscured ? "Show " : "Hide ") + root.spokenLabel
                                            : root.trailingName
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 600
            onClicked: root.obscuring ? root.obscuring.toggle() : root.trailingClicked()
        }
    }
    Connections {
        target: root.formField
        function onTextChanged() {
            if (input.text !== root.formField.text)
                input.text = root.formField.text
        }
    }
    FormError {
        objectName: root.formField.inputName + "Error"
        text: root.formField.error
    }
}
