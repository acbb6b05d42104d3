pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// One code of the OTP Generator: issuer and account, the code and its countdown, the next code in the last seconds;
// a click (or Return) copies the code.
ItemDelegate {
    id: row
    required property int index
    required property string title
    required property string issuer
    required property string account
    required property string code
    required property string nextCode
    required property bool showNext
    required property int secondsLeft
    required property int period
    required property bool counted
    required property bool hidden
    required property bool isProtected
    required property string problem
    required property OtpScreenController controller

    objectName: "otpRow_" + index
    focusPolicy: Qt.StrongFocus
    highlighted: ListView.isCurrentItem && ListView.view.activeFocus
    // Grouped in threes or fours as authenticator apps show them, so a code is read off without losing the place.
    function grouped(text) {
        if (text.length < 6)
            return text
        const half = Math.ceil(text.length / 2)
        return text.substring(0, half) + " " + text.substring(half)
    }
    readonly property string shownCode: row.problem !== "" ? "" : row.hidden ? "••• •••" : row.grouped(row.code)
    text: row.title
    Accessible.name: "Copy the code of " + row.title
    Accessible.description: row.problem !== "" ? row.problem
        : row.hidden ? (row.counted ? "Counter-based code, shown when copied" : "Protected item")
        : row.code + (row.counted ? "" : ", " + row.secondsLeft + " seconds left")
    onClicked: row.controller.copy(row.index)
    Keys.onReturnPressed: row.controller.copy(row.index)
    Keys.onEnterPressed: row.controller.copy(row.index)

    contentItem: RowLayout {
        spacing: 16
        ProgressRing {
            objectName: "otpCountdown_" + row.index
            visible: !row.counted && row.problem === ""
            value: row.period > 0 ? row.secondsLeft / row.period : 0
            lineWidth: 3
            fillColor: row.secondsLeft <= 5 ? Theme.danger : Material.primary
            Accessible.ignored: true
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Label {
                anchors.centerIn: parent
                text: String(row.secondsLeft)
                font.pixelSize: Math.round(12 * Theme.fontScale)
            }
        }
        AppIcon {
            visible: row.counted || row.problem !== ""
            glyph: row.problem !== "" ? Icons.warning : Icons.key
            color: row.problem !== "" ? Theme.danger : Theme.muted
            Layout.preferredWidth: 36
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "otpTitle_" + row.index
                text: row.issuer !== "" && row.issuer !== row.title ? row.title + " · " + row.issuer : row.title
                font.bold: true
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "otpAccount_" + row.index
                text: row.problem !== "" ? row.problem : row.account
                visible: text !== ""
                color: row.problem !== "" ? Theme.danger : Theme.muted
                font.pixelSize: Math.round(12 * Theme.fontScale)
                elide: Text.ElideRight
                wrapMode: row.problem !== "" ? Text.Wrap : Text.NoWrap
                maximumLineCount: 2
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            spacing: 0
            visible: row.problem === ""
            Label {
                objectName: "otpCode_" + row.index
                text: row.shownCode
                font.family: "DejaVu Sans Mono"
                font.pixelSize: Math.round(22 * Theme.fontScale)
                color: !row.hidden && !row.counted && row.secondsLeft <= 5 ? Theme.danger : Material.foreground
                Layout.alignment: Qt.AlignRight
            }
            Label {
                objectName: "otpNextCode_" + row.index
                visible: row.showNext
                text: "next " + row.grouped(row.nextCode)
                color: Theme.muted
                font.family: "DejaVu Sans Mono"
                font.pixelSize: Math.round(12 * Theme.fontScale)
                Layout.alignment: Qt.AlignRight
            }
        }
        ToolButton {
            objectName: "otpCopy_" + row.index
            visible: row.problem === ""
            focusPolicy: Qt.NoFocus
            Accessible.name: "Copy code"
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered
            contentItem: AppIcon { glyph: Icons.copy; color: Theme.accentText }
            onClicked: row.controller.copy(row.index)
        }
    }
}
