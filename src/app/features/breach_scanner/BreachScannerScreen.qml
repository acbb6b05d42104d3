pragma ComponentBehavior: Bound
import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvi

// The vault's passwords against the Pwned Passwords corpus: in the downloaded file, or online once the user agreed
// to what leaves the machine. The results are shown, never stored.
ScreenPage {
    id: screen
    objectName: "breachScannerScreen"
    showBack: true
    barTitle: "Breach Scanner"
    maxContentWidth: 720
    readonly property bool dark: Material.theme === Material.Dark

    BreachScannerScreenController {
        id: scanner
        onOnlineConfirmationRequested: onlineDialog.open()
    }

    // Drawn from the top: the page would centre a short column, and the results would then push it about.
    ColumnLayout {
        id: body
        spacing: 12
        Layout.fillWidth: true

        Label {
            text: "Source"
            Accessible.role: Accessible.Heading
            font.bold: true
        }
        RadioButton {
            objectName: "breachSourceFile"
            text: "Downloaded Pwned Passwords file (SHA-1, ordered by hash)"
            checked: scanner.source === "file"
            onToggled: scanner.source = "file"
            Layout.fillWidth: true
        }
        RowLayout {
            visible: scanner.source === "file"
            spacing: 8
            Layout.fillWidth: true
            Layout.leftMargin: 32
            TextField {
                id: pathField
                objectName: "breachFilePath"
                placeholderText: "pwned-passwords-sha1-ordered-by-hash.txt"
                Accessible.name: "Pwned Passwords file"
                text: scanner.filePath
                onEditingFinished: scanner.filePath = text
                selectByMouse: true
                Layout.fillWidth: true
            }
            Button {
                objectName: "breachBrowseButton"
                text: "Browse…"
                onClicked: fileDialog.open()
            }
        }
        RadioButton {
            objectName: "breachSourceOnline"
            text: "Online (Have I Been Pwned range service)"
            checked: scanner.source === "online"
            onToggled: scanner.source = "online"
            Layout.fillWidth: true
        }
        Label {
            objectName: "breachOnlineNote"
            visible: scanner.source === "online"
            text: "Only the first 5 hex digits of each password's SHA-1 hash are sent to " + scanner.rangeUrl
                  + ". You are asked before anything is sent."
            color: Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 32
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Button {
                objectName: "breachScanButton"
                text: "Scan"
                highlighted: true
                enabled: !scanner.busy
                onClicked: {
                    if (scanner.source === "file")
                        scanner.filePath = pathField.text
                    scanner.scan()
                }
            }
            ProgressBar {
                objectName: "breachProgress"
                visible: scanner.busy
                value: scanner.progress
                Accessible.name: "Scanning"
                Layout.fillWidth: true
            }
        }

        Label {
            objectName: "breachMessage"
            visible: text !== ""
            text: scanner.status === ScreenController.Error ? scanner.statusMessage
                  : scanner.busy ? scanner.statusMessage
                  : scanner.scanned ? (scanner.results.length === 0
                                       ? "None of the " + scanner.passwords + " passwords was found in a breach."
                                       : scanner.results.length + " of the " + scanner.passwords + " passwords "
                                         + (scanner.results.length === 1 ? "was" : "were")
                                         + " found in breaches. Change them.")
                  : ""
            color: scanner.status === ScreenController.Error || scanner.results.length > 0 ? Theme.danger : Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Repeater {
            model: scanner.results
            delegate: RowLayout {
                id: row
                required property var modelData
                required property int index
                objectName: "breachRow_" + index
                spacing: 12
                Layout.fillWidth: true
                AppIcon { glyph: Icons.warning; color: Theme.danger; Layout.preferredWidth: 24 }
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Label { text: row.modelData.title; elide: Text.ElideRight; Layout.fillWidth: true }
                    Label {
                        text: (row.modelData.field !== "" ? row.modelData.field + " · " : "") + "seen "
                              + Number(row.modelData.count).toLocaleString(Qt.locale("en_US"), "f", 0) + " times"
                        color: Theme.muted
                        font.pixelSize: Math.round(12 * Theme.fontScale)
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                Button {
                    objectName: "breachOpen_" + row.index
                    text: "Open"
                    flat: true
                    Accessible.name: "Open " + row.modelData.title
                    onClicked: scanner.openItem(row.modelData.hiveKey)
                }
            }
        }
    }
    Item { Layout.preferredHeight: Math.max(0, screen.availableHeight - 60 - body.implicitHeight) }

    FileDialog {
        id: fileDialog
        objectName: "breachFileDialog"
        title: "Pwned Passwords file"
        currentFolder: StandardPaths.standardLocations(StandardPaths.DownloadLocation)[0]
        nameFilters: ["Text files (*.txt)", "All files (*)"]
        onAccepted: {
            scanner.setFileUrl(selectedFile)
            pathField.text = scanner.filePath
        }
    }

    Dialog {
        id: onlineDialog
        objectName: "breachOnlineDialog"
        focus: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(Theme.wide ? 560 : 400, parent.width - 32)
        modal: true
        Overlay.modal: ModalDim {}
        title: "Check Online?"
        Label {
            objectName: "breachOnlineDialogBody"
            width: onlineDialog.availableWidth
            wrapMode: Text.Wrap
            text: "The first 5 hex digits of the SHA-1 hash of each of your passwords will be sent to "
                  + scanner.rangeUrl + ", one request per distinct prefix. No password and no whole hash leaves "
                  + "this machine; the service cannot tell which of the hundreds of hashes in each range is yours."
        }
        footer: DialogButtonBox {
            Button { objectName: "breachOnlineCancel"; text: "Cancel"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "breachOnlineConfirm"; text: "Send prefixes"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: scanner.confirmOnline()
    }
}
