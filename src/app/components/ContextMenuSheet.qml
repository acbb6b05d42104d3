pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The bottom-sheet form of a menu (narrow windows): one row per entry; choosing one closes the sheet first, then
// runs the entry. Made on demand and destroyed once closed.
Drawer {
    id: sheet
    objectName: "contextMenuSheet"
    property var items: []
    property string initialTitle
    signal chosen(var entry)

    edge: Qt.BottomEdge
    width: parent ? parent.width : 400
    height: Math.min(list.contentHeight + 24, (parent ? parent.height : 800) * 0.7)
    modal: true
    Overlay.modal: ModalDim {}
    interactive: true
    // Escape closes it and the arrows move through its rows.
    focus: true

    function show() { open() }

    property var pending: null
    onClosed: {
        if (pending !== null) {
            const entry = pending
            pending = null
            if (typeof entry.action === "function")
                entry.action()
            sheet.chosen(entry)
        }
        sheet.destroy()
    }

    ListView {
        id: list
        objectName: "contextMenuSheetList"
        anchors.fill: parent
        anchors.topMargin: Theme.spacing
        anchors.bottomMargin: Theme.spacing
        clip: true
        model: sheet.items
        focus: true
        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "sheetEntry_" + index
            // Drawn by the row below; the text is what a screen reader says.
            text: modelData.title
            focus: ListView.isCurrentItem
            width: ListView.view.width
            height: 52
            enabled: modelData.enabled !== false
            highlighted: sheet.initialTitle !== "" && modelData.title === sheet.initialTitle
            opacity: 0
            transform: Translate { id: shift; y: 20 }
            Component.onCompleted: appear.start()
            ParallelAnimation {
                id: appear
                NumberAnimation { target: row; property: "opacity"; to: 1; duration: 150 + row.index * 30 }
                NumberAnimation { target: shift; property: "y"; to: 0; duration: 150 + row.index * 30 }
            }
            contentItem: RowLayout {
                spacing: Theme.menuIconGap
                AppIcon {
                    glyph: row.modelData.icon || ""
                    brand: !!row.modelData.brand
                    color: row.modelData.iconColor.a > 0 ? row.modelData.iconColor : Material.foreground
                    Layout.preferredWidth: 24
                }
                Label { text: row.modelData.title; Layout.fillWidth: true; elide: Text.ElideRight }
                AppIcon { glyph: row.modelData.trailing || ""; visible: !!row.modelData.trailing; size: 16 }
            }
            onClicked: {
                sheet.pending = row.modelData
                sheet.close()
            }
        }
    }
}
