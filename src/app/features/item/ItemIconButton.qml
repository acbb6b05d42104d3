import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// The item's icon: the image at the icon URL (a placeholder while it loads, a crossed box when it fails), else the
// category's glyph.
ToolButton {
    id: button
    property url source
    property string glyph
    implicitWidth: 52
    implicitHeight: 52

    contentItem: Item {
        implicitWidth: 30
        implicitHeight: 30

        AppIcon {
            anchors.centerIn: parent
            visible: String(button.source) === ""
            glyph: button.glyph
            size: 28
            color: Theme.accentText
        }
        Image {
            id: remote
            anchors.centerIn: parent
            width: 30
            height: 30
            visible: String(button.source) !== "" && status === Image.Ready
            source: button.source
            asynchronous: true
            fillMode: Image.PreserveAspectFit
        }
        Image {
            anchors.centerIn: parent
            width: 30
            height: 30
            visible: String(button.source) !== "" && remote.status === Image.Loading
            source: "qrc:/assets/images/placeholder.png"
            fillMode: Image.PreserveAspectFit
        }
        Rectangle {
            objectName: "iconBroken"
            anchors.centerIn: parent
            width: 30
            height: 30
            visible: String(button.source) !== "" && remote.status === Image.Error
            color: "transparent"
            border.color: Theme.muted
            AppIcon { anchors.centerIn: parent; glyph: Icons.close; size: 18; color: Theme.muted }
        }
    }
}
