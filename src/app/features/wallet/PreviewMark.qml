import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// Says that what it sits on is sample content, so nobody takes a sample balance for their own.
Label {
    text: "Preview"
    font.pixelSize: Math.round(11 * Theme.fontScale)
    font.bold: true
    color: Theme.onPrimary
    leftPadding: 8
    rightPadding: 8
    topPadding: 2
    bottomPadding: 2
    background: Rectangle { radius: height / 2; color: Theme.alert }
}
