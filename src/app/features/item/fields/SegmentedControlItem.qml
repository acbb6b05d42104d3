import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvi

// The label of one segment of a segmented switch: the icon, a 5-pixel gap and the text.
RowLayout {
    property alias text: label.text
    property alias glyph: icon.glyph
    property alias color: label.color
    spacing: 5

    AppIcon { id: icon; size: 18; color: label.color; visible: glyph !== "" }
    Label { id: label }
}
