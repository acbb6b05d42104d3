pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// One entry of the IPFS explorer: a folder opens; a vault file offers Restore, and Backup outside the backups folder.
// The actions are buttons of their own: one click, each reachable by Tab.
ItemDelegate {
    id: tile
    required property ipfsEntry entry
    required property int index
    required property IPFSExplorerScreenController controller

    objectName: "ipfsEntry_" + index
    onClicked: controller.activate(index)
    contentItem: RowLayout {
        spacing: Theme.spacingMedium
        AppIcon {
            glyph: tile.entry.directory ? Icons.folder : Icons.fileCode
            color: tile.entry.directory ? Theme.muted : Theme.accentText
            Layout.preferredWidth: 24
        }
        ColumnLayout {
            spacing: Theme.spacingHair
            Layout.fillWidth: true
            Label { text: tile.entry.name; elide: Text.ElideMiddle; Layout.fillWidth: true }
            Label {
                objectName: "ipfsSize_" + tile.index
                visible: text !== ""
                text: tile.entry.size
                color: Theme.muted
                font.pixelSize: Theme.textCaption
                Layout.fillWidth: true
            }
        }
        Button {
            objectName: "ipfsRestore_" + tile.index
            visible: !tile.entry.directory
            enabled: !tile.controller.busy
            text: "Restore"
            flat: true
            onClicked: tile.controller.activate(tile.index)
        }
        Button {
            objectName: "ipfsBackup_" + tile.index
            visible: tile.entry.canBackup
            enabled: !tile.controller.busy
            text: "Backup"
            flat: true
            onClicked: tile.controller.backup(tile.index)
        }
    }
}
