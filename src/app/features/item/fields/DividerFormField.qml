import QtQuick
import QtQuick.Controls
import Orvi

// A horizontal rule between fields.
MenuSeparator {
    property FormField formField
    padding: 0
    topPadding: 8
    bottomPadding: 8
}
