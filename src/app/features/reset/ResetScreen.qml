import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import Orvi

ScreenPage {
    objectName: "resetScreen"
    busy: controller.busy
    showBack: true
    barTitle: AppController.text("reset")
    ResetScreenController { id: controller }

    AppIcon {
        glyph: Icons.warning
        size: 100
        color: Theme.danger
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: AppController.text("reset") + " " + AppController.name
        font.pixelSize: Theme.textHeadline
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Your local vault.orvi and wallet.json file be deleted"
        color: Theme.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    Label {
        text: "Make sure you have a backup of your vault file and master mnemonic seed phrase before you proceed"
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    RowLayout {
        Layout.fillWidth: true
        Button {
            objectName: "cancelButton"
            text: AppController.text("cancel")
            Layout.fillWidth: true
            onClicked: controller.cancel()
        }
        Button {
            objectName: "resetButton"
            text: AppController.text("reset")
            Material.background: Theme.danger
            Material.foreground: Theme.onPrimary
            Layout.fillWidth: true
            onClicked: controller.reset()
        }
    }
}
