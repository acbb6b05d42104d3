import QtQuick

// A Line Awesome glyph given by its code point. A private-use character means nothing read aloud: the glyph stays
// out of the accessibility tree, and the control it sits in carries the name.
Text {
    Accessible.ignored: true
    property string glyph
    property int size: 20
    // Brand logos (Discord, GitHub, Ethereum, ...) live in a font of their own, at its one weight.
    property bool brand: false
    text: glyph
    font.family: brand ? "la-brands-400" : "Line Awesome Free"
    font.weight: brand ? Font.Normal : Font.Black
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
