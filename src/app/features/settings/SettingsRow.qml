import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// One row of the settings list: a leading glyph, a title over a subtitle, and a trailing glyph that says where the
// row leads (further, out of the vault, or somewhere to be careful).
ItemDelegate {
    id: row
    property string glyph
    property string title
    property string subtitle
    property color subtitleColor: Theme.secondaryText(row.Material.theme === Material.Dark)
    property string trailing: Icons.angleRight
    // Delegates take no focus by default; this one stands alone, and Tab must reach it.
    focusPolicy: Qt.StrongFocus
    // Drawn by the row below; the text is what a screen reader says.
    text: row.title
    Accessible.description: row.subtitle
    Layout.fillWidth: true
    leftPadding: Theme.spacingMedium
    rightPadding: Theme.spacingMedium
    topPadding: 10
    bottomPadding: 10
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
                color: row.subtitleColor
                font.pixelSize: Theme.textSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        AppIcon {
            glyph: row.trailing
            size: 18
            color: Theme.muted
        }
    }
}
