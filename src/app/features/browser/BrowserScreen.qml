pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// Browser integration: the switch, the browsers paired with this vault (each revoked after a question), and how to
// load the extension into Chromium or Firefox.
ScreenPage {
    id: screen
    objectName: "browserScreen"
    showBack: true
    barTitle: "Browser Integration"
    maxContentWidth: 640
    readonly property bool dark: Material.theme === Material.Dark

    BrowserScreenController { id: controller }

    Pane {
        padding: 0
        Material.elevation: 1
        Layout.fillWidth: true
        SwitchDelegate {
            id: enabledSwitch
            objectName: "browserEnabledSwitch"
            width: parent.width
            // The style places the indicator at the side only for a delegate with a text; it also names the switch.
            text: "Browser Integration"
            Accessible.description: subtitle.text
            checked: controller.enabled
            leftPadding: Theme.spacingMedium
            rightPadding: Theme.spacingMedium
            topPadding: 10
            bottomPadding: 10
            // The service, not the tap, decides what the switch shows.
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => controller.enabled)
                controller.setEnabled(wanted)
            }
            contentItem: RowLayout {
                spacing: Theme.spacingMedium
                AppIcon {
                    glyph: Icons.puzzlePiece
                    size: 24
                    color: Theme.accentText
                    Layout.preferredWidth: 28
                }
                ColumnLayout {
                    spacing: Theme.spacingHair
                    Layout.fillWidth: true
                    Layout.rightMargin: enabledSwitch.indicator.width + Theme.spacingSmall
                    Label {
                        text: enabledSwitch.text
                        font.pixelSize: Theme.textSubheading
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Label {
                        id: subtitle
                        objectName: "browserEnabledSubtitle"
                        text: controller.enabled
                              ? "On: the Orvi extension can offer your logins in Chromium and Firefox"
                              : "Off: no browser can reach Orvi"
                        color: Theme.secondaryText(screen.dark)
                        font.pixelSize: Theme.textSecondary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    Heading { text: "Paired Browsers" }
    Pane {
        padding: 0
        Material.elevation: 1
        Layout.fillWidth: true
        ColumnLayout {
            width: parent.width
            spacing: 0
            Label {
                objectName: "browserEmpty"
                visible: controller.count === 0
                text: controller.enabled
                      ? "No browser is paired yet. Load the extension as shown below and open its popup: Orvi then "
                        + "asks you here to approve the browser, showing a code that the popup shows too."
                      : "No browser is paired yet. Turn on Browser Integration, then load the extension as shown below."
                color: Theme.secondaryText(screen.dark)
                wrapMode: Text.Wrap
                padding: Theme.spacingMedium
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.browsers
                delegate: Control {
                    id: browserRow
                    required property var modelData
                    required property int index
                    objectName: "pairedBrowser_" + index
                    Layout.fillWidth: true
                    leftPadding: Theme.spacingMedium
                    rightPadding: Theme.spacingSmall
                    topPadding: Theme.spacingSmall
                    bottomPadding: Theme.spacingSmall
                    // A rule above every row but the first.
                    background: Rectangle {
                        visible: browserRow.index > 0
                        color: Theme.divider(screen.dark)
                        height: 1
                        width: parent.width
                    }
                    contentItem: RowLayout {
                        spacing: Theme.spacingMedium
                        AppIcon {
                            glyph: browserRow.modelData.glyph
                            brand: browserRow.modelData.brand
                            size: 28
                            color: Theme.accentText
                            Layout.preferredWidth: 32
                        }
                        ColumnLayout {
                            spacing: Theme.spacingHair
                            Layout.fillWidth: true
                            Label {
                                objectName: "pairedBrowserName_" + browserRow.index
                                // The name comes from the browser's side: never read as markup.
                                textFormat: Text.PlainText
                                text: browserRow.modelData.name
                                font.pixelSize: Theme.textSubheading
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label {
                                objectName: "pairedBrowserDates_" + browserRow.index
                                text: browserRow.modelData.paired + " \u00b7 " + browserRow.modelData.lastUsed
                                color: Theme.secondaryText(screen.dark)
                                font.pixelSize: Theme.textSecondary
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                        Button {
                            objectName: "revokeButton_" + browserRow.index
                            text: "Revoke"
                            flat: true
                            Material.foreground: Theme.danger
                            Accessible.name: "Revoke " + browserRow.modelData.name
                            onClicked: revokeDialog.ask(browserRow.modelData.pairId, browserRow.modelData.name)
                        }
                    }
                }
            }
        }
    }

    Heading { text: "How to Add the Extension" }
    Pane {
        padding: Theme.spacingMedium
        Material.elevation: 1
        Layout.fillWidth: true
        ColumnLayout {
            width: parent.width
            spacing: Theme.spacingSmall
            Label {
                text: "The extension's folder"
                color: Theme.secondaryText(screen.dark)
                font.pixelSize: Theme.textCaption
            }
            Label {
                objectName: "extensionFolder"
                text: controller.extensionFolder
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.family: "monospace"
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: Theme.spacingTiny
                Layout.leftMargin: -Theme.spacingSmall
                Button {
                    objectName: "copyExtensionFolderButton"
                    enabled: controller.extensionFolder !== ""
                    text: "Copy Path"
                    flat: true
                    onClicked: controller.copyFolder()
                }
                Button {
                    objectName: "openExtensionFolderButton"
                    enabled: controller.extensionFolder !== ""
                    text: "Open Folder"
                    flat: true
                    onClicked: controller.openFolder()
                }
            }
            Label {
                objectName: "extensionInstallProblem"
                visible: text !== ""
                text: controller.installProblem
                textFormat: Text.PlainText
                color: Theme.danger
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                Layout.fillWidth: true
            }

            Steps {
                objectName: "chromiumSteps"
                glyph: Icons.chrome
                title: "Chromium and Chrome"
                steps: ["Open chrome://extensions in a new tab.",
                        "Turn on Developer mode, at the top right.",
                        "Click Load unpacked and choose the folder above."]
            }
            Steps {
                objectName: "firefoxSteps"
                glyph: Icons.firefox
                title: "Firefox"
                steps: ["Open about:debugging in a new tab.",
                        "Click This Firefox.",
                        "Click Load Temporary Add-on\u2026 and choose manifest.json in the folder above.",
                        "Firefox forgets a temporary add-on when it quits: load it again after a restart."]
            }
        }
    }

    // A section's title above its card.
    component Heading: Label {
        font.pixelSize: Theme.textCaption
        font.bold: true
        font.capitalization: Font.AllUppercase
        color: Theme.secondaryText(screen.dark)
        Accessible.role: Accessible.Heading
        Layout.topMargin: Theme.spacingSmall
        Layout.leftMargin: Theme.spacingTiny
    }

    // One browser's numbered steps, under its logo and name.
    component Steps: ColumnLayout {
        id: block
        property string glyph
        property string title
        property var steps: []
        spacing: Theme.spacingTiny
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingSmall
        RowLayout {
            spacing: Theme.spacingSmall
            AppIcon { glyph: block.glyph; brand: true; size: 22; color: Theme.accentText }
            Label {
                text: block.title
                font.pixelSize: Theme.textSubheading
                font.bold: true
                Accessible.role: Accessible.Heading
            }
        }
        Repeater {
            model: block.steps
            delegate: Label {
                required property string modelData
                required property int index
                text: (index + 1) + ". " + modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 30
            }
        }
    }

    Dialog {
        id: revokeDialog
        objectName: "revokeBrowserDialog"
        // Escape closes it, and Tab stays inside while it is open.
        focus: true
        property string pairId
        property string browserName
        function ask(pairId, name) {
            revokeDialog.pairId = pairId
            revokeDialog.browserName = name
            revokeDialog.open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 32)
        modal: true
        Overlay.modal: ModalDim {}
        title: "Revoke This Browser?"
        Label {
            objectName: "revokeBrowserDialogBody"
            width: revokeDialog.availableWidth
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: revokeDialog.browserName + " will no longer get logins from Orvi. To use it again, pair it again from "
                  + "its Orvi popup."
        }
        footer: DialogButtonBox {
            Button { objectName: "revokeCancelButton"; text: AppController.text("cancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "revokeConfirmButton"; text: "Revoke"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: controller.revoke(pairId)
    }
}
