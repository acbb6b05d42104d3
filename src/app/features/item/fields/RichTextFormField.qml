pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The rich-text editor: a formatting toolbar, a rule, an editing area 300 pixels high, a rule. The formatting is
// done by the FormFieldRichText on the area's document.
ColumnLayout {
    id: root
    property FormFieldRichText formField
    readonly property string baseName: formField.inputName
    spacing: 0

    FormLabel { text: root.formField.label; active: area.activeFocus; Layout.bottomMargin: Theme.spacingHair }
    Flow {
        id: toolbar
        objectName: root.baseName + "Toolbar"
        Layout.fillWidth: true
        spacing: Theme.spacingHair
        Repeater {
            model: [
                { name: "Bold", glyph: Icons.bold, format: FormFieldRichText.Bold },
                { name: "Italic", glyph: Icons.italic, format: FormFieldRichText.Italic },
                { name: "Underline", glyph: Icons.underline, format: FormFieldRichText.Underline },
                { name: "Strike", glyph: Icons.strikethrough, format: FormFieldRichText.Strike },
                { name: "Heading1", text: "H1", format: FormFieldRichText.Heading1 },
                { name: "Heading2", text: "H2", format: FormFieldRichText.Heading2 },
                { name: "BulletList", glyph: Icons.listBullet, format: FormFieldRichText.BulletList },
                { name: "OrderedList", glyph: Icons.listNumbered, format: FormFieldRichText.OrderedList }
            ]
            delegate: ToolButton {
                id: button
                required property var modelData
                objectName: root.baseName + modelData.name
                Accessible.name: modelData.name.replace(/([a-z])([A-Z0-9])/g, "$1 $2")
                focusPolicy: Qt.NoFocus
                checkable: true
                checked: root.formField.revision >= 0
                         && root.formField.isActive(modelData.format, area.selectionStart, area.selectionEnd)
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    AppIcon {
                        anchors.centerIn: parent
                        visible: button.modelData.glyph !== undefined
                        glyph: button.modelData.glyph !== undefined ? button.modelData.glyph : ""
                        color: button.checked ? Theme.accentText : Material.foreground
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: button.modelData.text !== undefined
                        text: button.modelData.text !== undefined ? button.modelData.text : ""
                        font.bold: true
                        color: button.checked ? Theme.accentText : Material.foreground
                    }
                }
                onClicked: root.formField.toggle(modelData.format, area.selectionStart, area.selectionEnd)
            }
        }
        ToolButton {
            objectName: root.baseName + "Link"
            Accessible.name: "Link"
            focusPolicy: Qt.NoFocus
            contentItem: AppIcon { glyph: Icons.link; color: Material.foreground }
            onClicked: {
                linkDialog.start = area.selectionStart
                linkDialog.end = area.selectionEnd
                linkInput.text = root.formField.linkAt(area.selectionStart, area.selectionEnd)
                linkDialog.open()
            }
        }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Material.dividerColor }
    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: 300
        TextArea {
            id: area
            objectName: root.baseName
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            placeholderText: root.formField.hint
            placeholderTextColor: Theme.placeholder
            background: null
            persistentSelection: true
            Component.onCompleted: root.formField.attach(textDocument)
        }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Material.dividerColor }

    Dialog {
        id: linkDialog
        objectName: root.baseName + "LinkDialog"
        // Escape closes it, and Tab stays inside while it is open.
        focus: true
        property int start
        property int end
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        Overlay.modal: ModalDim {}
        title: "Link"
        standardButtons: Dialog.Ok | Dialog.Cancel
        TextField {
            id: linkInput
            objectName: root.baseName + "LinkInput"
            width: 280
            placeholderText: "https://"
            placeholderTextColor: Theme.placeholder
            inputMethodHints: Qt.ImhUrlCharactersOnly
        }
        onAccepted: root.formField.setLink(linkInput.text, start, end)
    }
}
