import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// One radio choice of the vault management screen: icon, title and subtitle.
ItemDelegate {
    id: root
    property string glyph
    property string title
    property string subtitle
    property bool selected
    signal chosen()
    onClicked: chosen()
    implicitHeight: row.implicitHeight + 20

    contentItem: RowLayout {
        id: row
        spacing: 12
        RadioButton {
            checked: root.selected
            onClicked: root.chosen()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { text: root.title; font.bold: true; Layout.fillWidth: true; wrapMode: Text.Wrap }
            Label { text: root.subtitle; color: Theme.muted; Layout.fillWidth: true; wrapMode: Text.Wrap }
        }
        AppIcon { glyph: root.glyph; size: 28; color: Material.accent }
    }
}
