import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// One drawer entry: icon, text, an optional count chip and the selected state of its filter.
ItemDelegate {
    id: entry
    property string glyph
    property color glyphColor: Material.foreground
    property int count: 0
    property string chip
    property bool selected: false
    // Line Awesome draws the solid glyph at the black weight and the outlined one at the regular weight.
    property bool solid: true
    Layout.fillWidth: true
    height: 40
    highlighted: selected
    // Delegates take no focus by default; this one stands alone, and Tab must reach it.
    focusPolicy: Qt.StrongFocus
    Accessible.description: entry.chip !== "" ? entry.chip : entry.count > 0 ? entry.count + " items" : ""
    leftPadding: Theme.spacingMedium
    topPadding: 6
    bottomPadding: 6
    contentItem: RowLayout {
        spacing: 14
        AppIcon {
            glyph: entry.glyph
            size: 17
            color: entry.glyphColor
            font.weight: entry.solid ? Font.Black : Font.Normal
            opacity: entry.enabled ? 1 : 0.4
            Layout.preferredWidth: 20
        }
        Label {
            text: entry.text
            elide: Text.ElideRight
            opacity: entry.enabled ? 1 : 0.4
            font.bold: entry.selected
            Layout.fillWidth: true
        }
        CustomChip {
            objectName: "countChip"
            text: entry.chip !== "" ? entry.chip : (entry.count > 0 ? String(entry.count) : "")
            fontSize: 11
        }
    }
}
