import QtQuick
import Orvi

// Not edited: an empty box.
Item {
    property FormField formField
    implicitHeight: 0
}
