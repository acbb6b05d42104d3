import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A popup menu of the controller's entries ({"title", "icon", "action", "objectName"}); choosing one reports its
// action.
Menu {
    id: menu
    property var entries: []
    signal chosen(string action)

    Instantiator {
        model: menu.entries
        delegate: MenuItem {
            required property var modelData
            objectName: modelData.objectName
            height: 48
            contentItem: RowLayout {
                spacing: 15
                AppIcon {
                    glyph: modelData.icon
                    color: Material.foreground
                    Layout.preferredWidth: 24
                }
                Label {
                    text: modelData.title
                    Layout.fillWidth: true
                }
            }
            onTriggered: menu.chosen(modelData.action)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
