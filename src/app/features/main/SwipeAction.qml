import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvi

// One coloured action revealed by swiping an item tile.
AbstractButton {
    id: action
    property string glyph
    property color color: Theme.primary
    width: 96
    background: Rectangle { color: action.pressed ? Qt.darker(action.color, 1.2) : action.color }
    contentItem: ColumnLayout {
        spacing: Theme.spacingHair
        AppIcon { glyph: action.glyph; color: Theme.onPrimary; size: 20; Layout.alignment: Qt.AlignHCenter }
        Label {
            text: action.text
            color: Theme.onPrimary
            font.pixelSize: Theme.textOverline
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
}
