import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// The date text field over a FormFieldDate: digits and "/" only, checked as typed, and a calendar button that
// opens the date picker; a picked day replaces the text.
FormTextInput {
    id: root
    // Date fields are always made over a FormFieldDate.
    readonly property FormFieldDate dateField: root.formField as FormFieldDate
    inputHints: Qt.ImhDate
    trailingButton: true
    trailingGlyph: Icons.calendarOutline
    trailingName: formField.inputName + "Calendar"
    onTrailingClicked: picker.openAt(root.dateField.pickerStartDate())

    DatePickerDialog {
        id: picker
        objectName: root.formField.inputName + "Picker"
        minimumDate: root.dateField.minimumDate
        maximumDate: root.dateField.maximumDate
        onPicked: (year, month, day) => root.formField.pick(year, month, day)
    }
}
