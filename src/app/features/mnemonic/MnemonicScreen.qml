pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Orvi

ScreenPage {
    objectName: "mnemonicScreen"
    showBack: true
    barTitle: AppController.name
    MnemonicScreenController { id: controller }

    Label {
        text: "Master Seed Phrase"
        font.pixelSize: Theme.textHeadline
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Please carefully write down your seed and export it to a safe location"
        color: Theme.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 0
        Button {
            objectName: "generateModeButton"
            text: AppController.text("generate")
            checkable: true
            checked: controller.mode === MnemonicScreenController.Generate
            highlighted: checked
            Material.accent: Theme.primary
            // A highlighted button that is also checked takes a lighter green (2.6:1 under its white text); the
            // explicit fill keeps the primary one.
            Material.background: checked ? Theme.primary : undefined
            onClicked: controller.mode = MnemonicScreenController.Generate
        }
        Button {
            objectName: "existingModeButton"
            text: AppController.text("existing")
            checkable: true
            checked: controller.mode === MnemonicScreenController.Restore
            highlighted: checked
            Material.accent: Theme.primary
            Material.background: checked ? Theme.primary : undefined
            onClicked: controller.mode = MnemonicScreenController.Restore
        }
    }

    Item {
        objectName: "phraseArea"
        visible: controller.mode === MnemonicScreenController.Generate
        Layout.fillWidth: true
        Layout.preferredHeight: words.implicitHeight + 16

        Flow {
            id: words
            objectName: "phraseWords"
            anchors.fill: parent
            anchors.margins: Theme.spacingSmall
            spacing: 6
            visible: controller.revealIndex === 1
            Repeater {
                model: controller.words
                delegate: Rectangle {
                    required property int index
                    required property string modelData
                    width: chipText.implicitWidth + 20
                    height: 30
                    radius: 15
                    color: Theme.wordChip(Material.theme === Material.Dark)
                    Label {
                        id: chipText
                        anchors.centerIn: parent
                        text: (parent.index + 1) + ". " + parent.modelData
                    }
                }
            }
        }
        FastBlur {
            anchors.fill: words
            source: words
            radius: 40
            visible: controller.revealIndex === 0
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Theme.scrim
                opacity: 0.5
            }
        }
        Button {
            objectName: "revealButton"
            anchors.centerIn: parent
            visible: controller.revealIndex === 0
            text: "Reveal"
            icon.source: ""
            highlighted: true
            // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
            Material.accent: Theme.primary
            onClicked: controller.reveal()
        }
        MouseArea {
            anchors.fill: words
            enabled: controller.revealIndex === 1
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (mouse) => mouse.button === Qt.RightButton ? controller.copyPhrase() : controller.generate()
            onPressAndHold: controller.copyPhrase()
        }
    }

    // The words' right click and long press have no key: this button and its shortcut copy the phrase from the
    // keyboard too.
    Button {
        id: copyPhraseButton
        objectName: "copyPhraseButton"
        visible: controller.mode === MnemonicScreenController.Generate && controller.revealIndex === 1
        flat: true
        text: "Copy"
        icon.source: ""
        Accessible.name: "Copy the seed phrase"
        Layout.alignment: Qt.AlignHCenter
        ToolTip.text: Accessible.name + " (" + copyShortcut.nativeText + ")"
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: 600
        onClicked: controller.copyPhrase()
    }
    Shortcut {
        id: copyShortcut
        sequence: "Ctrl+Shift+C"
        enabled: copyPhraseButton.visible
        onActivated: controller.copyPhrase()
    }

    PassphraseCard {
        visible: controller.mode === MnemonicScreenController.Restore
        Layout.fillWidth: true
        fieldName: "restoreSeedField"
        text: controller.seedText
        error: controller.seedError
        onEdited: (value) => controller.seedText = value
        onSubmitted: controller.continuePressed()
    }

    CheckBox {
        objectName: "backedUpCheck"
        text: "I have backed up my seed in a safe location"
        checked: controller.backedUp
        onToggled: controller.backedUp = checked
    }
    CheckBox {
        objectName: "writtenDownCheck"
        text: "I have written down my seed"
        checked: controller.writtenDown
        onToggled: controller.writtenDown = checked
    }
    Button {
        objectName: "continueButton"
        text: AppController.text("continue")
        highlighted: true
        // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
        Material.accent: Theme.primary
        enabled: controller.canProceed
        Layout.fillWidth: true
        onClicked: controller.continuePressed()
    }
}
