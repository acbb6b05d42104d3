import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

ScreenPage {
    objectName: "createPasswordScreen"
    busy: controller.busy
    CreatePasswordScreenController { id: controller }

    Label {
        text: AppController.text("master_password")
        font.pixelSize: Theme.textHeadline
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "This will be the password to unlock the wallet.json file which also secures the vault.orvi with the private key"
        color: Theme.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    PasswordField {
        id: passwordField
        Layout.fillWidth: true
        fieldName: "passwordField"
        placeholderText: AppController.text("password")
        text: controller.password
        hidden: controller.passwordHidden
        error: controller.passwordError
        onEdited: (value) => controller.password = value
        onToggleHidden: controller.passwordHidden = !controller.passwordHidden
        onSubmitted: confirmationField.field.forceActiveFocus()
        Component.onCompleted: field.forceActiveFocus()
    }
    PasswordField {
        id: confirmationField
        Layout.fillWidth: true
        fieldName: "confirmationField"
        placeholderText: AppController.text("confirm_password")
        text: controller.confirmation
        hidden: controller.confirmationHidden
        error: controller.confirmationError
        onEdited: (value) => controller.confirmation = value
        onToggleHidden: controller.confirmationHidden = !controller.confirmationHidden
        onSubmitted: controller.confirm()
    }
    Label {
        text: "Use a password that has at least 8 characters, one uppercase letter, one lowercase letter, and one symbol"
        color: Theme.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    RowLayout {
        Layout.fillWidth: true
        Button {
            objectName: "confirmButton"
            text: AppController.text("confirm")
            highlighted: true
            // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
            Material.accent: Theme.primary
            Layout.fillWidth: true
            onClicked: controller.confirm()
        }
        Button {
            objectName: "generateButton"
            text: AppController.text("generate")
            Layout.fillWidth: true
            onClicked: controller.generate()
        }
    }
}
