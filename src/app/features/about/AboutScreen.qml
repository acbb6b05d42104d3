pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The application and its developer: logo, name, version, description, links, contact menus, the invitation and the
// licence page, which opens on a stack of the screen's own (the screen may itself be a dialog).
Page {
    id: screen
    objectName: "aboutScreen"
    // Only the frame of the screen's own pages, each of which names itself: a screen reader skips it.
    Accessible.ignored: true
    AboutScreenController {
        id: controller
        onLicensesRequested: pages.push(licensesPage)
    }

    StackView {
        id: pages
        anchors.fill: parent
        initialItem: aboutPage
    }

    Component {
        id: licensesPage
        LicensesPage { onBackRequested: pages.pop() }
    }

    Component {
        id: aboutPage
        ScreenPage {
            showBack: true
            barTitle: AppController.text("about")
            maxContentWidth: 560

            AppLogo {
                objectName: "aboutLogo"
                size: 100
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "aboutAppName"
                text: controller.appName
                font.pixelSize: Theme.textHeadlineLarge
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Label {
                objectName: "aboutVersion"
                text: controller.appVersion
                font.pixelSize: Theme.textCaption
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.topMargin: -8
            }
            Label {
                objectName: "aboutDescription"
                text: controller.shortDescription
                color: Theme.muted
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }

            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacingSmall

                AboutLinkRow {
                    objectName: "aboutWebsiteRow"
                    glyph: Icons.link
                    title: controller.appName + " Website"
                    subtitle: controller.websiteUrl
                    trailingGlyph: Icons.externalLink
                    onClicked: controller.openAppLink("website")
                }
                MenuSeparator { Layout.fillWidth: true }
                AboutLinkRow {
                    objectName: "aboutRoadmapRow"
                    glyph: Icons.rocket
                    title: controller.appName + " Roadmap"
                    trailingGlyph: Icons.externalLink
                    onClicked: controller.openAppLink("roadmap")
                }
                MenuSeparator { Layout.fillWidth: true }
                AboutMenuRow {
                    objectName: "aboutCommunityButton"
                    rowGlyph: Icons.users
                    title: AppController.text("community_help")
                    items: controller.communityMenuItems
                    onChosen: (entry) => controller.openEntry(entry)
                }
                MenuSeparator { Layout.fillWidth: true }
                AboutLinkRow {
                    objectName: "aboutPrivacyRow"
                    glyph: Icons.userShield
                    title: controller.appName + " Privacy"
                    trailingGlyph: Icons.externalLink
                    onClicked: controller.openAppLink("privacy")
                }
                MenuSeparator { Layout.fillWidth: true }
                AboutLinkRow {
                    objectName: "aboutTermsRow"
                    glyph: Icons.bookOpen
                    title: controller.appName + " Terms"
                    trailingGlyph: Icons.externalLink
                    onClicked: controller.openAppLink("terms")
                }
                MenuSeparator { Layout.fillWidth: true }
                AboutLinkRow {
                    objectName: "aboutInviteRow"
                    glyph: Icons.gift
                    title: "Invite a friend"
                    trailingGlyph: Icons.share
                    onClicked: controller.inviteFriend()
                }
                MenuSeparator { Layout.fillWidth: true }
                AboutMenuRow {
                    objectName: "aboutDeveloperButton"
                    title: AppController.text("developer")
                    subtitle: controller.developerName
                    imageSource: controller.developerImage
                    fallbackSource: "qrc:/assets/images/developer.png"
                    items: controller.developerMenuItems
                    onChosen: (entry) => controller.openEntry(entry)
                }
                MenuSeparator { Layout.fillWidth: true }
                AboutLinkRow {
                    objectName: "aboutLicensesRow"
                    glyph: Icons.laptopCode
                    title: AppController.text("licenses")
                    onClicked: controller.showLicenses()
                }
            }
        }
    }
}
