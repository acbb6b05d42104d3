import QtQuick
import Orvi

// An e-mail address; spaces cannot be typed, checked as typed.
FormTextInput {
    inputHints: Qt.ImhEmailCharactersOnly
}
