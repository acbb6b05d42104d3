import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// One component of the licence page: its name and licence, opening to the licence text below.
ColumnLayout {
    id: entry
    required property var modelData
    required property int index
    property bool expanded: false
    property bool current: false
    // The licence text, given only while open: the Qt licence alone is over 100 KB.
    property string text
    signal activated()
    spacing: 0

    function toggle() { expanded = !expanded }

    ItemDelegate {
        objectName: "licenseEntry_" + entry.index
        Layout.fillWidth: true
        focusPolicy: Qt.NoFocus
        highlighted: entry.current
        onClicked: entry.activated()
        contentItem: RowLayout {
            spacing: Theme.spacing
            ColumnLayout {
                spacing: Theme.spacingHair
                Layout.fillWidth: true
                Label {
                    objectName: "licenseName_" + entry.index
                    text: entry.modelData.name
                    font.pixelSize: Theme.textRowTitle
                    font.weight: Font.Medium
                    Layout.fillWidth: true
                }
                Label {
                    text: entry.modelData.license
                    color: Theme.secondaryText(Material.theme === Material.Dark)
                    font.pixelSize: Theme.textCaption
                    Layout.fillWidth: true
                }
            }
            AppIcon {
                glyph: entry.expanded ? Icons.angleUp : Icons.angleDown
                size: 18
                color: Theme.muted
            }
        }
    }
    // Empty while closed, so a closed entry costs no text layout.
    TextArea {
        objectName: "licenseText_" + entry.index
        visible: entry.expanded
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font.family: "monospace"
        font.pixelSize: Theme.textOverline
        leftPadding: Theme.spacingMedium
        rightPadding: Theme.spacingMedium
        background: Rectangle { color: Theme.chip(Material.theme === Material.Dark) }
        text: entry.text
        Layout.fillWidth: true
    }
    MenuSeparator { Layout.fillWidth: true }
}
