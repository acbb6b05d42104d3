import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The vault browser's frame: app bar with logo, name and sync button, and the items' titles.
Page {
    objectName: "mainScreen"
    MainScreenController { id: controller }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            spacing: 10
            AppLogo { size: 32 }
            Label {
                objectName: "mainTitle"
                text: AppController.name
                font.pixelSize: 20
                font.bold: true
                color: "white"
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "syncButton"
                visible: controller.syncEnabled
                contentItem: Item {
                    implicitWidth: 28
                    implicitHeight: 28
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: "\uf021"
                        color: "white"
                        visible: !controller.syncing
                    }
                    BusyIndicator {
                        anchors.fill: parent
                        running: controller.syncing
                        visible: controller.syncing
                    }
                    Rectangle {
                        visible: controller.unsyncedChanges > 0
                        anchors.right: parent.right
                        anchors.top: parent.top
                        width: 16; height: 16; radius: 8
                        color: "#E53935"
                        Label {
                            anchors.centerIn: parent
                            text: controller.unsyncedChanges
                            font.pixelSize: 10
                            color: "white"
                        }
                    }
                }
            }
            ToolButton {
                objectName: "lockButton"
                contentItem: AppIcon { glyph: "\uf023"; color: "white" }
                onClicked: controller.lock()
            }
            ToolButton {
                objectName: "settingsButton"
                contentItem: AppIcon { glyph: "\uf013"; color: "white" }
                onClicked: controller.openSettings()
            }
        }
    }

    Label {
        objectName: "noItemsLabel"
        anchors.centerIn: parent
        visible: controller.titles.length === 0
        text: AppController.text("no_items")
        color: "grey"
        font.pixelSize: 18
    }
    ListView {
        objectName: "itemList"
        anchors.fill: parent
        model: controller.titles
        delegate: ItemDelegate {
            required property string modelData
            width: ListView.view.width
            text: modelData
        }
    }
}
