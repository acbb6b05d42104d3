pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A one-time-code secret (a password field holding an otpauth:// URI), shown as its live code and countdown rather
// than a masked password. Reveal shows the URI for editing; the QR code moves it to a phone.
ColumnLayout {
    id: root
    property FormFieldText formField
    spacing: 2

    OtpFormFieldController {
        id: otp
        uri: root.formField.text
    }

    FormLabel { text: root.formField.label; active: uriInput.activeFocus }
    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        ProgressRing {
            objectName: root.formField.inputName + "Countdown"
            visible: !otp.counted && otp.problem === ""
            value: otp.period > 0 ? otp.secondsLeft / otp.period : 0
            lineWidth: 3
            fillColor: otp.secondsLeft <= 5 ? Theme.danger : Material.primary
            Accessible.ignored: true
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            Label {
                anchors.centerIn: parent
                text: String(otp.secondsLeft)
                font.pixelSize: Math.round(11 * Theme.fontScale)
            }
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Label {
                objectName: root.formField.inputName + "Code"
                text: otp.problem !== "" ? otp.problem
                    : otp.code !== "" ? otp.code
                    : otp.counted ? "Counter-based code" : ""
                color: otp.problem !== "" ? Theme.danger : Material.foreground
                font.family: otp.problem !== "" ? Qt.application.font.family : "DejaVu Sans Mono"
                font.pixelSize: otp.problem !== "" || otp.code === "" ? Math.round(14 * Theme.fontScale)
                                                                       : Math.round(24 * Theme.fontScale)
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: root.formField.label + ": " + text
                    + (otp.code !== "" && !otp.counted ? ", " + otp.secondsLeft + " seconds left" : "")
                Layout.fillWidth: true
            }
            Label {
                objectName: root.formField.inputName + "NextCode"
                visible: otp.showNext
                text: "next " + otp.nextCode
                color: Theme.muted
                font.family: "DejaVu Sans Mono"
                font.pixelSize: Math.round(12 * Theme.fontScale)
            }
        }
        Button {
            objectName: root.formField.inputName + "ShowCode"
            visible: otp.counted
            flat: true
            text: "Show code"
            Accessible.name: "Show the next code of " + root.formField.label
            onClicked: otp.showNextCountedCode(root.formField)
        }
        ToolButton {
            objectName: root.formField.inputName + "Copy"
            enabled: otp.code !== ""
            Accessible.name: "Copy the code of " + root.formField.label
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 600
            contentItem: AppIcon { glyph: Icons.copy; color: Theme.accentText; opacity: parent.enabled ? 1 : 0.4 }
            onClicked: Utils.copySecret(otp.code)
        }
        ToolButton {
            objectName: root.formField.inputName + "Qr"
            enabled: otp.problem === ""
            Accessible.name: "QR code of " + root.formField.label
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 600
            contentItem: AppIcon { glyph: Icons.qrCode; color: Material.foreground; opacity: parent.enabled ? 1 : 0.4 }
            onClicked: {
                qrImage.source = otp.qrDataUrl()
                qrDialog.open()
            }
        }
        ToolButton {
            objectName: root.formField.inputName + "Eye"
            Accessible.name: (uriInput.visible ? "Hide " : "Show ") + root.formField.label + " URI"
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 600
            contentItem: AppIcon { glyph: uriInput.visible ? Icons.eyeSlash : Icons.eye; color: Material.foreground }
            onClicked: uriInput.visible = !uriInput.visible
        }
    }
    TextField {
        id: uriInput
        objectName: root.formField.inputName
        visible: false
        Accessible.name: root.formField.label + " URI"
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        Layout.fillWidth: true
        Component.onCompleted: text = root.formField.text
        onTextEdited: root.formField.edit(text)
        Connections {
            target: root.formField
            function onTextChanged() {
                if (uriInput.text !== root.formField.text)
                    uriInput.text = root.formField.text
            }
        }
    }
    FormError {
        objectName: root.formField.inputName + "Error"
        text: root.formField.error
    }

    Dialog {
        id: qrDialog
        objectName: root.formField.inputName + "QrDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        Overlay.modal: ModalDim {}
        title: "Scan with your phone"
        standardButtons: Dialog.Close
        onClosed: qrImage.source = ""
        ColumnLayout {
            spacing: 8
            Image {
                id: qrImage
                objectName: root.formField.inputName + "QrImage"
                smooth: false
                fillMode: Image.PreserveAspectFit
                Accessible.name: "QR code of the one-time-code secret"
                Layout.preferredWidth: Math.min(280, root.Window.width - 96)
                Layout.preferredHeight: Layout.preferredWidth
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: "Anyone who sees this code can make your one-time codes."
                color: Theme.muted
                wrapMode: Text.Wrap
                Layout.preferredWidth: Math.min(280, root.Window.width - 96)
            }
        }
    }
}
