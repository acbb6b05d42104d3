import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvi

// The vault as an archive file in a folder the user picks, after the vault password.
ScreenPage {
    id: screen
    objectName: "exportScreen"
    busy: controller.busy
    busyMessage: controller.statusMessage
    showBack: true
    ExportScreenController {
        id: controller
        onFolderRequested: folderDialog.open()
        onReplaceRequested: (target, keptAs) => replaceDialog.ask(target, keptAs)
        onFinished: Router.back()
    }

    AppIcon {
        glyph: Icons.fileExport
        size: 100
        color: Theme.accentText
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Export Vault File"
        font.pixelSize: Theme.textHeadline
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "You'll be prompted to save a (xxx.orvi) file. Please store it offline or in a secure digital cloud storage"
        color: Theme.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    Label {
        text: "Remember, your master mnemonic seed phrase that you backed up is the only key to decrypt your vault file"
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    Button {
        objectName: "exportButton"
        text: AppController.text("export")
        highlighted: true
        // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
        Material.accent: Theme.primary
        Layout.preferredWidth: 200
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: Theme.spacing
        onClicked: controller.unlock()
    }
    Label {
        objectName: "exportAttemptsLabel"
        text: controller.attempts + " " + AppController.text("attempts_left")
        color: Theme.muted
        font.pixelSize: Theme.textCaption
        Layout.alignment: Qt.AlignHCenter
    }

    FolderDialog {
        id: folderDialog
        objectName: "exportFolderDialog"
        title: "Choose Export Path"
        // The user's home, not wherever the application happened to be started from.
        currentFolder: StandardPaths.standardLocations(StandardPaths.HomeLocation)[0]
        onAccepted: controller.folderChosen(selectedFolder)
        onRejected: controller.folderCancelled()
    }

    ReplaceFileDialog {
        id: replaceDialog
        onAccepted: controller.replaceConfirmed()
        onRejected: controller.replaceDeclined()
    }
}
