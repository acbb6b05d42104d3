import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// One sample asset: its logo, its amount and an angle at the end; it has no action.
ItemDelegate {
    id: row
    property string glyph
    property bool brand: false
    property string imageSource
    property string amount
    Layout.fillWidth: true
    Accessible.name: amount
    leftPadding: Theme.spacingMedium
    rightPadding: Theme.spacingMedium
    contentItem: RowLayout {
        spacing: Theme.spacingMedium
        Rectangle {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 17
            color: Theme.accentText
            AppIcon {
                anchors.centerIn: parent
                visible: row.imageSource === ""
                glyph: row.glyph
                brand: row.brand
                size: 20
                color: Theme.onPrimary
            }
            // The application's logo is itself a white drawing on a disc of the primary colour: it fills the disc
            // as it is, where a white tint would leave a blank circle.
            Image {
                anchors.fill: parent
                visible: row.imageSource !== ""
                source: row.imageSource
                sourceSize.width: 68
                sourceSize.height: 68
                fillMode: Image.PreserveAspectFit
            }
        }
        Label {
            text: row.amount
            font.pixelSize: Theme.textRowTitle
            font.weight: Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        AppIcon { glyph: Icons.angleRight; size: 16; color: Theme.muted }
    }
}
