import QtQuick

// A Line Awesome glyph given by its code point.
Text {
    property string glyph
    property int size: 20
    text: glyph
    font.family: "Line Awesome Free"
    font.weight: Font.Black
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
