import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

ScreenPage {
    objectName: "welcomeScreen"
    WelcomeScreenController { id: controller }

    AppLogo { size: 100; Layout.alignment: Qt.AlignHCenter }
    Label {
        text: AppController.name
        font.pixelSize: Theme.textDisplay
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: AppController.shortDescription
        color: Theme.muted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label {
        objectName: "versionLabel"
        text: "v" + controller.appVersion
        color: Theme.muted
        font.pixelSize: Theme.textCaption
        Layout.alignment: Qt.AlignHCenter
    }
    MenuSeparator { Layout.fillWidth: true }
    Button {
        objectName: "createVaultButton"
        text: AppController.text("create_vault")
        highlighted: true
        // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
        Material.accent: Theme.primary
        Layout.fillWidth: true
        onClicked: controller.createVault()
    }
    Button {
        objectName: "importVaultButton"
        text: AppController.text("import_vault")
        flat: true
        Layout.fillWidth: true
        onClicked: controller.importVault()
    }
    Item { Layout.preferredHeight: 24 }
    Label {
        text: "By proceeding, you agree to our"
        color: Theme.muted
        Layout.alignment: Qt.AlignHCenter
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Button {
            objectName: "termsButton"
            text: "Terms of Service"
            flat: true
            onClicked: controller.openTerms()
        }
        Label { text: "and"; color: Theme.muted }
        Button {
            objectName: "privacyButton"
            text: "Privacy Policy"
            flat: true
            onClicked: controller.openPrivacy()
        }
    }
}
