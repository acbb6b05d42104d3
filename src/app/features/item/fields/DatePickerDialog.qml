pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A month calendar in a dialog: month and year arrows bounded by the range, a click on a day picks it (month 1..12)
// and closes; Escape or Cancel closes without picking.
Dialog {
    id: dialog
    // Escape closes it, and Tab stays inside while it is open.
    focus: true
    property alias minimumDate: pickerModel.minimumDate
    property alias maximumDate: pickerModel.maximumDate
    signal picked(int year, int month, int day)
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: ModalDim {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    standardButtons: Dialog.Cancel
    padding: Theme.spacing

    function openAt(date) {
        pickerModel.showDate(date)
        open()
    }

    DatePickerModel { id: pickerModel }

    ColumnLayout {
        spacing: Theme.spacingTiny
        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: dialog.objectName + "PreviousYear"
                Accessible.name: "Previous year"
                enabled: pickerModel.canGoBack
                contentItem: AppIcon { glyph: Icons.angleDoubleLeft; color: Material.foreground; opacity: parent.enabled ? 1 : 0.3 }
                onClicked: pickerModel.moveMonths(-12)
            }
            ToolButton {
                objectName: dialog.objectName + "PreviousMonth"
                Accessible.name: "Previous month"
                enabled: pickerModel.canGoBack
                contentItem: AppIcon { glyph: Icons.angleLeft; color: Material.foreground; opacity: parent.enabled ? 1 : 0.3 }
                onClicked: pickerModel.moveMonths(-1)
            }
            Label {
                objectName: dialog.objectName + "Title"
                text: pickerModel.title
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.minimumWidth: 140
            }
            ToolButton {
                objectName: dialog.objectName + "NextMonth"
                Accessible.name: "Next month"
                enabled: pickerModel.canGoForward
                contentItem: AppIcon { glyph: Icons.angleRight; color: Material.foreground; opacity: parent.enabled ? 1 : 0.3 }
                onClicked: pickerModel.moveMonths(1)
            }
            ToolButton {
                objectName: dialog.objectName + "NextYear"
                Accessible.name: "Next year"
                enabled: pickerModel.canGoForward
                contentItem: AppIcon { glyph: Icons.angleDoubleRight; color: Material.foreground; opacity: parent.enabled ? 1 : 0.3 }
                onClicked: pickerModel.moveMonths(12)
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            locale: grid.locale
        }
        MonthGrid {
            id: grid
            objectName: dialog.objectName + "Grid"
            Layout.fillWidth: true
            month: pickerModel.month
            year: pickerModel.year
            locale: Qt.locale("en_US")
            delegate: Label {
                required property var model
                readonly property bool selectable: model.month === grid.month
                                                   && pickerModel.selectable(model.year, model.month, model.day)
                objectName: selectable ? dialog.objectName + "Day" + model.day : ""
                text: model.day
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: selectable ? 1 : 0.3
                font.bold: model.today
                color: model.today ? Theme.accentText : Material.foreground
                padding: 6
            }
            onClicked: (date) => {
                const year = date.getFullYear(), month = date.getMonth(), day = date.getDate()
                if (month !== grid.month || !pickerModel.selectable(year, month, day))
                    return
                dialog.close()
                dialog.picked(year, month + 1, day)
            }
        }
    }
}
