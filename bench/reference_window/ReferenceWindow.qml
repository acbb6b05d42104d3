import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// What start-up is measured against: a bare Material window with a few controls and nothing behind them.
ApplicationWindow {
    width: 1200
    height: 800
    visible: true
    title: "Reference"
    Material.accent: Material.Green

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton { text: "\u2630" }
            Label { text: "Reference"; font.bold: true; Layout.fillWidth: true }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: 360
        spacing: 12
        Label { text: "Unlock"; font.pixelSize: 24; font.bold: true; Layout.alignment: Qt.AlignHCenter }
        TextField { placeholderText: "Password"; echoMode: TextInput.Password; Layout.fillWidth: true }
        CheckBox { text: "Remember me" }
        Button { text: "Continue"; highlighted: true; Layout.alignment: Qt.AlignHCenter }
    }
}
