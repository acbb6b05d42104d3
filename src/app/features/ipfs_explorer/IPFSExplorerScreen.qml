pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The vaults this application published to the user's IPFS node, their history and backups.
Page {
    id: screen
    objectName: "ipfsExplorerScreen"
    // What a screen reader calls the page: its route's title.
    title: Router.titleOf("/ipfs_explorer")
    readonly property bool dark: Material.theme === Material.Dark

    IPFSExplorerScreenController {
        id: explorer
        onRestoreRequested: (row, hash) => {
            restoreDialog.row = row
            restoreDialog.hash = hash
            restoreDialog.open()
        }
        onTrashConfirmationRequested: (row, hash, trashed, live) => {
            trashDialog.row = row
            trashDialog.versionName = hash
            trashDialog.trashed = trashed
            trashDialog.live = live
            trashDialog.open()
        }
    }

    RestoreTrashDialog {
        id: trashDialog
        onAccepted: explorer.restoreAnyway(row)
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                contentItem: AppIcon { glyph: Theme.wide ? Icons.close : Icons.back; color: Theme.onPrimary }
                Accessible.name: Theme.wide ? "Close" : "Back"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: Router.canGoBack ? Router.back() : Router.offAllNamed("/")
            }
            Label {
                text: "Time Machine Explorer"
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "ipfsUpButton"
                enabled: explorer.canUp && !explorer.busy
                Accessible.name: "Up"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                contentItem: AppIcon { glyph: Icons.arrowUp; color: Theme.onPrimary; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: explorer.up()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            objectName: "ipfsPath"
            text: explorer.currentPath
            color: Theme.muted
            elide: Text.ElideMiddle
            leftPadding: Theme.spacingMedium
            rightPadding: Theme.spacingMedium
            topPadding: Theme.spacing
            bottomPadding: Theme.spacing
            Layout.fillWidth: true
        }
        Rectangle { color: Theme.divider(screen.dark); Layout.fillWidth: true; Layout.preferredHeight: 1 }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                id: busyIndicator
                objectName: "busyIndicator"
                anchors.centerIn: parent
                running: explorer.busy
                visible: explorer.busy
            }
            Label {
                objectName: "ipfsBusyMessage"
                anchors.top: busyIndicator.bottom
                anchors.topMargin: Theme.spacing
                anchors.horizontalCenter: parent.horizontalCenter
                visible: explorer.busy && explorer.statusMessage !== ""
                text: explorer.statusMessage
                color: Theme.muted
            }
            Label {
                objectName: "ipfsEmpty"
                anchors.centerIn: parent
                visible: explorer.status === ScreenController.Empty
                text: "No items"
                color: Theme.muted
            }
            Label {
                objectName: "ipfsError"
                anchors.centerIn: parent
                width: Math.min(600, parent.width - 32)
                visible: explorer.status === ScreenController.Error
                text: "A error occurred: " + explorer.failure
                color: Theme.danger
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            }
            ListView {
                id: list
                objectName: "ipfsList"
                anchors.fill: parent
                clip: true
                visible: explorer.status === ScreenController.Success
                model: explorer.entries
                ScrollBar.vertical: ScrollBar {}
                delegate: Column {
                    id: rowItem
                    required property var modelData
                    required property int index
                    width: list.width
                    FileTile {
                        entry: rowItem.modelData
                        index: rowItem.index
                        controller: explorer
                        width: parent.width
                    }
                    Rectangle {
                        visible: rowItem.index < list.count - 1
                        color: Theme.divider(screen.dark)
                        width: parent.width
                        height: 1
                    }
                }
            }
        }
    }

    Dialog {
        id: restoreDialog
        objectName: "ipfsRestoreDialog"
        // Escape closes it, and Tab stays inside while it is open.
        focus: true
        property int row: -1
        property string hash
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(Theme.wide ? 600 : 400, parent.width - 32)
        modal: true
        Overlay.modal: ModalDim {}
        title: "Restore From IPFS"
        Label {
            objectName: "ipfsRestoreDialogBody"
            width: restoreDialog.availableWidth
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            textFormat: Text.StyledText
            // The hash is a content identifier (letters and digits), safe inside the markup.
            text: "Are you sure you want to restore vault with hash: <b><font color=\"" + Theme.success + "\">"
                  + restoreDialog.hash + "</font></b>?<br>Caution: This will overwrite your current local vault."
        }
        footer: DialogButtonBox {
            Button { objectName: "ipfsRestoreCancelButton"; text: "Cancel"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "ipfsRestoreProceedButton"; text: "Proceed"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: explorer.restore(row)
    }
}
