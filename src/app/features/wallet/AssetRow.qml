import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Orvi

// One sample asset: its logo, its amount and an angle at the end; it has no action.
ItemDelegate {
    id: row
    property string glyph
    property bool brand: false
    property string imageSource
    property string amount
    Layout.fillWidth: true
    leftPadding: 16
    rightPadding: 16
    contentItem: RowLayout {
        spacing: 16
        Rectangle {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 17
            color: Theme.primary
            AppIcon {
                anchors.centerIn: parent
                visible: row.imageSource === ""
                glyph: row.glyph
                brand: row.brand
                size: 20
                color: Theme.onPrimary
            }
            Image {
                id: logo
                anchors.centerIn: parent
                visible: false
                source: row.imageSource
                width: 18
                height: 18
                sourceSize.width: 36
                sourceSize.height: 36
                fillMode: Image.PreserveAspectFit
            }
            // The image drawn in white, whatever its own colours.
            ColorOverlay {
                anchors.fill: logo
                visible: row.imageSource !== ""
                source: logo
                color: Theme.onPrimary
            }
        }
        Label {
            text: row.amount
            font.pixelSize: 15
            font.weight: Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        AppIcon { glyph: Icons.angleRight; size: 16; color: Theme.muted }
    }
}
