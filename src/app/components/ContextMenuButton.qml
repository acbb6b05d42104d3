pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A button that offers a list of entries: a popup menu attached to it on wide windows (or at the mouse pointer when
// atPointer is set), a bottom sheet on narrow ones. Entries are ContextMenuItems or MenuEntry values from C++, which
// have the same properties; a chosen entry runs its action, if any, and is reported by chosen(entry). Replace
// contentItem/background for another look.
ToolButton {
    id: root
    property var items: []
    property string initialTitle
    property bool atPointer: false
    property string glyph: Icons.more
    property color glyphColor: Material.foreground
    signal chosen(var entry)

    property point lastPointer: Qt.point(width / 2, height / 2)

    contentItem: AppIcon { glyph: root.glyph; color: root.glyphColor; opacity: root.enabled ? 1 : 0.4 }

    // A glyph alone says nothing to a screen reader or a newcomer: the caller names the button (Accessible.name) and
    // may say more in its tooltip (a shortcut), shown on hover and when the keyboard reaches the button.
    Accessible.role: Accessible.ButtonMenu
    ToolTip.text: root.text === "" ? Accessible.name : ""
    ToolTip.visible: ToolTip.text !== "" && (root.hovered || root.visualFocus)
    ToolTip.delay: 600

    HoverHandler {
        enabled: root.atPointer
        onPointChanged: root.lastPointer = point.position
    }

    onClicked: openMenu()

    function run(entry) {
        if (typeof entry.action === "function")
            entry.action()
        root.chosen(entry)
    }

    function openMenu() {
        if (!root.enabled || !root.items || root.items.length === 0)
            return
        if (Theme.wide) {
            const menu = menuComponent.createObject(root)
            if (root.atPointer)
                menu.popup(root, root.lastPointer.x, root.lastPointer.y - Math.min(300, menu.implicitHeight))
            else
                menu.popup(root, 0, root.height)
        } else {
            const sheet = sheetComponent.createObject(root.Window.window ? root.Window.window.contentItem : root,
                                                      { items: root.items, initialTitle: root.initialTitle })
            sheet.chosen.connect(root.chosen)
            sheet.show()
        }
    }

    Component {
        id: sheetComponent
        ContextMenuSheet {}
    }

    Component {
        id: menuComponent
        Menu {
            id: menu
            objectName: "contextMenu"
            property var pending: null
            // Wide enough for the longest title at the desktop's text size.
            width: Theme.menuWidth
            // kept clear of the window's edges, so a long menu (the 21 categories) does not run edge to edge
            margins: Theme.spacingSmall
            onClosed: {
                if (pending !== null) {
                    const entry = pending
                    pending = null
                    root.run(entry)
                }
                menu.destroy()
            }
            Instantiator {
                model: root.items
                delegate: MenuItem {
                    id: entryItem
                    required property var modelData
                    required property int index
                    objectName: "menuEntry_" + index
                    // Drawn by the row below; the text is what a screen reader says.
                    text: modelData.title
                    height: 48
                    enabled: modelData.enabled !== false
                    // the entry in force (the current sort order) is bold; the menu moves the highlight with the pointer
                    readonly property bool current: root.initialTitle !== "" && modelData.title === root.initialTitle
                    highlighted: current
                    contentItem: RowLayout {
                        spacing: Theme.menuIconGap
                        AppIcon {
                            glyph: entryItem.modelData.icon || ""
                            brand: !!entryItem.modelData.brand
                            size: 18
                            color: entryItem.modelData.iconColor.a > 0 ? entryItem.modelData.iconColor
                                                                       : Material.foreground
                            Layout.preferredWidth: 22
                        }
                        Label {
                            text: entryItem.modelData.title
                            font.bold: entryItem.current
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        AppIcon {
                            glyph: entryItem.modelData.trailing || ""
                            visible: !!entryItem.modelData.trailing
                            size: 16
                        }
                    }
                    onTriggered: menu.pending = modelData
                }
                onObjectAdded: (index, object) => menu.insertItem(index, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }
}
