pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A popup menu of the controller's MenuEntry values, each keyed by its action; choosing one reports that action.
Menu {
    id: menu
    property var entries: []
    signal chosen(string action)
    // Wide enough for the longest title at the desktop's text size, as the other menus.
    width: Theme.menuWidth

    Instantiator {
        model: menu.entries
        delegate: MenuItem {
            id: entryItem
            required property var modelData
            objectName: "menu_" + modelData.key
            // Drawn by the row below; the text is what a screen reader says.
            text: modelData.title
            height: 48
            contentItem: RowLayout {
                spacing: Theme.menuIconGap
                AppIcon {
                    glyph: entryItem.modelData.icon
                    color: Material.foreground
                    Layout.preferredWidth: 24
                }
                Label {
                    text: entryItem.modelData.title
                    Layout.fillWidth: true
                }
            }
            onTriggered: menu.chosen(entryItem.modelData.key)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
