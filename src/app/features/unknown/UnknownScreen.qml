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
            font.pixelSize: 20
            color: Theme.onPrimary
        }
    }
    Label {
        anchors.centerIn: parent
        text: "You're in the wrong route."
    }
}
