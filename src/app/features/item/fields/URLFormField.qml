import QtQuick
import Orvi

// A web address, checked as typed.
FormTextInput {
    inputHints: Qt.ImhUrlCharactersOnly
}
