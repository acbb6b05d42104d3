import QtQuick
import QtQuick.Layouts
import Orvi

// The seed phrase: line breaks are removed as typed, and a text that is not a BIP-39 phrase is marked as typed.
PassphraseCard {
    id: root
    property FormFieldText formField
    fieldName: formField.inputName
    error: formField.error
    Component.onCompleted: text = formField.text
    onEdited: (typed) => {
        if (typed === root.formField.text)
            return
        const kept = root.formField.edit(typed)
        if (kept !== typed)
            root.text = kept
    }
}
