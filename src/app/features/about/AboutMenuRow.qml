import QtQuick
import QtQuick.Layouts
import Orvi

// A row of the about list that offers a menu of links (a popup menu on wide windows, a bottom sheet on narrow ones).
ContextMenuButton {
    id: row
    property string rowGlyph
    property string title
    property string subtitle
    property string imageSource
    property string fallbackSource
    Layout.fillWidth: true
    // Drawn by the row below; the text is what a screen reader says.
    text: row.title
    Accessible.description: row.subtitle
    leftPadding: Theme.spacingMedium
    rightPadding: Theme.spacingMedium
    topPadding: Theme.spacing
    bottomPadding: Theme.spacing
    Keys.onReturnPressed: openMenu()
    Keys.onEnterPressed: openMenu()
    contentItem: AboutRowContent {
        glyph: row.rowGlyph
        title: row.title
        subtitle: row.subtitle
        imageSource: row.imageSource
        fallbackSource: row.fallbackSource
        trailingGlyph: Icons.externalLink
    }
}
