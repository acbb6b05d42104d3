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
    readonly property bool wide: Utils.windowWidth >= 800
    readonly property bool syncing: controller.syncing
    readonly property bool addAllowed: !syncing && !DrawerMenuController.trashFilter

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: screen.wide ? 12 : 0
            spacing: 8
            ToolButton {
                objectName: "drawerButton"
                visible: !screen.wide
                contentItem: AppIcon { glyph: "\uf0c9"; color: "white" }
                onClicked: slideDrawer.open()
            }
            AppLogo { size: 17 }
            Label {
                objectName: "mainTitle"
                text: AppController.name
                font.pixelSize: 20
                font.bold: true
                color: "white"
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "searchButton"
                enabled: !screen.syncing
                contentItem: AppIcon { glyph: "\uf002"; color: "white"; opacity: parent.enabled ? 1 : 0.5 }
                onClicked: screen.controller.search()
            }
            ContextMenuButton {
                objectName: "sortButton"
                glyph: "\uf160"
                glyphColor: "white"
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
                Material.accent: "white"
            }
            ToolButton {
                objectName: "syncButton"
                visible: screen.controller.syncEnabled && !screen.syncing && ConnectivityService.connected
                onClicked: screen.controller.sync()
                contentItem: Item {
                    implicitWidth: 28
                    implicitHeight: 28
                    AppIcon { anchors.centerIn: parent; glyph: "\uf021"; color: "white"; size: 22 }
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
                        color: "#E53935"
                        Label {
                            id: badgeText
                            anchors.centerIn: parent
                            text: screen.controller.vaultChangesCount
                            font.pixelSize: 10
                            color: "white"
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

        Loader {
            objectName: "permanentDrawer"
            active: screen.wide
            visible: active
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            sourceComponent: DrawerMenu {}
        }
        Rectangle {
            visible: screen.wide
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Material.theme === Material.Dark ? "#33FFFFFF" : "#1F000000"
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
                    spacing: 12
                    AppIcon { glyph: "\uf49e"; size: 64; color: "grey"; Layout.alignment: Qt.AlignHCenter }
                    Label {
                        objectName: "noItemsLabel"
                        text: AppController.text("no_items")
                        color: "grey"
                        font.pixelSize: 18
                        Layout.alignment: Qt.AlignHCenter
                    }
                    ContextMenuButton {
                        id: addItemButton
                        objectName: "addItemButton"
                        visible: screen.addAllowed
                        Layout.alignment: Qt.AlignHCenter
                        text: AppController.text("add_item")
                        items: screen.controller.menuItemsCategory
                        onChosen: (entry) => screen.controller.chooseCategory(entry.key)
                        contentItem: Label {
                            text: addItemButton.text
                            color: "white"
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
                    property bool showDividers: true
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
        visible: screen.addAllowed
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        width: 56
        height: 56
        items: screen.controller.menuItemsCategory
        onChosen: (entry) => screen.controller.chooseCategory(entry.key)
        contentItem: AppIcon { glyph: "\uf067"; color: "white"; size: 22 }
        background: Rectangle {
            radius: 28
            color: addButton.pressed ? Qt.darker(Material.accent, 1.2) : Material.accent
            layer.enabled: false
        }
    }

    Drawer {
        id: slideDrawer
        objectName: "slideDrawer"
        width: Math.min(300, screen.width * 0.8)
        height: screen.height + (screen.header ? screen.header.height : 0)
        edge: Qt.LeftEdge
        interactive: !screen.wide
        contentItem: Loader {
            active: !screen.wide
            sourceComponent: DrawerMenu {}
        }
    }

    Connections {
        target: DrawerMenuController
        function onCloseDrawerRequested() { slideDrawer.close() }
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: screen.controller.searchDelegate === null
        onActivated: screen.controller.search()
    }
    Shortcut {
        sequence: StandardKey.New
        enabled: screen.addAllowed
        onActivated: addButton.openMenu()
    }

    SearchPage {
        parent: screen
        anchors.fill: parent
        z: 10
    }

    ItemDetailsDialog { id: details }
    Connections {
        target: MainScreenController
        function onDetailsRequested(title, json) {
            details.title = title
            details.json = json
            details.open()
        }
    }
}
