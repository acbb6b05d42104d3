import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

ScreenPage {
    objectName: "syncSettingScreen"
    SyncSettingScreenController { id: controller }

    AppIcon {
        glyph: Icons.cogs
        size: 100
        color: Theme.accentText
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Vault Management"
        font.pixelSize: Theme.textTitle
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Choose your preferred vault management feature"
        color: Theme.muted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label {
        objectName: "noStorageNotice"
        visible: !controller.storageReady
        text: "No cloud storage is set up on this computer yet, so Offline is chosen. Choose cloud sync to enter your own S3-compatible storage."
        color: Theme.secondaryText(Material.theme === Material.Dark)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    SyncChoice {
        objectName: "cloudSyncChoice"
        Layout.fillWidth: true
        glyph: Icons.cloud
        title: AppController.name + " Cloud Sync"
        subtitle: controller.storageReady ? "Securely keep multiple devices in sync in a decentralized cloud storage"
                                          : "Securely keep multiple devices in sync through your own S3-compatible storage"
        selected: controller.sync
        onChosen: controller.sync = true
    }
    SyncChoice {
        objectName: "offlineChoice"
        Layout.fillWidth: true
        glyph: Icons.unlink
        title: AppController.text("offline")
        subtitle: "Manually import/export offline vaults across your devices"
        selected: !controller.sync
        onChosen: controller.sync = false
    }
    Button {
        objectName: "continueButton"
        text: controller.sync && !controller.storageReady ? "Set Up Storage  \u2192" : AppController.text("continue") + "  \u2192"
        highlighted: true
        // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
        Material.accent: Theme.primary
        Layout.fillWidth: true
        onClicked: controller.continuePressed()
    }
}
