pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The OTP Generator: every one-time code of the vault, searchable, each copied with one click.
Page {
    id: screen
    objectName: "otpScreen"
    // What a screen reader calls the page: its route's title.
    title: Router.titleOf("/otp")
    OtpScreenController { id: otp }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                contentItem: AppIcon { glyph: Theme.wide ? Icons.close : Icons.back; color: Theme.onPrimary }
                Accessible.name: "Back"
                ToolTip.text: "Back (Esc)"
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: Router.canGoBack ? Router.back() : Router.offAllNamed("/")
            }
            Label {
                text: AppController.text("otp_generator")
                Accessible.role: Accessible.Heading
                font.pixelSize: Math.round(20 * Theme.fontScale)
                color: Theme.onPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TextField {
            id: search
            objectName: "otpSearchField"
            placeholderText: "Search by title, issuer or account"
            Accessible.name: "Search one-time codes"
            focus: true
            text: otp.query
            onTextEdited: otp.query = text
            Keys.onDownPressed: { list.forceActiveFocus(); list.currentIndex = 0 }
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 16
        }
        Label {
            objectName: "otpError"
            visible: otp.status === ScreenController.Error
            text: otp.statusMessage
            color: Theme.danger
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Label {
                objectName: "otpEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 480)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: otp.count === 0
                text: otp.statusMessage
                color: Theme.muted
            }
            ListView {
                id: list
                objectName: "otpList"
                anchors.fill: parent
                clip: true
                model: otp.codes
                keyNavigationEnabled: true
                activeFocusOnTab: true
                Accessible.name: "One-time codes"
                Accessible.role: Accessible.List
                ScrollBar.vertical: ScrollBar {}
                delegate: OtpRow {
                    width: Math.min(list.width, 720)
                    x: (list.width - width) / 2
                    controller: otp
                }
            }
        }
    }
}
