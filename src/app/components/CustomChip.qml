import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// A small rounded label; shows nothing for an empty text.
Item {
    id: root
    property string text
    property int fontSize: 10
    property color textColor: Material.foreground
    visible: text !== ""
    implicitWidth: visible ? box.implicitWidth + 4 : 0
    implicitHeight: visible ? box.implicitHeight : 0

    Rectangle {
        id: box
        // centred when a row makes the chip taller than its label needs
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: label.implicitWidth + 12
        implicitHeight: label.implicitHeight + 4
        radius: 6
        color: Theme.chip(Material.theme === Material.Dark)
        Label {
            id: label
            anchors.centerIn: parent
            text: root.text
            font.pixelSize: Math.round(root.fontSize * Theme.fontScale)
            color: root.textColor
        }
    }
}
