import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// Asks again before a restore moves more than half of the vault's items to the trash: an empty or nearly empty
// version looks just like that, and the trash it leaves reaches every device.
Dialog {
    id: dialog
    objectName: "restoreTrashDialog"
    // Escape closes it, and Tab stays inside while it is open.
    focus: true
    property int row: -1
    property string versionName
    property int trashed: 0
    property int live: 0
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Theme.wide ? 600 : 400, parent.width - 32)
    modal: true
    Overlay.modal: ModalDim {}
    title: "Move " + dialog.trashed + " Items to the Trash?"
    Label {
        objectName: "restoreTrashDialogBody"
        width: dialog.availableWidth
        wrapMode: Text.Wrap
        text: "Restoring " + dialog.versionName + " moves " + dialog.trashed + " of your " + dialog.live
              + " items to the trash, because that version does not hold them. Items in the trash are deleted for"
              + " good after 10 days, on every device that syncs this vault."
    }
    footer: DialogButtonBox {
        Button {
            objectName: "restoreTrashCancelButton"
            text: AppController.text("cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "restoreTrashConfirmButton"
            text: "Restore Anyway"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
