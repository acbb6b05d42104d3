import QtQuick
import Orvi

// A password, hidden until its own eye button reveals it.
FormTextInput {
    inputHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    obscuring: PasswordFormFieldController {}
}
