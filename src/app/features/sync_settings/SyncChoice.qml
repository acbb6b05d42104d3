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
    // Delegates take no focus by default; this one stands alone, and Tab must reach it.
    focusPolicy: Qt.StrongFocus
    // The row is the one radio button: its title names it, its subtitle says more.
    Accessible.role: Accessible.RadioButton
    Accessible.name: root.title
    Accessible.description: root.subtitle
    Accessible.checkable: true
    Accessible.checked: root.selected

    contentItem: RowLayout {
        id: row
        spacing: Theme.spacing
        RadioButton {
            checked: root.selected
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
            onClicked: root.chosen()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingHair
            Label { text: root.title; font.bold: true; Layout.fillWidth: true; wrapMode: Text.Wrap }
            Label { text: root.subtitle; color: Theme.muted; Layout.fillWidth: true; wrapMode: Text.Wrap }
        }
        AppIcon { glyph: root.glyph; size: 28; color: Theme.accentText }
    }
}
