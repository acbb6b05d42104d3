import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The user's IPFS node: where it answers, whether the vault is published to it, and how eagerly.
Page {
    id: screen
    objectName: "ipfsScreen"
    // What a screen reader calls the page: its route's title.
    title: Router.titleOf("/ipfs")
    readonly property bool dark: Material.theme === Material.Dark
    readonly property string urlError: Utils.validateUri(controller.serverUrl)

    IPFSScreenController { id: controller }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                // Leaving mid-publication would leave nobody to report how it ended.
                enabled: !controller.busy
                contentItem: AppIcon { glyph: Theme.wide ? Icons.close : Icons.back; color: Theme.onPrimary; opacity: parent.enabled ? 1 : 0.4 }
                Accessible.name: Theme.wide ? "Close" : "Back"
                onClicked: Router.canGoBack ? Router.back() : Router.offAllNamed("/")
            }
            Label {
                text: "IPFS Configuration"
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "ipfsExplorerButton"
                enabled: !controller.busy
                Accessible.name: "Time Machine Explorer"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                contentItem: AppIcon { glyph: Icons.clock; color: Theme.onPrimary; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: Router.toNamed("/ipfs_explorer")
            }
            ToolButton {
                objectName: "ipfsSaveButton"
                enabled: !controller.busy
                Accessible.name: AppController.text("save")
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                contentItem: AppIcon { glyph: Icons.check; color: Theme.onPrimary; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: controller.save()
            }
        }
    }

    BusyIndicator {
        id: busyIndicator
        objectName: "busyIndicator"
        anchors.centerIn: parent
        running: controller.busy
        visible: controller.busy
    }
    Label {
        objectName: "busyMessage"
        anchors.top: busyIndicator.bottom
        anchors.topMargin: Theme.spacing
        anchors.horizontalCenter: parent.horizontalCenter
        visible: controller.busy && controller.statusMessage !== ""
        text: controller.statusMessage
        color: Theme.muted
    }

    Flickable {
        id: form
        objectName: "ipfsForm"
        anchors.fill: parent
        visible: !controller.busy
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(640, form.width - 32)
            x: (form.width - width) / 2
            y: 24
            spacing: Theme.spacingSmall

            Label {
                text: "Server URL"
                color: urlField.activeFocus ? Theme.accentText : Theme.secondary
                font.pixelSize: Theme.textCaption
            }
            RowLayout {
                spacing: Theme.spacingSmall
                Layout.fillWidth: true
                TextField {
                    id: urlField
                    objectName: "ipfsUrlField"
                    Accessible.name: "Server URL"
                    placeholderText: "http://127.0.0.1:5001"
                    placeholderTextColor: Theme.placeholder
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    Layout.fillWidth: true
                    Component.onCompleted: text = controller.serverUrl
                    onTextEdited: controller.serverUrl = text
                    onAccepted: controller.save()
                }
                // The same width either way, so the field does not jump when a test starts or ends.
                Item {
                    implicitWidth: testButton.implicitWidth
                    implicitHeight: testButton.implicitHeight
                    Button {
                        id: testButton
                        objectName: "ipfsTestButton"
                        anchors.centerIn: parent
                        visible: !controller.checking
                        text: "Test"
                        flat: true
                        onClicked: controller.test()
                    }
                    BusyIndicator {
                        objectName: "ipfsTestBusy"
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        visible: controller.checking
                        running: controller.checking
                    }
                }
            }
            Label {
                objectName: "ipfsUrlError"
                visible: text !== ""
                text: screen.urlError
                color: Theme.danger
                font.pixelSize: Theme.textCaption
                Layout.fillWidth: true
            }

            Rule {}
            SwitchRow {
                objectName: "ipfsSyncSwitch"
                title: "Synchronize"
                subtitle: controller.ipfsSync ? "Synchronization to IPFS is on" : "Synchronization to IPFS is off"
                checked: controller.ipfsSync
                onToggled: controller.ipfsSync = checked
            }
            Rule {}
            SwitchRow {
                objectName: "ipfsInstantSyncSwitch"
                enabled: controller.ipfsSync
                title: "Instant Sync"
                subtitle: controller.instantSync
                          ? "On - Instantly sync on every change you make. Data hungry. Not recommended on a remote server."
                          : "Off - Intillegently decide when is the best time to sync. Recommended."
                checked: controller.instantSync
                onToggled: controller.instantSync = checked
            }
            Rule {}
        }
    }

    component Rule: Rectangle {
        color: Theme.divider(screen.dark)
        implicitHeight: 1
        Layout.fillWidth: true
    }

    // A switch with its title and a subtitle that says what the current position means; the whole row toggles it.
    component SwitchRow: SwitchDelegate {
        id: row
        property string title
        property string subtitle
        // The style places the indicator at the side only for a delegate with a text; it also names the switch.
        text: title
        Layout.fillWidth: true
        leftPadding: 0
        rightPadding: 0
        contentItem: ColumnLayout {
            spacing: Theme.spacingHair
            Label {
                text: row.title
                font.pixelSize: Theme.textSubheading
                opacity: row.enabled ? 1 : 0.5
                Layout.fillWidth: true
                Layout.rightMargin: row.indicator.width + 8
            }
            Label {
                text: row.subtitle
                color: Theme.secondaryText(screen.dark)
                font.pixelSize: Theme.textSecondary
                wrapMode: Text.Wrap
                opacity: row.enabled ? 1 : 0.5
                Layout.fillWidth: true
                Layout.rightMargin: row.indicator.width + 8
            }
        }
    }
}
