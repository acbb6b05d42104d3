pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A preview of a wallet for the vault's own Ethereum account: the account card at the bottom is live, the balance,
// buttons and assets above it are marked as a preview and do nothing.
Page {
    id: screen
    objectName: "walletScreen"
    // What a screen reader calls the page: its route's title.
    title: Router.titleOf("/wallet")
    WalletScreenController { id: controller }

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
                text: AppController.text("wallet")
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "walletQrButton"
                Accessible.name: "QR Code"
                contentItem: AppIcon { glyph: Icons.qrCode; color: Theme.onPrimary }
            }
        }
    }

    ColumnLayout {
        id: column
        width: Math.min(560, parent.width - 32)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: Theme.spacing
        anchors.bottomMargin: Theme.spacingMedium
        spacing: Theme.spacing

        Button {
            objectName: "walletNetworkButton"
            Accessible.name: "Switch network"
            flat: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: controller.switchNetworks()
            contentItem: RowLayout {
                spacing: Theme.spacingSmall
                AppIcon { glyph: Icons.ethereum; brand: true; size: 20; color: Material.foreground }
                Label { text: "Ethereum"; font.pixelSize: Theme.textRowTitle }
                AppIcon { glyph: Icons.caretDown; size: 12; color: Material.foreground }
            }
        }

        Pane {
            objectName: "walletBalanceCard"
            Material.elevation: 2
            Layout.fillWidth: true
            padding: 20
            ColumnLayout {
                anchors.fill: parent
                spacing: Theme.spacingTiny
                PreviewMark {
                    objectName: "walletPreviewMark"
                    Layout.alignment: Qt.AlignRight
                }
                Label {
                    objectName: "walletBalance"
                    text: "$1,955"
                    font.pixelSize: Theme.textDisplayLarge
                    font.bold: true
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: "1,232,645.23 ORVI"
                    color: Theme.muted
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }

        Pane {
            Material.elevation: 2
            Layout.fillWidth: true
            padding: Theme.spacingSmall
            RowLayout {
                anchors.fill: parent
                spacing: Theme.spacingTiny
                Repeater {
                    model: [
                        { name: "send", label: "Send", glyph: Icons.arrowCircleUp },
                        { name: "receive", label: "Receive", glyph: Icons.arrowCircleDown },
                        { name: "swap", label: "Swap", glyph: Icons.sync },
                        { name: "buy", label: "Buy", glyph: Icons.cartPlus }
                    ]
                    delegate: ToolButton {
                        id: action
                        required property var modelData
                        objectName: "walletButton_" + modelData.name
                        Accessible.name: modelData.label
                        Layout.fillWidth: true
                        implicitHeight: 64
                        contentItem: ColumnLayout {
                            spacing: Theme.spacingHair
                            AppIcon {
                                glyph: action.modelData.glyph
                                size: 26
                                color: Theme.accentText
                                Layout.alignment: Qt.AlignHCenter
                            }
                            Label { text: action.modelData.label; font.pixelSize: Theme.textCaption; Layout.alignment: Qt.AlignHCenter }
                        }
                    }
                }
            }
        }

        TabBar {
            id: tabs
            objectName: "walletTabs"
            Layout.fillWidth: true
            TabButton { objectName: "walletAssetsTab"; text: "Assets" }
            TabButton { objectName: "walletTransactionsTab"; text: "Transactions" }
        }

        StackLayout {
            currentIndex: tabs.currentIndex
            Layout.fillWidth: true
            Layout.fillHeight: true
            Flickable {
                clip: true
                contentHeight: assets.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                AssetsScreen { id: assets; width: parent.width }
            }
            Item {
                objectName: "walletTransactionsPlaceholder"
                AppIcon {
                    anchors.centerIn: parent
                    glyph: Icons.listBullet
                    size: 48
                    color: Theme.muted
                }
            }
        }

        ItemDelegate {
            objectName: "walletAccountCard"
            Layout.fillWidth: true
            Accessible.name: controller.address
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 600
            leftPadding: Theme.spacingMedium
            rightPadding: Theme.spacingMedium
            background: Rectangle {
                radius: 8
                color: Theme.chip(Material.theme === Material.Dark)
            }
            contentItem: RowLayout {
                spacing: Theme.spacing
                Item {
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    Identicon {
                        objectName: "walletIdenticon"
                        anchors.fill: parent
                        visible: controller.avatarUrl === ""
                        seed: controller.address
                    }
                    Image {
                        id: remoteAvatar
                        objectName: "walletRemoteAvatar"
                        anchors.fill: parent
                        visible: controller.avatarUrl !== "" && status === Image.Ready
                        source: controller.avatarUrl
                        asynchronous: true
                        sourceSize.width: 60
                        sourceSize.height: 60
                    }
                    Image {
                        anchors.fill: parent
                        visible: controller.avatarUrl !== "" && remoteAvatar.status !== Image.Ready
                        source: "qrc:/assets/images/placeholder.png"
                        fillMode: Image.PreserveAspectFit
                    }
                }
                ColumnLayout {
                    spacing: Theme.spacingHair
                    Layout.fillWidth: true
                    Label { text: "Account 1"; color: Theme.muted; font.pixelSize: Theme.textCaption }
                    Label {
                        objectName: "walletShortAddress"
                        text: controller.shortAddress
                        font.pixelSize: Theme.textBody
                        font.family: "monospace"
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                    }
                }
                AppIcon { glyph: Icons.caretDown; size: 14; color: Material.foreground }
            }
        }
    }
}
