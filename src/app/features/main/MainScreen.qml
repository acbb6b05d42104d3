// Left unbound (no "pragma ComponentBehavior: Bound"): Qt 6.4's Loader refuses to instantiate a bound
// sourceComponent, and the drawer is loaded that way.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The vault browser: app bar (logo, name, search, sort, sync), the drawer (beside the list on wide windows, sliding
// in on narrow ones), the item list or its placeholder, and the add button.
Page {
    id: screen
    objectName: "mainScreen"
    readonly property var controller: MainScreenController
    readonly property bool syncing: controller.syncing
    readonly property bool addAllowed: !syncing && !DrawerMenuController.trashFilter
    readonly property bool searching: controller.searchDelegate !== null
    title: searching ? "Search" : "Vault"
    // Built ahead of need by the root view rather than by the stack: the stack does not destroy what it did not
    // build, so the page does once the stack is done with it.
    property bool builtAhead: false
    StackView.onRemoved: if (builtAhead) destroy()

    // The search covers the whole page: what it covers leaves the tab order and the accessibility tree meanwhile.
    header: ToolBar {
        visible: !screen.searching
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.wide ? Theme.spacing : 0
            spacing: Theme.spacingSmall
            ToolButton {
                objectName: "drawerButton"
                visible: !Theme.wide
                contentItem: AppIcon { glyph: Icons.menu; color: Theme.onPrimary }
                Accessible.name: "Navigation"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: slideDrawer.open()
            }
            AppLogo { size: 17 }
            Label {
                objectName: "mainTitle"
                text: AppController.name
                font.pixelSize: Theme.textTitle
                font.bold: true
                color: Theme.onPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "searchButton"
                enabled: !screen.syncing
                contentItem: AppIcon { glyph: Icons.search; color: Theme.onPrimary; opacity: parent.enabled ? 1 : 0.5 }
                Accessible.name: "Search"
                ToolTip.text: "Search (" + findShortcut.nativeText + ")"
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: screen.controller.search()
            }
            ContextMenuButton {
                objectName: "sortButton"
                glyph: Icons.sort
                glyphColor: Theme.onPrimary
                Accessible.name: "Sort"
                Accessible.description: "Sorted by " + screen.controller.selectedSortTitle
                enabled: screen.controller.items.count > 0 && !screen.syncing
                items: screen.controller.menuItemsSort
                initialTitle: screen.controller.selectedSortTitle
                onChosen: (entry) => screen.controller.chooseSort(entry.key)
            }
            BusyIndicator {
                objectName: "syncSpinner"
                visible: screen.controller.syncEnabled && screen.syncing
                running: visible
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                Material.accent: Theme.onPrimary
            }
            ToolButton {
                objectName: "syncButton"
                visible: screen.controller.syncEnabled && !screen.syncing && ConnectivityService.connected
                Accessible.name: "Sync"
                Accessible.description: screen.controller.vaultChangesCount === 1 ? "1 change to sync"
                                                                                   : screen.controller.vaultChangesCount + " changes to sync"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: screen.controller.sync()
                contentItem: Item {
                    implicitWidth: 28
                    implicitHeight: 28
                    AppIcon { anchors.centerIn: parent; glyph: Icons.sync; color: Theme.onPrimary; size: 22 }
                    Rectangle {
                        objectName: "syncBadge"
                        visible: screen.controller.vaultChangesCount >= 1
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.rightMargin: -6
                        anchors.topMargin: -4
                        width: Math.max(16, badgeText.implicitWidth + 8)
                        height: 16
                        radius: 8
                        color: Theme.alert
                        Label {
                            id: badgeText
                            anchors.centerIn: parent
                            text: screen.controller.vaultChangesCount
                            font.pixelSize: Theme.textBadge
                            color: Theme.onPrimary
                        }
                    }
                }
            }
            Item { Layout.preferredWidth: 4 }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: !screen.searching

        Loader {
            objectName: "permanentDrawer"
            active: Theme.wide
            visible: active
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            sourceComponent: DrawerMenu {}
        }
        Rectangle {
            visible: Theme.wide
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.divider(Material.theme === Material.Dark)
        }

        ColumnLayout {
            objectName: "mainBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            opacity: screen.syncing ? 0.5 : 1
            enabled: !screen.syncing

            ConnectivityBar { Layout.fillWidth: true }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                BusyIndicator {
                    objectName: "listBusy"
                    anchors.centerIn: parent
                    running: screen.controller.busy
                    visible: running
                }

                ColumnLayout {
                    objectName: "noItemsPlaceholder"
                    anchors.centerIn: parent
                    visible: !screen.controller.busy && screen.controller.items.count === 0
                    spacing: Theme.spacing
                    AppIcon { glyph: Icons.boxOpen; size: 64; color: Theme.muted; Layout.alignment: Qt.AlignHCenter }
                    Label {
                        objectName: "noItemsLabel"
                        text: AppController.text("no_items")
                        color: Theme.muted
                        font.pixelSize: Theme.textLead
                        Layout.alignment: Qt.AlignHCenter
                    }
                    ContextMenuButton {
                        id: addItemButton
                        objectName: "addItemButton"
                        visible: screen.addAllowed
                        Layout.alignment: Qt.AlignHCenter
                        // Beside the add button, which is always there: each says what it does, so the two differ.
                        text: "Add First Item"
                        items: screen.controller.menuItemsCategory
                        onChosen: (entry) => screen.controller.chooseCategory(entry.key)
                        contentItem: Label {
                            text: addItemButton.text
                            color: Theme.onPrimary
                            font.bold: true
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            implicitWidth: 140
                            implicitHeight: 40
                            radius: 6
                            color: addItemButton.pressed ? Qt.darker(Material.accent, 1.2) : Material.accent
                        }
                    }
                }

                ListView {
                    id: list
                    objectName: "itemList"
                    anchors.fill: parent
                    visible: !screen.controller.busy && screen.controller.items.count > 0
                    model: screen.controller.items
                    clip: true
                    reuseItems: true
                    cacheBuffer: 400
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    ScrollBar.vertical: ScrollBar { objectName: "itemListScrollBar" }
                    delegate: ItemTile {}
                    footer: Item { width: 1; height: 88 }
                }
            }
        }
    }

    ContextMenuButton {
        id: addButton
        objectName: "addButton"
        visible: screen.addAllowed && !screen.searching
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacingLarge
        width: 56
        height: 56
        items: screen.controller.menuItemsCategory
        onChosen: (entry) => screen.controller.chooseCategory(entry.key)
        Accessible.name: AppController.text("add_item")
        ToolTip.text: Accessible.name + " (" + newShortcut.nativeText + ")"
        contentItem: AppIcon { glyph: Icons.add; color: Theme.onPrimary; size: 22 }
        background: Rectangle {
            radius: 28
            color: addButton.pressed ? Qt.darker(Material.accent, 1.2) : Material.accent
            layer.enabled: false
        }
    }

    Drawer {
        id: slideDrawer
        objectName: "slideDrawer"
        // Escape closes it, and Tab stays inside while it is open.
        focus: true
        width: Math.min(300, screen.width * 0.8)
        // The window's height: the page's own already counts its bar, and more would put the drawer's end out of reach.
        height: screen.Window.height
        edge: Qt.LeftEdge
        interactive: !Theme.wide
        Overlay.modal: ModalDim {}
        contentItem: Loader {
            active: !Theme.wide
            sourceComponent: DrawerMenu {}
        }
    }

    Connections {
        target: DrawerMenuController
        function onCloseDrawerRequested() { slideDrawer.close() }
    }

    Shortcut {
        id: findShortcut
        sequence: StandardKey.Find
        enabled: screen.controller.searchDelegate === null
        onActivated: screen.controller.search()
    }
    Shortcut {
        id: newShortcut
        sequence: StandardKey.New
        enabled: screen.addAllowed
        onActivated: addButton.openMenu()
    }

    SearchPage {
        parent: screen
        anchors.fill: parent
        z: 10
    }

    // Built ahead, this page also builds one hidden tile, in slices between frames, while the unlock screen waits for
    // the password: the tile's fonts are then loaded before the list is shown and not in the turn that shows it.
    Loader {
        active: screen.builtAhead
        asynchronous: true
        visible: false
        sourceComponent: ItemTileWarmup {}
    }
}
