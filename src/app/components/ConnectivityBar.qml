import QtQuick
import QtQuick.Controls
import Orvi

// A red strip while cloud sync is on and the device has no network; takes no space otherwise.
Rectangle {
    objectName: "connectivityBar"
    readonly property bool shown: !ConnectivityService.connected && AppController.syncEnabled
    visible: shown
    implicitHeight: shown ? 20 : 0
    implicitWidth: parent ? parent.width : 0
    color: Theme.alert

    Label {
        anchors.centerIn: parent
        text: "No Internet Connection"
        color: Theme.onPrimary
        font.pixelSize: Theme.textCaption
    }
}
