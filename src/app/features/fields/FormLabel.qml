import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The caption above a form input.
Label {
    visible: text !== ""
    color: Material.accent
    font.pixelSize: 12
    elide: Text.ElideRight
}
