import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// A drop-down drawn like the form's text inputs: flat, on an underline, the text flush with the caption above, and
// grey while nothing is chosen (the hint shows then).
ComboBox {
    id: control
    flat: true
    // the same height, text line and underline as the text inputs of the form
    topInset: 0
    bottomInset: 0
    topPadding: 0
    bottomPadding: 7

    contentItem: Label {
        rightPadding: Theme.spacingSmall
        text: control.displayText
        font.family: control.font.family
        font.pixelSize: Theme.textSubheading
        color: control.currentIndex < 0 || !control.enabled ? Theme.secondary
                                                             : control.Material.foreground
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Item {
        implicitWidth: 120
        implicitHeight: 43

        Rectangle {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.spacingSmall
            width: parent.width
            height: control.activeFocus || control.hovered || control.popup.visible ? 2 : 1
            color: control.activeFocus || control.popup.visible ? control.Material.accentColor
                 : control.hovered ? control.Material.primaryTextColor : control.Material.hintTextColor
        }
    }
}
