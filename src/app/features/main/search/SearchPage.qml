pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The full-window search over every item's title, open while MainScreenController holds a search delegate.
// Results are the same item tiles as the main list.
Page {
    id: page
    objectName: "searchPage"
    title: "Search results"
    readonly property var delegate: MainScreenController.searchDelegate
    visible: delegate !== null
    focus: visible
    onVisibleChanged: if (visible) field.forceActiveFocus()

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: Theme.spacingTiny
            ToolButton {
                objectName: "searchBackButton"
                contentItem: AppIcon { glyph: Icons.back; color: Theme.onPrimary }
                Accessible.name: "Close search"
                ToolTip.text: Accessible.name + " (Esc)"
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: MainScreenController.closeSearch()
            }
            TextField {
                id: field
                objectName: "searchField"
                Accessible.name: "Search"
                Layout.fillWidth: true
                placeholderText: page.delegate ? page.delegate.searchFieldLabel : ""
                text: page.delegate ? page.delegate.query : ""
                color: Theme.onPrimary
                placeholderTextColor: Theme.onPrimaryHint
                Material.accent: Theme.onPrimary
                // a bar's query field: centred on the bar's line with the buttons, no underline of its own
                Layout.fillHeight: true
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: null
                font.pixelSize: Theme.textLead
                onTextEdited: if (page.delegate) page.delegate.query = text
                Keys.onEscapePressed: MainScreenController.closeSearch()
            }
            ToolButton {
                objectName: "searchClearButton"
                contentItem: AppIcon { glyph: Icons.close; color: Theme.onPrimary }
                Accessible.name: "Clear search"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: {
                    if (page.delegate)
                        page.delegate.clear()
                    field.forceActiveFocus()
                }
            }
            Item { Layout.preferredWidth: 10 }
        }
    }

    Label {
        objectName: "searchHint"
        anchors.centerIn: parent
        visible: !page.delegate || page.delegate.query === ""
        text: page.delegate ? page.delegate.emptyQueryText : ""
        color: Theme.muted
        font.pixelSize: Theme.textSubheading
    }

    ListView {
        id: results
        objectName: "searchResults"
        anchors.fill: parent
        visible: page.delegate !== null && page.delegate.query !== ""
        model: page.delegate ? page.delegate.results : null
        clip: true
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemTile { showDivider: false }
        // The results are refilled in place as the query changes; a new query shows its results from the top.
        Connections {
            target: page.delegate
            function onQueryChanged() { results.positionViewAtBeginning() }
        }
    }

    Shortcut {
        sequence: "Escape"
        // Not while an item opened from the results is over it: Escape then closes the item.
        enabled: page.visible && Router.currentRoute === "/"
        onActivated: MainScreenController.closeSearch()
    }
}
