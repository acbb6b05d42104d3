import QtQuick
import Orvi

// A one-line text field.
FormTextInput {
    inputHints: Qt.ImhNone
}
