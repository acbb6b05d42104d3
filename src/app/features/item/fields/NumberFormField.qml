import QtQuick
import Orvi

// Digits only; anything else typed or pasted is dropped, checked on save.
FormTextInput {
    inputHints: Qt.ImhDigitsOnly
}
