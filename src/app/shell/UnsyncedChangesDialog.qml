import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The close guard: asks before the window closes with changes that have not been synced yet.
Dialog {
    id: dialog
    objectName: "unsyncedChangesDialog"
    // Escape closes it, and Tab stays inside while it is open.
    focus: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: ModalDim {}
    property alias text: body.text

    Label {
        id: body
        objectName: "unsyncedChangesText"
        width: Theme.wide ? 600 : Utils.windowWidth - 80
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelCloseButton"
            text: AppController.text("cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "forceCloseButton"
            text: "Force Close"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: WindowSession.forceClose()

    Connections {
        target: WindowSession
        function onCloseGuardRequested(title, text) {
            dialog.title = title
            dialog.text = text
            dialog.open()
        }
    }
}
