import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvi

// A form input's validation message; hidden while there is none.
Label {
    visible: text !== ""
    color: Theme.danger
    font.pixelSize: Theme.textCaption
    wrapMode: Text.Wrap
    Layout.fillWidth: true
}
