import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The first cloud synchronisation after unlocking: its progress, or the error with Try Again and a close button.
Page {
    id: page
    objectName: "syncingScreen"
    SyncingScreenController { id: controller }
    readonly property bool failed: controller.status === ScreenController.Error
    property bool detailShown: false

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "closeSyncingButton"
                visible: page.failed
                contentItem: AppIcon { glyph: Icons.close; color: Theme.onPrimary }
                Accessible.name: "Close"
                onClicked: controller.cancel()
            }
            Label {
                text: Router.titleOf("/syncing")
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                leftPadding: page.failed ? 0 : 16
                Layout.fillWidth: true
            }
        }
    }

    ColumnLayout {
        objectName: "syncingProgress"
        anchors.centerIn: parent
        visible: !page.failed
        spacing: Theme.spacingMedium
        ProgressRing {
            objectName: "syncProgressRing"
            value: controller.progressValue
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: AppController.text("syncing") + "..."
            font.pixelSize: Theme.textSubheading
            Layout.alignment: Qt.AlignHCenter
        }
    }

    ColumnLayout {
        objectName: "syncingError"
        anchors.centerIn: parent
        width: Math.min(500, page.width - 32)
        visible: page.failed
        spacing: Theme.spacingMedium
        AppIcon {
            glyph: Icons.warning
            size: 64
            color: Theme.danger
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "syncErrorMessage"
            text: page.failed ? controller.statusMessage : ""
            font.pixelSize: Theme.textSubheading
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Button {
            objectName: "syncErrorDetailsButton"
            visible: controller.errorDetail !== ""
            flat: true
            text: page.detailShown ? "Hide Details" : "Details"
            Layout.alignment: Qt.AlignHCenter
            onClicked: page.detailShown = !page.detailShown
        }
        Label {
            objectName: "syncErrorDetail"
            visible: page.detailShown && controller.errorDetail !== ""
            text: controller.errorDetail
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font.family: "monospace"
            font.pixelSize: Theme.textCaption
            color: Theme.secondaryText(Material.theme === Material.Dark)
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        // The way on when the storage's vault itself is the trouble; each asks first.
        Button {
            objectName: "replaceServerCopyButton"
            visible: controller.serverCopyUnreadable
            text: "Replace Vault on Storage"
            Material.accent: Theme.primary
            Layout.alignment: Qt.AlignHCenter
            onClicked: replaceDialog.open()
        }
        Button {
            objectName: "syncWithoutBackupButton"
            visible: controller.backupFailed
            text: "Sync Without Backup"
            Material.accent: Theme.primary
            Layout.alignment: Qt.AlignHCenter
            onClicked: withoutBackupDialog.open()
        }
        RowLayout {
            spacing: Theme.spacing
            Layout.alignment: Qt.AlignHCenter
            Button {
                objectName: "syncStorageButton"
                text: "Storage Settings"
                highlighted: controller.settingsProblem
                Material.accent: Theme.primary
                onClicked: controller.openStorage()
            }
            Button {
                id: tryAgain
                objectName: "tryAgainButton"
                text: AppController.text("try_again")
                icon.source: ""
                highlighted: !controller.settingsProblem
                Material.accent: Theme.primary
                contentItem: RowLayout {
                    spacing: Theme.spacingSmall
                    AppIcon { glyph: Icons.sync; color: tryAgain.highlighted ? Material.primaryHighlightedTextColor : Material.foreground; size: 16 }
                    // Capitals, as the style writes the button beside it.
                    Label { text: tryAgain.text; font.capitalization: Font.AllUppercase; font.pixelSize: tryAgain.font.pixelSize; color: tryAgain.highlighted ? Material.primaryHighlightedTextColor : Material.foreground }
                }
                onClicked: controller.sync()
            }
        }
    }

    Dialog {
        id: replaceDialog
        objectName: "replaceServerCopyDialog"
        focus: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(Theme.wide ? 600 : 400, parent.width - 32)
        modal: true
        Overlay.modal: ModalDim {}
        title: "Replace the Vault on Your Storage?"
        Label {
            objectName: "replaceServerCopyDialogBody"
            width: replaceDialog.availableWidth
            wrapMode: Text.Wrap
            text: "The vault on your storage cannot be read, so this device cannot merge with it. Replacing it "
                  + "uploads the vault on this device in its place. The unreadable copy is kept as a backup on "
                  + "your storage; items that only it held are not on this device."
        }
        footer: DialogButtonBox {
            Button { objectName: "replaceServerCopyCancelButton"; text: "Cancel"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "replaceServerCopyConfirmButton"; text: "Replace"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: controller.replaceServerCopy()
    }

    Dialog {
        id: withoutBackupDialog
        objectName: "syncWithoutBackupDialog"
        focus: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(Theme.wide ? 600 : 400, parent.width - 32)
        modal: true
        Overlay.modal: ModalDim {}
        title: "Sync Without a Backup?"
        Label {
            objectName: "syncWithoutBackupDialogBody"
            width: withoutBackupDialog.availableWidth
            wrapMode: Text.Wrap
            text: "Orvi could not keep a copy of the vault on your storage before replacing it. If you go on, "
                  + "this sync replaces it without keeping that version."
        }
        footer: DialogButtonBox {
            Button { objectName: "syncWithoutBackupCancelButton"; text: "Cancel"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "syncWithoutBackupConfirmButton"; text: "Sync Anyway"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: controller.syncWithoutBackup()
    }
}
