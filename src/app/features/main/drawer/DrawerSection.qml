import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A titled, collapsible group of drawer entries.
ColumnLayout {
    id: section
    property string title
    property bool expanded: true
    signal toggled(bool expanded)
    default property alias entries: body.data
    spacing: 0
    Layout.fillWidth: true

    ItemDelegate {
        objectName: "section_" + section.title
        text: section.title
        // Delegates take no focus by default; this one stands alone, and Tab must reach it.
        focusPolicy: Qt.StrongFocus
        Accessible.description: section.expanded ? "Expanded" : "Collapsed"
        Layout.fillWidth: true
        height: 36
        topPadding: Theme.spacingTiny
        bottomPadding: Theme.spacingTiny
        contentItem: RowLayout {
            Label {
                text: section.title
                font.pixelSize: Theme.textOverline
                font.bold: true
                font.letterSpacing: 1
                color: Theme.muted
                Layout.fillWidth: true
            }
            AppIcon { glyph: section.expanded ? Icons.angleUp : Icons.angleDown; size: 14; color: Theme.muted }
        }
        onClicked: {
            section.expanded = !section.expanded
            section.toggled(section.expanded)
        }
    }
    ColumnLayout {
        id: body
        visible: section.expanded
        spacing: 0
        Layout.fillWidth: true
        // Said outright: when a Repeater in here empties (a group without items has no categories or tags), the
        // enclosing layout is not told of the new height of 0 and keeps a gap of the old one.
        Layout.preferredHeight: implicitHeight
    }
}
