import QtQuick
import Orvi

// The dim behind a modal dialog or a drawer, for the popup's "Overlay.modal", in the colours of the app's theme.
Rectangle {
    color: Theme.dim(Theme.dark)
    Behavior on opacity {
        NumberAnimation { duration: 150 }
    }
}
