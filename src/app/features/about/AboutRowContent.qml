import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// What one row of the about list shows: a leading glyph (or image), a title over an optional subtitle and a trailing
// glyph.
RowLayout {
    id: content
    property string glyph
    property bool brand: false
    // When set, replaces the leading glyph; fallbackSource shows while it loads or when it cannot be loaded.
    property string imageSource
    property string fallbackSource
    property string title
    property string subtitle
    property string trailingGlyph
    spacing: Theme.spacingMedium

    Item {
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        AppIcon {
            anchors.centerIn: parent
            visible: content.imageSource === ""
            glyph: content.glyph
            brand: content.brand
            size: 22
            color: Theme.accentText
        }
        Image {
            id: remote
            anchors.centerIn: parent
            width: 23
            height: 23
            visible: content.imageSource !== "" && status === Image.Ready
            source: content.imageSource
            asynchronous: true
            fillMode: Image.PreserveAspectFit
        }
        Image {
            anchors.centerIn: parent
            width: 23
            height: 23
            visible: content.imageSource !== "" && remote.status !== Image.Ready
            source: content.fallbackSource
            fillMode: Image.PreserveAspectFit
        }
    }
    ColumnLayout {
        spacing: Theme.spacingHair
        Layout.fillWidth: true
        Label {
            text: content.title
            font.pixelSize: Theme.textRowTitle
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            visible: content.subtitle !== ""
            text: content.subtitle
            color: Theme.secondaryText(Material.theme === Material.Dark)
            font.pixelSize: Theme.textCaption
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
    AppIcon {
        visible: content.trailingGlyph !== ""
        glyph: content.trailingGlyph
        size: 16
        color: Theme.muted
    }
}
