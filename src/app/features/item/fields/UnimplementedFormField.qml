import QtQuick
import QtQuick.Controls
import Orvi

// A field type that is shown but not edited.
Label {
    property FormField formField
    text: "Unimplemented Field"
    color: Theme.muted
}
