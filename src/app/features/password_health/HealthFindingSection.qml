pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// One finding of the health check: its name, what it means, and its items, each with a button that opens it.
ColumnLayout {
    id: section
    property var finding
    property PasswordHealthScreenController controller
    property bool dark: false
    // A large vault can have thousands of findings: the first rows come at once, the rest on request, so drawing the
    // screen never stalls on them.
    readonly property int firstRows: 50
    property bool showAll: false
    objectName: "healthSection_" + finding.kind
    spacing: 4

    Label {
        text: section.finding.title + " (" + section.finding.rows.length + ")"
        Accessible.role: Accessible.Heading
        font.bold: true
        font.pixelSize: Math.round(16 * Theme.fontScale)
        topPadding: 12
    }
    Label {
        text: section.finding.explanation
        color: Theme.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label {
        visible: section.finding.rows.length === 0
        text: "None."
        color: Theme.success
    }
    Repeater {
        model: section.showAll ? section.finding.rows : section.finding.rows.slice(0, section.firstRows)
        delegate: RowLayout {
            id: row
            required property var modelData
            required property int index
            objectName: "healthRow_" + section.finding.kind + "_" + index
            spacing: 12
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Label { text: row.modelData.title; elide: Text.ElideRight; Layout.fillWidth: true }
                Label {
                    text: (row.modelData.field !== "" ? row.modelData.field + " · " : "") + row.modelData.detail
                    color: Theme.muted
                    font.pixelSize: Math.round(12 * Theme.fontScale)
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            Button {
                objectName: "healthOpen_" + section.finding.kind + "_" + row.index
                text: "Open"
                flat: true
                Accessible.name: "Open " + row.modelData.title
                onClicked: section.controller.openItem(row.modelData.hiveKey)
            }
        }
    }
    Button {
        objectName: "healthShowAll_" + section.finding.kind
        visible: !section.showAll && section.finding.rows.length > section.firstRows
        text: "Show all " + section.finding.rows.length
        flat: true
        onClicked: section.showAll = true
    }
    Rectangle { color: Theme.divider(section.dark); Layout.fillWidth: true; Layout.preferredHeight: 1; Layout.topMargin: 8 }
}
