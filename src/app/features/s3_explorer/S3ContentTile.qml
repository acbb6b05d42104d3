pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// One entry of the explorer: a folder opens, a vault archive offers Restore (and Backup outside the backups folder),
// any other file offers Download and Delete. The actions are buttons of their own: one click, each reachable by Tab.
ItemDelegate {
    id: tile
    required property s3Entry entry
    required property int index
    required property S3ExplorerScreenController controller
    signal deleteRequested(int row, string name)

    objectName: "explorerRow_" + index
    // Drawn by the row below; the text is what a screen reader says.
    text: tile.entry.name
    Accessible.description: tile.entry.subtitle
    onClicked: controller.activate(index)
    contentItem: RowLayout {
        spacing: Theme.spacingMedium
        AppIcon {
            glyph: tile.entry.directory ? Icons.folder : (tile.entry.version ? Icons.restore : Icons.fileCode)
            color: tile.entry.directory ? Theme.muted : Theme.primary
        }
        ColumnLayout {
            spacing: Theme.spacingHair
            Layout.fillWidth: true
            Label { text: tile.entry.name; elide: Text.ElideMiddle; Layout.fillWidth: true }
            RowLayout {
                visible: tile.entry.subtitle !== ""
                Layout.fillWidth: true
                Label { text: tile.entry.subtitle; color: Theme.muted; font.pixelSize: Theme.textCaption; Layout.fillWidth: true }
                Label { objectName: "explorerAge_" + tile.index; text: tile.entry.age; color: Theme.muted; font.pixelSize: Theme.textCaption }
            }
        }
        ToolButton {
            objectName: "explorerRestore_" + tile.index
            visible: tile.entry.version
            enabled: !tile.controller.busy
            Accessible.name: AppController.text("restore") + " " + tile.entry.name
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            contentItem: AppIcon { glyph: Icons.restore; color: Theme.accentText }
            onClicked: tile.controller.activate(tile.index)
        }
        ToolButton {
            objectName: "explorerBackup_" + tile.index
            visible: tile.entry.canBackup
            enabled: !tile.controller.busy
            Accessible.name: "Backup " + tile.entry.name
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            contentItem: AppIcon { glyph: Icons.cloudUpload; color: Theme.muted }
            onClicked: tile.controller.backup(tile.index)
        }
        ToolButton {
            objectName: "explorerDownload_" + tile.index
            visible: !tile.entry.version && !tile.entry.directory
            enabled: !tile.controller.busy
            Accessible.name: "Download " + tile.entry.name
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            contentItem: AppIcon { glyph: Icons.arrowDown; color: Theme.muted }
            onClicked: tile.controller.download(tile.index)
        }
        ToolButton {
            objectName: "explorerDelete_" + tile.index
            visible: !tile.entry.version
            enabled: !tile.controller.busy
            Accessible.name: AppController.text("delete") + " " + tile.entry.name
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            contentItem: AppIcon { glyph: Icons.trash; color: Theme.danger }
            onClicked: tile.deleteRequested(tile.index, tile.entry.name)
        }
    }
}
