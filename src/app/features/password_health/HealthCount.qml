import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// One finding's count in the summary.
Label {
    id: chip
    property string label
    property int count
    text: label + ": " + count
    Accessible.name: text
    padding: 8
    leftPadding: 12
    rightPadding: 12
    color: count > 0 ? Theme.danger : Theme.success
    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.color: chip.color
        border.width: 1
    }
}
