import QtQuick
import Orvi

// The application's logo from the configuration, the bundled logo while it loads, a crossed box if it fails.
Item {
    property int size: 100
    implicitWidth: size
    implicitHeight: size

    Image {
        id: remote
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        source: AppController.logoUrl
        asynchronous: true
    }
    Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        visible: remote.status !== Image.Ready
        source: remote.status === Image.Error ? "qrc:/assets/images/placeholder.png" : "qrc:/assets/images/logo.png"
    }
}
