import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// Asks before an export replaces a file, naming where the file there now is kept.
Dialog {
    id: dialog
    objectName: "replaceDialog"
    // Escape closes it, and Tab stays inside while it is open.
    focus: true
    property string target
    property string keptAs
    function ask(target, keptAs) {
        dialog.target = target
        dialog.keptAs = keptAs
        open()
    }
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, parent.width - 32)
    modal: true
    Overlay.modal: ModalDim {}
    title: "Replace Existing File?"
    Label {
        objectName: "replaceDialogBody"
        width: dialog.availableWidth
        wrapMode: Text.Wrap
        text: "\"" + dialog.target + "\" already exists. Replacing it keeps the file there now as \"" + dialog.keptAs
              + "\"."
    }
    footer: DialogButtonBox {
        Button {
            objectName: "replaceCancelButton"
            text: AppController.text("cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "replaceConfirmButton"
            text: "Replace"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
