import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A routed page: an optional app bar with a back button and a centred, scrolling column of limited width.
Page {
    id: page
    property bool showBack: false
    property string barTitle: ""
    property int maxContentWidth: 500
    property bool busy: false
    // Shown under the busy indicator, when there is something to say about the wait.
    property string busyMessage: ""
    // How far the wait has come, from 0 to 1, shown as a bar under the message; below 0 when it cannot be told, when
    // the bar moves without a value if busyProgressIndeterminate, and is not shown otherwise.
    property real busyProgress: -1
    property bool busyProgressIndeterminate: false
    default property alias content: column.data
    // What a screen reader calls the page: its route's title (the bar may only show the application's name).
    property string routeTitle: ""
    Component.onCompleted: routeTitle = Router.titleOf(Router.currentRoute)
    title: routeTitle !== "" ? routeTitle : page.barTitle

    header: page.showBack || page.barTitle !== "" ? bar : null

    ToolBar {
        id: bar
        visible: page.header === bar
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                visible: page.showBack
                // Leaving mid-work would abandon it half done (an import between download and install).
                enabled: !page.busy
                contentItem: AppIcon {
                    glyph: Theme.wide ? Icons.close : Icons.back
                    color: Theme.onPrimary
                }
                Accessible.name: "Back"
                ToolTip.text: "Back (Esc)"
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                // The drawer replaces the vault browser with its screens on narrow windows: with nothing below, back
                // leads home.
                onClicked: Router.canGoBack ? Router.back() : Router.offAllNamed("/")
            }
            Label {
                text: page.barTitle
                Accessible.role: Accessible.Heading
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                Layout.fillWidth: true
                leftPadding: page.showBack ? 0 : 16
            }
        }
    }

    BusyIndicator {
        id: busyIndicator
        objectName: "busyIndicator"
        anchors.centerIn: parent
        running: page.busy
        visible: page.busy
    }
    Label {
        id: busyMessage
        objectName: "busyMessage"
        anchors.top: busyIndicator.bottom
        anchors.topMargin: Theme.spacing
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(page.maxContentWidth, parent.width - 32)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.muted
        text: page.busyMessage
        visible: page.busy && page.busyMessage !== ""
    }
    ProgressBar {
        objectName: "busyProgress"
        anchors.top: busyMessage.bottom
        anchors.topMargin: Theme.spacingSmall
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(320, parent.width - 32)
        visible: page.busy && (page.busyProgress >= 0 || page.busyProgressIndeterminate)
        indeterminate: page.busyProgress < 0
        value: Math.max(0, page.busyProgress)
        Accessible.name: page.busyMessage
    }

    Flickable {
        anchors.fill: parent
        visible: !page.busy
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(page.maxContentWidth, parent.width - 32)
            x: (parent.width - width) / 2
            y: Math.max(24, (parent.height - implicitHeight) / 2)
            spacing: Theme.spacing
        }
    }
}
