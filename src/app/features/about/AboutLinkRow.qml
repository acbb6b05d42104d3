import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvi

// A row of the about list that acts when tapped (or on Space and Return).
ItemDelegate {
    id: row
    property string glyph
    property string title
    property string subtitle
    property string trailingGlyph
    Layout.fillWidth: true
    // Delegates take no focus by default; this one stands alone, and Tab must reach it.
    focusPolicy: Qt.StrongFocus
    // Drawn by the row below; the text is what a screen reader says.
    text: row.title
    Accessible.description: row.subtitle
    leftPadding: Theme.spacingMedium
    rightPadding: Theme.spacingMedium
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: AboutRowContent {
        glyph: row.glyph
        title: row.title
        subtitle: row.subtitle
        trailingGlyph: row.trailingGlyph
    }
}
