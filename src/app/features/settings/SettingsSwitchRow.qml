import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A settings row for an on/off setting: a leading glyph, a title over a subtitle, and a switch. A tap anywhere on the
// row flips it; the stored value, not the tap, decides what the switch shows.
ItemDelegate {
    id: row
    property string glyph
    property string title
    property string subtitle
    property bool on
    // Asks for the setting to become this value.
    signal flipped(bool on)
    focusPolicy: Qt.StrongFocus
    text: row.title
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: row.on
    Accessible.description: row.subtitle
    Layout.fillWidth: true
    leftPadding: Theme.spacingMedium
    rightPadding: Theme.spacingMedium
    topPadding: 4
    bottomPadding: 4
    onClicked: row.flipped(!row.on)
    contentItem: RowLayout {
        spacing: Theme.spacingMedium
        AppIcon {
            glyph: row.glyph
            size: 24
            color: row.enabled ? Theme.accentText : Theme.muted
            Layout.preferredWidth: 28
        }
        ColumnLayout {
            spacing: Theme.spacingHair
            Layout.fillWidth: true
            Label {
                text: row.title
                font.pixelSize: Theme.textSubheading
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                text: row.subtitle
                visible: row.subtitle !== ""
                color: Theme.secondaryText(row.Material.theme === Material.Dark)
                font.pixelSize: Theme.textSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Switch {
            objectName: row.objectName + "Switch"
            checked: row.on
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
            // The switch is the row's picture: a tap on it is the row's tap, and the setting's change moves it.
            onToggled: {
                checked = Qt.binding(() => row.on)
                row.flipped(!row.on)
            }
        }
    }
}
