import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Orvi

// One row of an item list: icon, title, subtitle, marks, tags and age; tap opens the item, the more-actions button
// (and on narrow windows a long press or a swipe) offers the item's actions.
// Not a bound component: Qt 6.4's Loader refuses to build a bound component inside a view's delegate ("Cannot
// instantiate bound component outside its creation context"), and Loaders build the icon and the marks below.
SwipeDelegate {
    id: tile
    objectName: "itemTile_" + hiveKey.text
    required property string title
    required property string subtitle
    required property string category
    required property string iconUrl
    required property bool favorite
    required property bool isProtected
    required property bool trashed
    required property var tags
    required property string age
    required property int daysLeft
    required property itemKey hiveKey
    required property int index

    // The search results leave the dividers out.
    property bool showDivider: true
    // Every piece of the marks row is as high as a chip, so marks, chips and texts share one centre line and tiles
    // with and without tags are equally high.
    readonly property int markHeight: 18

    width: ListView.view ? ListView.view.width : implicitWidth
    padding: Theme.spacing
    leftPadding: Theme.spacingMedium
    rightPadding: Theme.spacingSmall
    swipe.enabled: !Theme.wide
    // Delegates take no focus by default: Tab must reach the tiles.
    focusPolicy: Qt.StrongFocus

    // Material's own background, its ripple built only while the tile is pressed, hovered or focused, and while the
    // ripple fades after: an idle ripple shows nothing, yet a window drawn in software (no graphics processor, the
    // offscreen platform) painted one the size of the list for every tile, which made the frames that show new tiles
    // the longest of an unlock. Tiles are never highlighted, so the highlight layer is left out.
    readonly property bool rippling: down || hovered || visualFocus
    onRipplingChanged: if (!rippling) rippleFade.restart()
    background: Rectangle {
        implicitHeight: tile.Material.delegateHeight
        color: tile.Material.backgroundColor
        Loader {
            anchors.fill: parent
            active: tile.rippling || rippleFade.running
            sourceComponent: Ripple {
                clip: visible
                pressed: tile.pressed
                anchor: tile
                active: enabled && tile.rippling
                color: tile.Material.rippleColor
                enabled: tile.swipe.position === 0
            }
        }
        Timer {
            id: rippleFade
            // Longer than the ripple's own fade.
            interval: 600
        }
    }

    // A screen reader reads the tile as one element: what it is, then its state.
    Accessible.name: [tile.title, AppController.text(tile.category), tile.subtitle,
                      tile.favorite ? AppController.text("favorite") : "",
                      tile.isProtected ? AppController.text("protected") : "",
                      tile.trashed ? tile.daysLeft + " days left in the trash" : ""].filter(part => part !== "").join(", ")
    Accessible.description: tile.tags.length > 0 ? AppController.text("tags") + ": " + tile.tags.join(", ") + ", " + tile.age
                                                 : tile.age

    onClicked: MainScreenController.openItem(hiveKey)
    // The swiped-open actions were offered for the item that was here; once the tile shows another, they go.
    onHiveKeyChanged: if (swipe.position !== 0) swipe.close()
    onPressAndHold: if (!Theme.wide) actions.openFromTile()

    // Keyboard: Tab reaches the tiles, Up and Down move between them (the list keeps the focused one in view, and
    // builds the next one first when it is off screen), Space or Return opens, the menu key or Shift+F10 offers the
    // actions.
    onActiveFocusChanged: if (activeFocus && ListView.view) ListView.view.positionViewAtIndex(index, ListView.Contain)
    Keys.onReturnPressed: MainScreenController.openItem(hiveKey)
    Keys.onEnterPressed: MainScreenController.openItem(hiveKey)
    Keys.onMenuPressed: actions.openFromTile()
    Keys.onPressed: (event) => {
        const view = ListView.view
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            actions.openFromTile()
            event.accepted = true
        } else if (view && (event.key === Qt.Key_Down || event.key === Qt.Key_Up)) {
            const next = index + (event.key === Qt.Key_Down ? 1 : -1)
            if (next >= 0 && next < view.count) {
                view.positionViewAtIndex(next, ListView.Contain)
                const neighbour = view.itemAtIndex(next)
                if (neighbour)
                    neighbour.forceActiveFocus(Qt.TabFocusReason)
            }
            event.accepted = true
        }
    }

    contentItem: RowLayout {
        spacing: 14
        Item {
            Layout.preferredWidth: 35
            Layout.preferredHeight: 35
            Layout.alignment: Qt.AlignTop
            AppIcon {
                anchors.centerIn: parent
                visible: tile.iconUrl === ""
                glyph: Icons.category(tile.category)
                size: 26
                color: Theme.accentText
            }
            // Most items have no icon of their own: the pieces that show a remote one are built only for those
            // that do, as a tile is built for every row that scrolls into view.
            Loader {
                anchors.fill: parent
                active: tile.iconUrl !== ""
                sourceComponent: Item {
                    Image {
                        id: remoteIcon
                        objectName: "tileIcon"
                        anchors.fill: parent
                        visible: status === Image.Ready
                        source: tile.iconUrl
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                        horizontalAlignment: Image.AlignLeft
                        sourceSize.width: 70
                    }
                    Image {
                        anchors.fill: parent
                        visible: remoteIcon.status !== Image.Ready
                        source: remoteIcon.status === Image.Error ? "" : "qrc:/assets/images/placeholder.png"
                        fillMode: Image.PreserveAspectFit
                        horizontalAlignment: Image.AlignLeft
                    }
                    Rectangle {
                        // The crossed box of an icon that cannot be loaded.
                        objectName: "tileIconBroken"
                        anchors.fill: parent
                        visible: remoteIcon.status === Image.Error
                        color: "transparent"
                        border.color: Theme.muted
                        Rectangle { anchors.centerIn: parent; width: parent.width * 1.3; height: 1; color: Theme.muted; rotation: 45 }
                        Rectangle { anchors.centerIn: parent; width: parent.width * 1.3; height: 1; color: Theme.muted; rotation: -45 }
                    }
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label {
                objectName: "itemTitle"
                text: tile.title
                font.pixelSize: Theme.textRowTitle
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Label {
                visible: tile.subtitle !== ""
                text: tile.subtitle
                color: Theme.secondaryText(Material.theme === Material.Dark)
                font.pixelSize: Theme.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Flow {
                Layout.fillWidth: true
                spacing: 5
                // Most tiles show only the age: the marks are built for the tiles that show them, as a tile is built
                // for every row that scrolls into view.
                Loader {
                    visible: active
                    active: tile.favorite
                    sourceComponent: AppIcon {
                        objectName: "favoriteMark"
                        height: tile.markHeight
                        glyph: Icons.heart
                        size: 12
                        color: Theme.favorite
                    }
                }
                Loader {
                    visible: active
                    active: tile.isProtected
                    sourceComponent: AppIcon {
                        objectName: "protectedMark"
                        height: tile.markHeight
                        glyph: Icons.lock
                        size: 12
                        color: Theme.success
                    }
                }
                Repeater {
                    model: tile.tags
                    CustomChip {
                        required property string modelData
                        text: modelData
                        fontSize: 10
                        height: tile.markHeight
                    }
                }
                Label {
                    objectName: "itemAge"
                    height: tile.markHeight
                    verticalAlignment: Text.AlignVCenter
                    text: tile.age
                    color: Theme.muted
                    font.pixelSize: Theme.textBadge
                }
                Loader {
                    visible: active
                    active: tile.trashed
                    sourceComponent: Row {
                        height: tile.markHeight
                        spacing: 3
                        AppIcon { height: tile.markHeight; glyph: Icons.trash; size: 10; color: Theme.danger }
                        Label {
                            objectName: "daysLeftLabel"
                            height: tile.markHeight
                            verticalAlignment: Text.AlignVCenter
                            text: tile.daysLeft + " days left"
                            color: Theme.danger
                            font.pixelSize: Theme.textBadge
                        }
                    }
                }
            }
        }
        ContextMenuButton {
            id: actions
            objectName: "tileMenuButton"
            Layout.alignment: Qt.AlignVCenter
            glyph: Icons.more
            glyphColor: Theme.muted
            Accessible.name: "Actions for " + tile.title
            ToolTip.text: "Actions for " + tile.title + " (Shift+F10)"
            // Built when opened, so the entries match the item as it is now. A change to the vault may bind the tile
            // to another item while the menu is open: the action chosen is still for the item the menu was opened for.
            items: []
            property var menuKey
            onPressed: prepare()
            onChosen: (entry) => MainScreenController.itemActionLater(menuKey, entry.key)
            function prepare() {
                menuKey = tile.hiveKey
                items = MainScreenController.itemMenu(tile.hiveKey)
            }
            function openFromTile() {
                prepare()
                openMenu()
            }
        }
    }

    swipe.left: Row {
        anchors.left: parent.left
        height: parent.height
        SwipeAction {
            text: AppController.text(tile.favorite ? "unfavorite" : "favorite")
            glyph: Icons.heart
            color: Theme.favoriteFill
            onClicked: {
                tile.swipe.close()
                MainScreenController.itemActionLater(tile.hiveKey, ItemAction.Favorite)
            }
        }
        SwipeAction {
            visible: tile.trashed
            text: AppController.text("restore")
            glyph: Icons.restore
            color: Theme.primary
            onClicked: MainScreenController.itemActionLater(tile.hiveKey, ItemAction.Restore)
        }
    }
    swipe.right: SwipeAction {
        anchors.right: parent.right
        height: parent.height
        text: AppController.text(tile.trashed ? "delete_permanently" : "trash")
        glyph: Icons.trash
        color: Theme.alert
        onClicked: MainScreenController.itemActionLater(tile.hiveKey,
                                                               tile.trashed ? ItemAction.Delete : ItemAction.Trash)
    }

    Rectangle {
        // The thin divider under each tile.
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: Theme.divider(Material.theme === Material.Dark)
        visible: tile.showDivider
    }
}
