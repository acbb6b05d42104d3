import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// An item's JSON form, read only, in a scrolling monospace view.
Dialog {
    id: dialog
    objectName: "itemDetailsDialog"
    property alias json: body.text
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 40 : 600, 600)
    // as high as the text needs, within the window
    height: Math.min(parent ? parent.height - 40 : 800, 800, implicitHeight)
    modal: true
    standardButtons: Dialog.Close

    ScrollView {
        anchors.fill: parent
        clip: true
        TextArea {
            id: body
            objectName: "itemDetailsText"
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 12
            // a read-only view, not an input: no underline
            background: null
        }
    }
}
