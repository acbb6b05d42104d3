import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

ScreenPage {
    objectName: "unlockScreen"
    busy: controller.busy
    maxContentWidth: 300
    showBack: controller.passwordPrompt
    barTitle: controller.passwordPrompt ? AppController.name : ""
    UnlockScreenController { id: controller }

    AppLogo { size: 100; Layout.alignment: Qt.AlignHCenter }
    Label {
        text: AppController.name
        font.pixelSize: Theme.textHeadlineLarge
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        objectName: "unlockError"
        visible: controller.status === ScreenController.Error
        text: controller.statusMessage
        color: Theme.danger
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    PasswordField {
        id: passwordField
        Layout.fillWidth: true
        fieldName: "unlockPasswordField"
        placeholderText: AppController.text("master_password")
        text: controller.password
        hidden: controller.passwordHidden
        error: controller.passwordError
        onEdited: (value) => controller.password = value
        onToggleHidden: controller.passwordHidden = !controller.passwordHidden
        onSubmitted: controller.unlock()
        Component.onCompleted: field.forceActiveFocus()
    }
    Button {
        objectName: "unlockButton"
        text: controller.passwordPrompt ? AppController.text("proceed") : AppController.text("unlock")
        highlighted: true
        // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
        Material.accent: Theme.primary
        enabled: controller.canProceed
        Layout.fillWidth: true
        onClicked: controller.unlock()
    }
    Label {
        objectName: "attemptsLeftLabel"
        visible: !controller.passwordPrompt
        text: controller.attemptsLeft + " " + AppController.text("attempts_left")
        color: Theme.muted
        font.pixelSize: Theme.textCaption
        Layout.alignment: Qt.AlignHCenter
    }
}
