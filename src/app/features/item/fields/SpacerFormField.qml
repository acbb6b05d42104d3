import QtQuick
import Orvi

// An empty space 10 pixels high.
Item {
    property FormField formField
    implicitHeight: 10
}
