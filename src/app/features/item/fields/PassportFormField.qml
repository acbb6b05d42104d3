import QtQuick
import Orvi

// A passport number, checked as typed.
FormTextInput {
    inputHints: Qt.ImhNone
}
