pragma ComponentBehavior: Bound
import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvi

// The vault's files in the bucket, or the time machine of its earlier versions.
Page {
    id: screen
    objectName: "s3ExplorerScreen"
    // What a screen reader calls the page: its route's title.
    title: Router.titleOf("/s3_explorer")
    S3ExplorerScreenController {
        id: explorer
        onRestoreRequested: (row, name) => {
            restoreDialog.row = row
            restoreDialog.versionName = name
            restoreDialog.open()
        }
        onFolderRequested: downloadDialog.open()
        onTrashConfirmationRequested: (row, name, trashed, live) => {
            trashDialog.row = row
            trashDialog.versionName = name
            trashDialog.trashed = trashed
            trashDialog.live = live
            trashDialog.open()
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                contentItem: AppIcon { glyph: Icons.back; color: Theme.onPrimary }
                Accessible.name: "Back"
                onClicked: Router.back()
            }
            Label {
                text: explorer.timeMachine ? "Time Machine" : AppController.text("file_explorer")
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "explorerUpButton"
                Accessible.name: "Up"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                visible: !explorer.timeMachine
                enabled: explorer.canUp && !explorer.busy
                contentItem: AppIcon { glyph: Icons.arrowUp; color: Theme.onPrimary; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: explorer.up()
            }
            ToolButton {
                objectName: "explorerNewFolderButton"
                Accessible.name: AppController.text("new_folder")
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                visible: !explorer.timeMachine
                enabled: !explorer.busy
                contentItem: AppIcon { glyph: Icons.folder; color: Theme.onPrimary; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: newFolderDialog.open()
            }
            ToolButton {
                objectName: "explorerRefreshButton"
                Accessible.name: "Refresh"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                enabled: !explorer.busy
                contentItem: AppIcon { glyph: Icons.syncAlt; color: Theme.onPrimary; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: explorer.reload()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            objectName: "explorerPath"
            text: explorer.displayPath
            color: Theme.muted
            elide: Text.ElideMiddle
            leftPadding: Theme.spacingMedium
            rightPadding: Theme.spacingMedium
            topPadding: Theme.spacing
            bottomPadding: Theme.spacing
            Layout.fillWidth: true
        }
        Rectangle { color: Theme.muted; opacity: 0.3; Layout.fillWidth: true; Layout.preferredHeight: 1 }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                anchors.centerIn: parent
                running: explorer.busy
                visible: explorer.busy
            }
            Label {
                objectName: "explorerBusyMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.verticalCenter
                anchors.topMargin: 40
                visible: explorer.busy && explorer.statusMessage !== ""
                text: explorer.statusMessage
                color: Theme.muted
            }
            Label {
                objectName: "explorerEmpty"
                anchors.centerIn: parent
                visible: explorer.status === ScreenController.Empty
                text: AppController.text("no_files")
                color: Theme.muted
            }
            ListView {
                id: list
                objectName: "explorerList"
                anchors.fill: parent
                clip: true
                visible: !explorer.busy
                model: explorer.entries
                ScrollBar.vertical: ScrollBar {}
                delegate: S3ContentTile {
                    required property var modelData
                    entry: modelData
                    controller: explorer
                    width: list.width
                    onDeleteRequested: (row, name) => {
                        deleteDialog.row = row
                        deleteDialog.entryName = name
                        deleteDialog.open()
                    }
                }
            }
        }
    }

    RoundButton {
        objectName: "explorerUploadButton"
        Accessible.name: "Upload"
        ToolTip.text: Accessible.name
        ToolTip.visible: hovered || visualFocus
        visible: !explorer.timeMachine && !explorer.busy
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacingLarge
        width: 56
        height: 56
        highlighted: true
        // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
        Material.accent: Theme.primary
        contentItem: AppIcon { glyph: Icons.arrowUp; color: Theme.onPrimary }
        onClicked: uploadDialog.open()
    }

    Dialog {
        id: restoreDialog
        objectName: "restoreDialog"
        // Escape closes it, and Tab stays inside while it is open.
        focus: true
        property int row: -1
        property string versionName
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(Theme.wide ? 600 : 400, parent.width - 32)
        modal: true
        Overlay.modal: ModalDim {}
        title: AppController.text("restore")
        Label {
            objectName: "restoreDialogBody"
            width: restoreDialog.availableWidth
            wrapMode: Text.Wrap
            text: "Are you sure you want to restore from this vault? \nYour current vault will be overwritten."
                  + "\n\n" + restoreDialog.versionName
        }
        footer: DialogButtonBox {
            Button { objectName: "restoreCancelButton"; text: AppController.text("cancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "restoreProceedButton"; text: AppController.text("proceed"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: explorer.restore(row)
    }

    RestoreTrashDialog {
        id: trashDialog
        onAccepted: explorer.restoreAnyway(row)
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteFileDialog"
        // Escape closes it, and Tab stays inside while it is open.
        focus: true
        property int row: -1
        property string entryName
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 32)
        modal: true
        Overlay.modal: ModalDim {}
        title: AppController.text("delete_file")
        Label {
            width: deleteDialog.availableWidth
            wrapMode: Text.Wrap
            text: "Are you sure you want to delete \"" + deleteDialog.entryName + "\"?"
        }
        footer: DialogButtonBox {
            Button { objectName: "deleteCancelButton"; text: AppController.text("cancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "deleteConfirmButton"; text: AppController.text("confirm_delete"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: explorer.remove(row)
    }

    Dialog {
        id: newFolderDialog
        objectName: "newFolderDialog"
        // Escape closes it, and Tab stays inside while it is open.
        focus: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 32)
        modal: true
        Overlay.modal: ModalDim {}
        title: AppController.text("new_folder")
        onOpened: { folderName.text = ""; folderName.forceActiveFocus() }
        ColumnLayout {
            width: newFolderDialog.availableWidth
            TextField {
                id: folderName
                objectName: "newFolderNameField"
                placeholderText: "Folder Name"
                placeholderTextColor: Theme.placeholder
                maximumLength: 100
                Layout.fillWidth: true
                onAccepted: createButton.clicked()
            }
            Label {
                objectName: "newFolderError"
                readonly property string error: folderName.text === "" ? "" : explorer.folderNameError(folderName.text)
                visible: error !== "" && error !== "Folder Already Exists"
                text: error
                color: Theme.danger
                font.pixelSize: Theme.textCaption
            }
        }
        footer: DialogButtonBox {
            Button { objectName: "newFolderCancelButton"; text: AppController.text("cancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                id: createButton
                objectName: "newFolderCreateButton"
                text: AppController.text("create")
                flat: true
                // The dialog stays open while the name is refused, so the user can change it.
                onClicked: if (explorer.createFolder(folderName.text)) newFolderDialog.close()
            }
        }
    }

    FileDialog {
        id: uploadDialog
        objectName: "uploadFileDialog"
        currentFolder: StandardPaths.standardLocations(StandardPaths.HomeLocation)[0]
        onAccepted: explorer.upload(selectedFile)
    }

    FolderDialog {
        id: downloadDialog
        objectName: "downloadFolderDialog"
        title: "Choose Export Path"
        currentFolder: StandardPaths.standardLocations(StandardPaths.HomeLocation)[0]
        onAccepted: explorer.downloadTo(selectedFolder)
        onRejected: explorer.downloadCancelled()
    }
}
