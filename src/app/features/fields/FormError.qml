import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A form input's validation message; hidden while there is none.
Label {
    visible: text !== ""
    color: "#E53935"
    font.pixelSize: 12
    wrapMode: Text.Wrap
    Layout.fillWidth: true
}
