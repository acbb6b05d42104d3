import QtQuick
import QtQuick.Controls
import Orvi

Page {
    objectName: "unknownScreen"
    header: ToolBar {
        Label {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: Theme.spacingMedium
            text: "Unknown Route"
            font.pixelSize: Theme.textTitle
            color: Theme.onPrimary
        }
    }
    Label {
        anchors.centerIn: parent
        text: "You're in the wrong route."
    }
}
