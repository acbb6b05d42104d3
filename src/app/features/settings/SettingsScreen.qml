pragma ComponentBehavior: Bound
import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvi

// The vault's tools: theme, cloud sync, time machine, exports, seed phrase, lock and reset.
ScreenPage {
    id: screen
    objectName: "settingsScreen"
    busy: controller.busy
    busyMessage: controller.statusMessage
    showBack: true
    barTitle: AppController.text("settings")
    maxContentWidth: 640
    readonly property var themeNames: ({ "system": "system", "dark": "dark", "light": "light" })

    SettingsScreenController {
        id: controller
        onFolderRequested: folderDialog.open()
        onReplaceRequested: (target, keptAs) => replaceDialog.ask(target, keptAs)
        onSeedShown: (words) => {
            seedDialog.words = words
            seedDialog.open()
        }
    }

    Pane {
        padding: 0
        Material.elevation: 1
        Layout.fillWidth: true
        ColumnLayout {
            width: parent.width
            spacing: 0

            // The menus open from the whole row: the row itself does not react to a tap.
            ContextMenuButton {
                id: themeButton
                objectName: "settingsTheme"
                Layout.fillWidth: true
                padding: 0
                atPointer: Theme.wide
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                initialTitle: AppController.text(controller.theme)
                items: [themeSystem, themeDark, themeLight]
                ContextMenuItem { id: themeSystem; title: AppController.text("system"); icon: Icons.microchip; action: () => controller.changeTheme("system") }
                ContextMenuItem { id: themeDark; title: AppController.text("dark"); icon: Icons.moon; action: () => controller.changeTheme("dark") }
                ContextMenuItem { id: themeLight; title: AppController.text("light"); icon: Icons.sun; action: () => controller.changeTheme("light") }
                contentItem: SettingsRow {
                    glyph: Icons.adjust
                    title: AppController.text("theme")
                    subtitle: AppController.text(controller.theme)
                    onClicked: themeButton.openMenu()
                }
                background: null
            }
            Rule {}
            ContextMenuButton {
                id: syncButton
                objectName: "settingsSync"
                Layout.fillWidth: true
                padding: 0
                atPointer: Theme.wide
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                items: [syncOn, syncOff, syncStorage]
                ContextMenuItem { id: syncOn; title: "On"; icon: Icons.cloud; action: () => controller.setSync(true) }
                ContextMenuItem { id: syncOff; title: "Off"; icon: Icons.powerOff; action: () => controller.setSync(false) }
                ContextMenuItem { id: syncStorage; title: "Storage Settings"; icon: Icons.server; action: () => controller.openStorage() }
                contentItem: SettingsRow {
                    objectName: "settingsSyncRow"
                    glyph: Icons.cloud
                    title: AppController.name + " Cloud Sync"
                    subtitle: AppController.syncEnabled ? "On" : "Off"
                    subtitleColor: AppController.syncEnabled ? Theme.success : Theme.secondaryText(Material.theme === Material.Dark)
                    onClicked: syncButton.openMenu()
                }
                background: null
            }
            Rule {}
            ContextMenuButton {
                id: clipboardButton
                objectName: "settingsClearClipboard"
                Layout.fillWidth: true
                padding: 0
                atPointer: Theme.wide
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                items: [clipboardOn, clipboardOff]
                ContextMenuItem { id: clipboardOn; title: "On"; icon: Icons.clipboardCheck; action: () => controller.setClearClipboard(true) }
                ContextMenuItem { id: clipboardOff; title: "Off"; icon: Icons.powerOff; action: () => controller.setClearClipboard(false) }
                contentItem: SettingsRow {
                    objectName: "settingsClearClipboardRow"
                    glyph: Icons.clipboardCheck
                    title: "Clear Clipboard After 30 Seconds"
                    subtitle: controller.clearClipboard ? "On" : "Off"
                    subtitleColor: controller.clearClipboard ? Theme.success : Theme.secondaryText(Material.theme === Material.Dark)
                    onClicked: clipboardButton.openMenu()
                }
                background: null
            }
            Rule {}
            SettingsSwitchRow {
                objectName: "settingsLockOnScreenLock"
                glyph: Icons.desktop
                title: "Lock On Screen Lock"
                subtitle: "Lock the vault when the screen locks"
                on: controller.lockOnScreenLock
                onFlipped: (on) => controller.setLockOnScreenLock(on)
            }
            Rule {}
            SettingsSwitchRow {
                objectName: "settingsLockBeforeSleep"
                glyph: Icons.moon
                title: "Lock Before Sleep"
                subtitle: "Lock the vault before the computer sleeps"
                on: controller.lockBeforeSleep
                onFlipped: (on) => controller.setLockBeforeSleep(on)
            }
            Rule {}
            SettingsSwitchRow {
                objectName: "settingsStartAtLogin"
                glyph: Icons.powerOff
                title: "Start At Login"
                subtitle: "Open Orvi when you log in to the desktop"
                on: controller.startAtLogin
                onFlipped: (on) => controller.setStartAtLogin(on)
            }
            Rule {}
            SettingsRow {
                objectName: "settingsTimeMachine"
                glyph: Icons.clock
                title: AppController.text("time_machine")
                subtitle: "Go back in time to undo your changes"
                onClicked: controller.openTimeMachine()
            }
            Rule {}
            SettingsRow {
                objectName: "settingsExportVault"
                enabled: controller.canExportVault
                glyph: Icons.box
                title: AppController.text("export_vault")
                subtitle: "Save <vault>.orvi to an external source"
                trailing: Icons.fileUpload
                onClicked: Utils.openRoute("/export")
            }
            Rule {}
            SettingsRow {
                objectName: "settingsExportWallet"
                glyph: Icons.wallet
                title: AppController.text("export_wallet")
                subtitle: "Save <wallet>.json to an external source"
                trailing: Icons.fileUpload
                onClicked: controller.exportWallet()
            }
            Rule {}
            SettingsRow {
                objectName: "settingsImportItems"
                glyph: Icons.download
                title: "Import Items"
                subtitle: "Import items from external sources"
                onClicked: Utils.openRoute("/import_items")
            }
            Rule {}
            SettingsRow {
                objectName: "settingsBrowser"
                glyph: Icons.puzzlePiece
                title: "Browser Integration"
                subtitle: controller.browserIntegration ? "On: fill logins in Chromium and Firefox" : "Off"
                subtitleColor: controller.browserIntegration ? Theme.success : Theme.secondaryText(Material.theme === Material.Dark)
                onClicked: Utils.openRoute("/browser")
            }
            Rule {}
            SettingsRow {
                objectName: "settingsIpfs"
                glyph: Icons.server
                title: "IPFS"
                subtitle: "Publish your vault to your own IPFS node"
                onClicked: Utils.openRoute("/ipfs")
            }
            Rule {}
            SettingsRow {
                objectName: "settingsShowSeed"
                glyph: Icons.key
                title: "Show Seed Phrase"
                subtitle: "Make sure you are in a safe location"
                trailing: Icons.warning
                onClicked: controller.showSeed()
            }
            Rule {}
            SettingsRow {
                objectName: "settingsLock"
                glyph: Icons.lock
                title: AppController.text("lock") + " " + AppController.name
                subtitle: "Exit and lock the app"
                trailing: Icons.doorOpen
                onClicked: controller.lock()
            }
            Rule {}
            SettingsRow {
                objectName: "settingsReset"
                glyph: Icons.trashRestore
                title: AppController.text("reset") + " " + AppController.name
                subtitle: "Delete local vault and start over"
                trailing: Icons.warning
                onClicked: Utils.openRoute("/reset")
            }
        }
    }

    component Rule: Rectangle {
        color: Theme.divider(screen.Material.theme === Material.Dark)
        implicitHeight: 1
        Layout.fillWidth: true
    }

    FolderDialog {
        id: folderDialog
        objectName: "walletFolderDialog"
        title: "Choose Export Path"
        currentFolder: StandardPaths.standardLocations(StandardPaths.HomeLocation)[0]
        onAccepted: controller.folderChosen(selectedFolder)
        onRejected: controller.folderCancelled()
    }

    ReplaceFileDialog {
        id: replaceDialog
        onAccepted: controller.replaceConfirmed()
        onRejected: controller.replaceDeclined()
    }

    Dialog {
        id: seedDialog
        objectName: "seedDialog"
        // Escape closes it, and Tab stays inside while it is open.
        focus: true
        property var words: []
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(Theme.wide ? 600 + leftPadding + rightPadding : 420, parent.width - 32)
        modal: true
        Overlay.modal: ModalDim {}
        title: "Your Seed Phrase"
        // Nothing of the phrase stays in the dialog once it is closed.
        onClosed: words = []
        ColumnLayout {
            width: seedDialog.availableWidth
            spacing: Theme.spacing
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                Repeater {
                    model: seedDialog.words
                    delegate: CustomChip {
                        required property string modelData
                        required property int index
                        text: (index + 1) + ". " + modelData
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: Utils.copySecret(seedDialog.words.join(" "))
                }
                TapHandler {
                    onLongPressed: Utils.copySecret(seedDialog.words.join(" "))
                }
            }
            Rectangle {
                color: Theme.divider(seedDialog.Material.theme === Material.Dark)
                implicitHeight: 1
                Layout.fillWidth: true
            }
            Label {
                text: "Make sure you're in a safe location and free from prying eyes"
                color: Theme.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        footer: DialogButtonBox {
            Button {
                text: AppController.text("okay")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
