import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// Says that what it sits on is sample content, so nobody takes a sample balance for their own.
Label {
    text: "Preview"
    font.pixelSize: Theme.textOverline
    font.bold: true
    color: Theme.onPrimary
    leftPadding: Theme.spacingSmall
    rightPadding: Theme.spacingSmall
    topPadding: Theme.spacingHair
    bottomPadding: Theme.spacingHair
    background: Rectangle { radius: height / 2; color: Theme.alert }
}
