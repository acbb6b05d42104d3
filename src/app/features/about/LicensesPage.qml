pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The third-party components the application ships or links, each opening to its licence text, under the
// application's own rights notice. Escape or Alt+Left leave it.
Page {
    id: page
    objectName: "licensesPage"
    signal backRequested()

    LicensesScreenController { id: controller }

    Shortcut {
        sequences: [StandardKey.Back]
        onActivated: page.backRequested()
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "licensesBackButton"
                contentItem: AppIcon { glyph: Icons.back; color: Theme.onPrimary }
                Accessible.name: "Back"
                onClicked: page.backRequested()
            }
            Label {
                text: AppController.text("licenses")
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                Layout.fillWidth: true
            }
        }
    }

    Label {
        id: notice
        objectName: "rightsNotice"
        anchors.left: parent.left
        anchors.right: parent.right
        padding: Theme.spacingMedium
        text: controller.rightsNotice
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Theme.textBody
    }

    ListView {
        id: list
        objectName: "licensesList"
        anchors.top: notice.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        focus: true
        keyNavigationEnabled: true
        model: controller.components
        ScrollBar.vertical: ScrollBar {}
        Component.onCompleted: forceActiveFocus()
        // Escape is taken here, before a dialog around the about screen would close on it.
        Keys.onEscapePressed: page.backRequested()
        Keys.onReturnPressed: list.toggleCurrent()
        Keys.onEnterPressed: list.toggleCurrent()
        Keys.onSpacePressed: list.toggleCurrent()
        function toggleCurrent() {
            const entry = currentItem as LicenseEntry
            if (entry)
                entry.toggle()
        }

        delegate: LicenseEntry {
            width: ListView.view.width
            current: ListView.isCurrentItem && list.activeFocus
            text: expanded ? controller.licenseText(modelData.id) : ""
            onActivated: {
                list.currentIndex = index
                list.forceActiveFocus()
                toggle()
            }
        }
    }
}
