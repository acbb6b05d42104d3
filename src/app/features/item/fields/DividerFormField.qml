import QtQuick
import QtQuick.Controls
import Orvi

// A horizontal rule between fields.
MenuSeparator {
    property FormField formField
    padding: 0
    topPadding: Theme.spacingSmall
    bottomPadding: Theme.spacingSmall
}
