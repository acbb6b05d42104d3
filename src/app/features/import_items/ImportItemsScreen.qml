import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvi

// Items from another password manager's export: the file, its password when it has one, a preview, then the import.
ScreenPage {
    id: screen
    objectName: "importItemsScreen"
    busy: controller.busy
    busyMessage: controller.busy ? controller.statusMessage : ""
    busyProgress: controller.progress
    // A database's key derivation tells nothing of its progress until it is done.
    busyProgressIndeterminate: true
    // Leaving while the write runs would hide its outcome; the button comes back once it is over.
    showBack: !controller.busy
    maxContentWidth: 640
    ImportItemsScreenController { id: controller }

    Label {
        text: "Import Items"
        font.pixelSize: Theme.textHeadline
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Bring your items from KeePassXC, Bitwarden, 1Password or your browser. Nothing is added until you press Import."
        color: Theme.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: Theme.spacingSmall
        Layout.fillWidth: true
        TextField {
            objectName: "importItemsFileField"
            readOnly: true
            placeholderText: "Choose the exported file"
            placeholderTextColor: Theme.placeholder
            text: controller.filePath
            Accessible.name: "Exported file"
            Layout.fillWidth: true
        }
        Button {
            objectName: "importItemsChooseFileButton"
            text: "Choose File"
            onClicked: { controller.chooserOpened(); fileDialog.open() }
        }
    }
    RowLayout {
        spacing: Theme.spacingSmall
        Layout.fillWidth: true
        Label {
            text: "Format"
            font.pixelSize: Theme.textBody
        }
        ComboBox {
            id: formatBox
            objectName: "importItemsFormatBox"
            Accessible.name: "Format"
            Layout.fillWidth: true
            // The first choice leaves the format to the file's content.
            model: [controller.detectedFormat !== "" ? "Detected: " + controller.detectedFormat : "Detect from the file"].concat(controller.formats)
            currentIndex: controller.format === "" ? 0 : controller.formats.indexOf(controller.format) + 1
            onActivated: (index) => controller.format = index === 0 ? "" : controller.formats[index - 1]
            // A label, not the style's text input: the choice is never typed, and a screen reader reads one name.
            contentItem: Label {
                leftPadding: Theme.spacingSmall
                text: formatBox.displayText
                font.pixelSize: Theme.textBody
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }

    ColumnLayout {
        visible: controller.needsPassword
        spacing: Theme.spacingSmall
        Layout.fillWidth: true
        TextField {
            objectName: "importItemsPasswordField"
            placeholderText: "The database's password"
            placeholderTextColor: Theme.placeholder
            echoMode: TextInput.Password
            text: controller.password
            Accessible.name: "Database password"
            onTextEdited: controller.password = text
            onAccepted: controller.previewPressed()
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: Theme.spacingSmall
            Layout.fillWidth: true
            Label {
                objectName: "importItemsKeyFileLabel"
                text: controller.keyFile !== "" ? controller.keyFile : "No key file"
                color: controller.keyFile !== "" ? Material.foreground : Theme.muted
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Button {
                objectName: "importItemsChooseKeyFileButton"
                text: "Key File"
                onClicked: { controller.chooserOpened(); keyFileDialog.open() }
            }
        }
    }

    Button {
        objectName: "importItemsPreviewButton"
        text: "Preview"
        enabled: controller.filePath !== "" && !controller.busy
        Layout.alignment: Qt.AlignHCenter
        onClicked: controller.previewPressed()
    }

    Label {
        objectName: "importItemsError"
        visible: controller.error !== ""
        text: controller.error
        color: Theme.danger
        wrapMode: Text.Wrap
        font.pixelSize: Theme.textCaption
        Layout.fillWidth: true
    }

    ColumnLayout {
        objectName: "importItemsPreview"
        visible: controller.hasPreview
        spacing: Theme.spacingSmall
        Layout.fillWidth: true
        Label {
            objectName: "importItemsCount"
            text: controller.itemCount === 1 ? "1 item will be added" : controller.itemCount + " items will be added"
            font.pixelSize: Theme.textTitle
            font.bold: true
        }
        Flow {
            spacing: Theme.spacingSmall
            Layout.fillWidth: true
            Repeater {
                model: controller.categories
                delegate: Label {
                    required property var modelData
                    objectName: "importItemsCategory_" + modelData.category
                    text: modelData.category + ": " + modelData.count
                    font.pixelSize: Theme.textBody
                    padding: Theme.spacingSmall
                    background: Rectangle { color: "transparent"; border.color: Theme.muted; radius: 4 }
                }
            }
        }
        Repeater {
            model: controller.firstEntries
            delegate: RowLayout {
                required property var modelData
                required property int index
                objectName: "importItemsEntry_" + index
                spacing: Theme.spacingSmall
                Layout.fillWidth: true
                Label {
                    text: modelData.title
                    font.pixelSize: Theme.textBody
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    text: modelData.username
                    color: Theme.muted
                    font.pixelSize: Theme.textBody
                    elide: Text.ElideRight
                    Layout.maximumWidth: screen.width / 3
                }
            }
        }
        Label {
            visible: controller.losses.length > 0
            text: "Not carried over"
            font.bold: true
            Layout.topMargin: Theme.spacingSmall
        }
        Repeater {
            model: controller.losses
            delegate: Label {
                required property string modelData
                text: modelData
                color: Theme.muted
                wrapMode: Text.Wrap
                font.pixelSize: Theme.textCaption
                Layout.fillWidth: true
            }
        }
        Label {
            visible: controller.duplicates.length > 0
            objectName: "importItemsDuplicates"
            text: controller.duplicates.length + " already in your vault (same title, username and URL): " + controller.duplicates.join(", ")
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingSmall
        }
        Label {
            visible: controller.repeated.length > 0
            objectName: "importItemsRepeated"
            text: controller.repeated.length + " repeated in the file (same title, username and URL as an earlier entry): " + controller.repeated.join(", ")
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingSmall
        }
        RowLayout {
            visible: controller.duplicates.length > 0 || controller.repeated.length > 0
            spacing: Theme.spacingSmall
            RadioButton {
                objectName: "importItemsSkipDuplicates"
                text: "Skip duplicates"
                checked: !controller.keepDuplicates
                onToggled: if (checked) controller.keepDuplicates = false
            }
            RadioButton {
                objectName: "importItemsKeepDuplicates"
                text: "Keep both"
                checked: controller.keepDuplicates
                onToggled: if (checked) controller.keepDuplicates = true
            }
        }
        Button {
            objectName: "importItemsImportButton"
            text: "Import"
            highlighted: true
            // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
            Material.accent: Theme.primary
            enabled: controller.itemCount > 0 && !controller.busy
            Layout.preferredWidth: 200
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Theme.spacing
            onClicked: controller.importPressed()
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "importItemsFileDialog"
        title: "Import Items"
        currentFolder: StandardPaths.standardLocations(StandardPaths.HomeLocation)[0]
        nameFilters: ["Exports (*.kdbx *.xml *.csv *.json *.1pux)", "All files (*)"]
        onAccepted: controller.fileChosen(selectedFile)
        onRejected: controller.chooserClosed()
    }
    FileDialog {
        id: keyFileDialog
        objectName: "importItemsKeyFileDialog"
        title: "Key File"
        currentFolder: StandardPaths.standardLocations(StandardPaths.HomeLocation)[0]
        onAccepted: controller.keyFileChosen(selectedFile)
        onRejected: controller.chooserClosed()
    }
}
