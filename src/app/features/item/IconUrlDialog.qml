import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// Asks for the item's icon address; the text is checked as it is typed and saved only when valid.
Dialog {
    id: dialog
    objectName: "iconUrlDialog"
    required property ItemScreenController controller
    property string error: ""
    title: "Icon URL"
    modal: true
    Overlay.modal: ModalDim {}
    parent: Overlay.overlay
    anchors.centerIn: parent
    focus: true
    // 600 wide on a wide window, else as wide as the window allows.
    contentWidth: Theme.wide ? 600 : Math.max(200, Utils.windowWidth - 96)

    function openWith(url) {
        field.text = url
        dialog.error = ""
        open()
    }

    onOpened: field.forceActiveFocus()

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingTiny

        Label { text: "Name"; color: Theme.accentText; font.pixelSize: Theme.textCaption }
        TextField {
            id: field
            objectName: "iconUrlField"
            Layout.fillWidth: true
            placeholderText: "https://example.com/favicon.png"
            placeholderTextColor: Theme.placeholder
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            onTextEdited: dialog.error = dialog.controller.iconUrlError(text)
            onAccepted: saveButton.clicked()
        }
        Label {
            objectName: "iconUrlError"
            visible: dialog.error !== ""
            text: dialog.error
            color: Theme.danger
            font.pixelSize: Theme.textCaption
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "iconUrlCancel"
            text: AppController.text("cancel")
            flat: true
            onClicked: dialog.close()
        }
        Button {
            id: saveButton
            objectName: "iconUrlSave"
            text: AppController.text("save")
            flat: true
            onClicked: {
                dialog.error = dialog.controller.iconUrlError(field.text)
                if (dialog.controller.applyIconUrl(field.text))
                    dialog.close()
            }
        }
    }
}
