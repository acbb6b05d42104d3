import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvi

// "Add field" → "One-time code": an otpauth:// URI, a bare base32 secret, or a QR code picture. The field joins the
// form only when the text makes codes; nothing is stored before the form is saved.
Dialog {
    id: dialog
    objectName: "oneTimeCodeDialog"
    required property ItemScreenController controller
    property string error: ""
    title: "One-time code"
    modal: true
    Overlay.modal: ModalDim {}
    parent: Overlay.overlay
    anchors.centerIn: parent
    focus: true
    contentWidth: Theme.wide ? 600 : Math.max(200, Utils.windowWidth - 96)

    function openEmpty() {
        field.text = ""
        dialog.error = ""
        open()
    }

    onOpened: field.forceActiveFocus()

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8

        Label {
            text: "Paste the otpauth:// link or the secret key the service shows, or choose a picture of its QR code."
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TextField {
            id: field
            objectName: "oneTimeCodeField"
            Accessible.name: "One-time code URI or secret"
            Layout.fillWidth: true
            placeholderText: "otpauth://totp/… or JBSW Y3DP EHPK 3PXP"
            placeholderTextColor: Theme.placeholder
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onTextEdited: dialog.error = ""
            onAccepted: addButton.clicked()
        }
        Button {
            objectName: "oneTimeCodeQrButton"
            text: "Choose QR code picture…"
            flat: true
            icon.source: ""
            onClicked: imageDialog.open()
        }
        Label {
            objectName: "oneTimeCodeError"
            visible: dialog.error !== ""
            text: dialog.error
            color: Theme.danger
            wrapMode: Text.Wrap
            font.pixelSize: Math.round(12 * Theme.fontScale)
            Layout.fillWidth: true
        }
    }

    FileDialog {
        id: imageDialog
        objectName: "oneTimeCodeImageDialog"
        title: "Choose a QR code picture"
        nameFilters: ["Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.webp)", "All files (*)"]
        onAccepted: dialog.readImage(selectedFile)
    }

    // Also what a test calls in place of the desktop's file chooser.
    function readImage(file) {
        const read = dialog.controller.readQrImage(file)
        if (read.error !== undefined) {
            dialog.error = read.error
            return
        }
        field.text = read.text
        dialog.error = ""
    }

    footer: DialogButtonBox {
        Button {
            objectName: "oneTimeCodeCancel"
            text: AppController.text("cancel")
            flat: true
            onClicked: dialog.close()
        }
        Button {
            id: addButton
            objectName: "oneTimeCodeAdd"
            text: "Add"
            flat: true
            onClicked: {
                dialog.error = dialog.controller.addOneTimeCode(field.text)
                if (dialog.error === "")
                    dialog.close()
            }
        }
    }
}
