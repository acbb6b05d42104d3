import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvi

// An existing vault onto this device: from its copy in the cloud or from an archive file, opened with the seed phrase.
ScreenPage {
    id: screen
    objectName: "importScreen"
    busy: controller.busy
    // Leaving while an import runs would strand it halfway; the button comes back once it is over.
    showBack: !controller.busy
    ImportScreenController { id: controller }

    AppIcon {
        glyph: Icons.boxOpen
        size: 100
        color: Theme.accentText
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: AppController.text("import_vault")
        font.pixelSize: Theme.textHeadline
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Import your vault and enter your master seed phrase to decrypt it.\nMake sure you're in a safe location from prying eyes."
        color: Theme.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    TabBar {
        id: modeBar
        objectName: "importModeBar"
        Layout.fillWidth: true
        currentIndex: controller.fileMode ? 1 : 0
        onCurrentIndexChanged: controller.fileMode = currentIndex === 1
        TabButton {
            objectName: "importModeCloud"
            Accessible.name: AppController.name + " Cloud"
            contentItem: RowLayout {
                spacing: Theme.spacingSmall
                Item { Layout.fillWidth: true }
                AppIcon { glyph: Icons.cloud; size: 16; color: modeBar.currentIndex === 0 ? Theme.accentText : Theme.muted }
                Label { text: AppController.name + " Cloud"; color: modeBar.currentIndex === 0 ? Theme.accentText : Theme.muted }
                Item { Layout.fillWidth: true }
            }
        }
        TabButton {
            objectName: "importModeFile"
            Accessible.name: "File"
            contentItem: RowLayout {
                spacing: Theme.spacingSmall
                Item { Layout.fillWidth: true }
                AppIcon { glyph: Icons.folder; size: 16; color: modeBar.currentIndex === 1 ? Theme.accentText : Theme.muted }
                Label { text: "File"; color: modeBar.currentIndex === 1 ? Theme.accentText : Theme.muted }
                Item { Layout.fillWidth: true }
            }
        }
    }
    RowLayout {
        visible: controller.fileMode
        Layout.fillWidth: true
        TextField {
            objectName: "importFilePathField"
            placeholderText: "Path to your vault file"
            placeholderTextColor: Theme.placeholder
            text: controller.filePath
            onTextEdited: controller.filePath = text
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: "importChooseFileButton"
            Accessible.name: "Choose file"
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            contentItem: AppIcon { glyph: Icons.folder; color: Theme.accentText }
            onClicked: fileDialog.open()
        }
    }
    Label {
        objectName: "importFilePathError"
        visible: controller.fileMode && controller.filePathError !== ""
        text: controller.filePathError
        color: Theme.danger
        font.pixelSize: Theme.textCaption
    }
    Label {
        visible: !controller.fileMode
        text: "Enter the seed phrase you used to sync to " + AppController.name + " Cloud"
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    PassphraseCard {
        Layout.fillWidth: true
        fieldName: "importSeedField"
        text: controller.seed
        error: controller.seedError
        onEdited: (value) => controller.seed = value
        onSubmitted: controller.continuePressed()
    }
    Button {
        objectName: "importContinueButton"
        text: AppController.text("continue")
        highlighted: true
        // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
        Material.accent: Theme.primary
        Layout.preferredWidth: 200
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: Theme.spacing
        onClicked: controller.continuePressed()
    }

    FileDialog {
        id: fileDialog
        objectName: "importFileDialog"
        title: AppController.text("import_vault")
        currentFolder: StandardPaths.standardLocations(StandardPaths.HomeLocation)[0]
        nameFilters: ["Vault archives (*.orvi)", "All files (*)"]
        onAccepted: controller.fileChosen(selectedFile)
        onRejected: controller.fileCancelled()
    }
}
