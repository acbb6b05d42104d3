import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// What the application's memory after unlocking is measured against: a bare Material window showing a ListView of
// `rows` rows, each a title and a subtitle, with nothing behind it.
ApplicationWindow {
    required property int rows

    width: 1200
    height: 800
    visible: true
    title: "Reference list"
    Material.accent: Material.Green

    ListView {
        objectName: "referenceList"
        anchors.fill: parent
        model: rows
        delegate: ItemDelegate {
            required property int index
            width: ListView.view.width
            text: "Service account " + index
            Label {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "user" + index + "@example.com"
                opacity: 0.7
            }
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
