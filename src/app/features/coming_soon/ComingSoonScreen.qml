import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The stand-in of a screen not built yet: its title and "Coming soon".
Page {
    objectName: "comingSoonScreen"
    ComingSoonScreenController { id: controller }
    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                contentItem: AppIcon { glyph: Icons.back; color: Theme.onPrimary }
                Accessible.name: "Back"
                onClicked: controller.leave()
            }
            Label {
                text: controller.title
                font.pixelSize: Math.round(20 * Theme.fontScale)
                color: Theme.onPrimary
                Layout.fillWidth: true
            }
        }
    }
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        AppIcon { glyph: Icons.wrench; size: 64; color: Theme.accentText; Layout.alignment: Qt.AlignHCenter }
        Label {
            objectName: "comingSoonTitle"
            text: controller.title
            font.pixelSize: Math.round(24 * Theme.fontScale)
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }
        Label { text: "Coming soon"; color: Theme.muted; Layout.alignment: Qt.AlignHCenter }
    }
}
