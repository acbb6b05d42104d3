pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The vault browser's navigation: groups, the item filters with their counts, categories, tags, the application's
// areas and the tools.
ScrollView {
    id: drawer
    objectName: "drawerMenu"
    readonly property var menu: DrawerMenuController
    clip: true
    contentWidth: availableWidth

    function upper(key) { return AppController.text(key).toUpperCase() }

    ColumnLayout {
        width: drawer.availableWidth
        spacing: Theme.spacingTiny

        Item { Layout.preferredHeight: 8 }

        DrawerSection {
            title: drawer.upper("vaults")
            expanded: drawer.menu.vaultsExpanded
            onToggled: (open) => drawer.menu.vaultsExpanded = open
            Repeater {
                model: drawer.menu.groupTiles
                DrawerEntry {
                    required property var modelData
                    objectName: "groupEntry_" + modelData.index
                    text: modelData.name
                    glyph: Icons.folder
                    selected: modelData.selected
                    onClicked: drawer.menu.selectGroup(modelData.index)
                }
            }
        }

        DrawerSection {
            title: drawer.upper("items")
            expanded: true
            DrawerEntry {
                objectName: "filterAllEntry"
                text: AppController.text("all")
                glyph: Icons.menu
                count: drawer.menu.itemsCount
                selected: drawer.menu.filterAll
                onClicked: drawer.menu.filterAllItems()
            }
            DrawerEntry {
                objectName: "filterFavoritesEntry"
                text: AppController.text("favorites")
                glyph: Icons.heart
                glyphColor: drawer.menu.favoritesFilter ? Theme.favorite : Material.foreground
                solid: drawer.menu.favoritesFilter
                count: drawer.menu.favoriteCount
                selected: drawer.menu.favoritesFilter
                onClicked: drawer.menu.filterFavoriteItems()
            }
            DrawerEntry {
                objectName: "filterProtectedEntry"
                text: AppController.text("protected")
                glyph: Icons.lock
                count: drawer.menu.protectedCount
                selected: drawer.menu.protectedFilter
                onClicked: drawer.menu.filterProtectedItems()
            }
            DrawerEntry {
                objectName: "filterTrashEntry"
                text: AppController.text("trash")
                glyph: Icons.trash
                count: drawer.menu.trashedCount
                selected: drawer.menu.trashFilter
                onClicked: drawer.menu.filterTrashedItems()
            }
        }

        DrawerSection {
            title: drawer.upper("categories")
            expanded: drawer.menu.categoriesExpanded
            onToggled: (open) => drawer.menu.categoriesExpanded = open
            Repeater {
                model: drawer.menu.categories
                DrawerEntry {
                    required property string modelData
                    objectName: "categoryEntry_" + modelData
                    text: AppController.text(modelData)
                    glyph: Icons.category(modelData)
                    selected: drawer.menu.categoryFilter === modelData
                    onClicked: drawer.menu.filterByCategory(modelData)
                }
            }
        }

        DrawerSection {
            title: drawer.upper("tags")
            expanded: drawer.menu.tagsExpanded
            onToggled: (open) => drawer.menu.tagsExpanded = open
            Repeater {
                model: drawer.menu.tags
                DrawerEntry {
                    required property string modelData
                    objectName: "tagEntry_" + modelData
                    text: modelData
                    glyph: Icons.tag
                    selected: drawer.menu.tagFilter === modelData
                    onClicked: drawer.menu.filterByTag(modelData)
                }
            }
        }

        DrawerSection {
            title: drawer.upper("app")
            expanded: true
            DrawerEntry {
                objectName: "filesEntry"
                visible: drawer.menu.syncEnabled
                text: AppController.text("files")
                glyph: Icons.cloud
                chip: drawer.menu.storageText
                onClicked: drawer.menu.files()
            }
            ProgressBar {
                objectName: "storageBar"
                visible: drawer.menu.syncEnabled
                value: drawer.menu.storageProgress
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingMedium
                Layout.rightMargin: Theme.spacingMedium
                Layout.bottomMargin: Theme.spacingTiny
            }
            DrawerEntry {
                objectName: "walletEntry"
                text: AppController.text("wallet")
                glyph: Icons.wallet
                onClicked: Utils.openRoute("/wallet", "offAndToNamed")
            }
            DrawerEntry { text: "NFTs"; glyph: Icons.image; enabled: false }
            DrawerEntry {
                objectName: "browserEntry"
                text: AppController.text("browser")
                glyph: Icons.globe
                onClicked: Utils.openRoute("/browser", "offAndToNamed")
            }
            DrawerEntry {
                objectName: "settingsEntry"
                text: AppController.text("settings")
                glyph: Icons.settings
                onClicked: Utils.openRoute("/settings", "offAndToNamed")
            }
            DrawerEntry {
                objectName: "aboutEntry"
                text: AppController.text("about")
                glyph: Icons.info
                onClicked: Utils.openRoute("/about", "offAndToNamed")
            }
        }

        DrawerSection {
            title: drawer.upper("tools")
            expanded: drawer.menu.toolsExpanded
            onToggled: (open) => drawer.menu.toolsExpanded = open
            DrawerEntry {
                objectName: "breachScannerEntry"
                text: AppController.text("breach_scanner")
                glyph: Icons.shield
                onClicked: Utils.openRoute("/breach_scanner", "offAndToNamed")
            }
            DrawerEntry {
                objectName: "passwordHealthEntry"
                text: AppController.text("password_health")
                glyph: Icons.heartbeat
                onClicked: Utils.openRoute("/password_health", "offAndToNamed")
            }
            DrawerEntry {
                objectName: "otpEntry"
                text: AppController.text("otp_generator")
                glyph: Icons.syncAlt
                onClicked: Utils.openRoute("/otp", "offAndToNamed")
            }
        }

        Item { Layout.preferredHeight: 12 }
    }
}
