import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The seed phrase field: 1 to 5 lines; its text and error come from the caller's controller.
ColumnLayout {
    id: card
    property alias text: area.text
    property string error
    property string fieldName: "passphraseField"
    signal edited(string text)
    signal submitted()
    spacing: Theme.spacingTiny

    Label {
        text: "Mnemonic Seed Phrase"
        color: area.activeFocus ? Theme.accentText : Theme.secondary
        font.pixelSize: Theme.textCaption
    }
    ScrollView {
        Layout.fillWidth: true
        readonly property real maxHeight: 5 * 22 + 24
        Layout.preferredHeight: Math.min(Math.max(area.implicitHeight, 48), maxHeight)
        // The bar shows only once the text outgrows five lines; below that the view grows with the text, and a
        // rounding pixel would otherwise put a bar over the words.
        ScrollBar.vertical.policy: area.implicitHeight > maxHeight ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        TextArea {
            id: area
            objectName: card.fieldName
            Accessible.name: "Mnemonic Seed Phrase"
            wrapMode: TextEdit.Wrap
            placeholderText: "word1 word2 ..."
            placeholderTextColor: Theme.placeholder
            onTextChanged: card.edited(text)
            Keys.onReturnPressed: card.submitted()
            Keys.onEnterPressed: card.submitted()
        }
    }
    Label {
        objectName: card.fieldName + "Error"
        visible: card.error !== ""
        text: card.error
        color: Theme.danger
        font.pixelSize: Theme.textCaption
    }
}
