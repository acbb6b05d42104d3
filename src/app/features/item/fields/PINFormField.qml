import QtQuick
import Orvi

// A PIN: digits only, hidden until its own eye button reveals it, checked on save.
FormTextInput {
    inputHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
    obscuring: PINFormFieldController {}
}
