pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The item's tags: deletable chips, a field for the next tag and suggestions from the vault's tags under it.
// With the maximum number of chips present the field takes no more text.
ColumnLayout {
    id: input
    required property ItemScreenController controller
    spacing: Theme.spacingTiny

    function addTag(text) {
        if (input.controller.addTag(text))
            field.clear()
        field.forceActiveFocus()
    }

    Label {
        text: AppController.text("tags")
        color: field.activeFocus ? Theme.accentText : Theme.secondary
        font.pixelSize: Theme.textCaption
    }

    Flow {
        objectName: "tagChips"
        Layout.fillWidth: true
        spacing: 6
        visible: input.controller.tags.length > 0

        Repeater {
            model: input.controller.tags
            delegate: Rectangle {
                id: chip
                required property string modelData
                required property int index
                objectName: "tagChip_" + index
                height: 32
                width: chipRow.implicitWidth + 20
                radius: 16
                color: Theme.chip(Material.theme === Material.Dark)

                RowLayout {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: Theme.spacingTiny
                    Label { text: chip.modelData }
                    AbstractButton {
                        objectName: "removeTag_" + chip.index
                        implicitWidth: 20
                        implicitHeight: 20
                        focusPolicy: Qt.NoFocus
                        Accessible.name: "Remove tag " + chip.modelData
                        contentItem: AppIcon { glyph: Icons.clear; size: 16; color: Theme.secondary }
                        onClicked: input.controller.removeTag(chip.index)
                    }
                }
            }
        }
    }

    TextField {
        id: field
        objectName: "tagsField"
        Accessible.name: AppController.text("tags")
        Layout.fillWidth: true
        readOnly: input.controller.tagsFull
        maximumLength: input.controller.tagsFull ? 0 : 32767
        placeholderText: input.controller.tagsFull ? "" : AppController.text("tags")
        placeholderTextColor: Theme.placeholder
        onAccepted: input.addTag(text)
        Keys.onDownPressed: suggestions.forceActiveFocus()
    }

    ListView {
        id: suggestions
        objectName: "tagSuggestions"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 200)
        visible: field.text !== "" && count > 0
        clip: true
        model: field.text !== "" ? input.controller.querySuggestions(field.text) : []
        keyNavigationEnabled: true
        delegate: ItemDelegate {
            required property string modelData
            required property int index
            objectName: "tagSuggestion_" + index
            width: ListView.view.width
            text: modelData
            highlighted: ListView.isCurrentItem && suggestions.activeFocus
            onClicked: input.addTag(modelData)
            Keys.onReturnPressed: input.addTag(modelData)
        }
    }
}
