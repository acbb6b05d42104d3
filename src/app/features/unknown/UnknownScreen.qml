import QtQuick
import QtQuick.Controls
import Orvi

Page {
    objectName: "unknownScreen"
    header: ToolBar {
        Label {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 16
            text: "Unknown Route"
            font.pixelSize: Math.round(20 * Theme.fontScale)
            color: Theme.onPrimary
        }
    }
    Label {
        anchors.centerIn: parent
        text: "You're in the wrong route."
    }
}
