pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A JSON document as a read-only tree: each key with its value, objects and arrays opened and closed in place by a
// tap, Return or the Right and Left keys; long texts wrap.
Page {
    id: screen
    objectName: "jsonViewerScreen"
    // What a screen reader calls the page: its route's title.
    title: Router.titleOf("/json_viewer")
    JSONViewerScreenController { id: controller }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                contentItem: AppIcon { glyph: Theme.wide ? Icons.close : Icons.back; color: Theme.onPrimary }
                Accessible.name: Theme.wide ? "Close" : "Back"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: Router.canGoBack ? Router.back() : Router.offAllNamed("/")
            }
            Label {
                text: "JSON Viewer"
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                Layout.fillWidth: true
            }
        }
    }

    Label {
        objectName: "jsonViewerError"
        anchors.centerIn: parent
        visible: controller.status === ScreenController.Error
        text: controller.statusMessage
        color: Theme.danger
    }

    ListView {
        id: tree
        objectName: "jsonTree"
        anchors.fill: parent
        clip: true
        focus: true
        keyNavigationEnabled: true
        model: controller.tree
        ScrollBar.vertical: ScrollBar {}
        Component.onCompleted: forceActiveFocus()
        Keys.onReturnPressed: controller.tree.toggle(currentIndex)
        Keys.onEnterPressed: controller.tree.toggle(currentIndex)
        Keys.onSpacePressed: controller.tree.toggle(currentIndex)
        Keys.onRightPressed: controller.tree.setExpanded(currentIndex, true)
        Keys.onLeftPressed: controller.tree.setExpanded(currentIndex, false)

        delegate: ItemDelegate {
            id: row
            required property int index
            required property string key
            required property string value
            required property string path
            required property int depth
            required property bool expandable
            required property bool expanded
            required property string kind
            objectName: "jsonNode_" + path
            // One element per row, read as the key, its value and whether it is open.
            Accessible.name: key + ": " + value + (expandable ? (expanded ? ", expanded" : ", collapsed") : "")
            width: ListView.view.width
            leftPadding: 12 + depth * 20
            rightPadding: Theme.spacing
            topPadding: 6
            bottomPadding: 6
            // As high as its text, not the 48 px of a touch row: a document of many keys stays readable at a glance.
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            highlighted: ListView.isCurrentItem && tree.activeFocus
            hoverEnabled: expandable
            focusPolicy: Qt.NoFocus
            onClicked: {
                tree.currentIndex = index
                tree.forceActiveFocus()
                controller.tree.toggle(index)
            }

            contentItem: RowLayout {
                spacing: 6
                AppIcon {
                    glyph: row.expanded ? Icons.angleDown : Icons.angleRight
                    opacity: row.expandable ? 1 : 0
                    size: 14
                    color: Theme.muted
                    Layout.preferredWidth: 16
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: Theme.spacingHair
                }
                Label {
                    objectName: "jsonKey"
                    text: row.key + ":"
                    font.weight: Font.Medium
                    Layout.alignment: Qt.AlignTop
                }
                Label {
                    objectName: "jsonValue"
                    text: row.value
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: row.expandable ? Theme.muted
                         : row.kind === "string" ? Material.foreground : Theme.link
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                }
            }
        }
    }
}
