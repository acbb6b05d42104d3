import QtQuick
import Orvi

// A phone number; spaces cannot be typed, checked on save.
FormTextInput {
    inputHints: Qt.ImhDialableCharactersOnly
}
