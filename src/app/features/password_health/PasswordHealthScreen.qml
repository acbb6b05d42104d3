pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The vault's passwords rated, reused and aged: a score, the counts, and each finding's items, each one click away.
ScreenPage {
    id: screen
    objectName: "passwordHealthScreen"
    showBack: true
    barTitle: "Password Health"
    maxContentWidth: 720
    readonly property bool dark: Material.theme === Material.Dark

    PasswordHealthScreenController { id: health }

    // Drawn from the top: the page would centre a short column, and the results would then push it about.
    ColumnLayout {
        id: body
        spacing: 12
        Layout.fillWidth: true

        Pane {
            objectName: "healthSummary"
            Layout.fillWidth: true
            Material.elevation: 1
            padding: 16
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                RowLayout {
                    spacing: 16
                    Layout.fillWidth: true
                    Label {
                        objectName: "healthScore"
                        text: health.status === ScreenController.Loading && health.passwords === 0 ? "…" : health.score
                        Accessible.name: "Score " + health.score + " of 100"
                        font.pixelSize: Math.round(40 * Theme.fontScale)
                        font.bold: true
                        color: health.score >= 80 ? Theme.success : health.score >= 50 ? Theme.accentText : Theme.danger
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label { text: "Score"; font.bold: true }
                        Label {
                            objectName: "healthScoreExplanation"
                            text: health.passwords + (health.passwords === 1 ? " password" : " passwords")
                                  + " checked; the score is the share without any finding."
                            color: Theme.muted
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    Button {
                        objectName: "healthRefreshButton"
                        text: "Check again"
                        flat: true
                        enabled: !health.busy
                        onClicked: health.refresh()
                    }
                }
                Flow {
                    spacing: 8
                    Layout.fillWidth: true
                    HealthCount { objectName: "weakCount"; label: "Weak"; count: health.weakCount }
                    HealthCount { objectName: "reusedCount"; label: "Reused"; count: health.reusedCount }
                    HealthCount { objectName: "oldCount"; label: "Old"; count: health.oldCount }
                }
                ProgressBar {
                    objectName: "healthProgress"
                    visible: health.busy
                    value: health.progress
                    Accessible.name: "Checking passwords"
                    Layout.fillWidth: true
                }
            }
        }

        Label {
            objectName: "healthMessage"
            visible: health.status === ScreenController.Empty || health.status === ScreenController.Error
            text: health.status === ScreenController.Empty ? "No passwords in the vault yet." : health.statusMessage
            color: health.status === ScreenController.Error ? Theme.danger : Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Repeater {
            model: health.findings
            delegate: HealthFindingSection {
                required property var modelData
                finding: modelData
                controller: health
                dark: screen.dark
                Layout.fillWidth: true
            }
        }
    }
    Item { Layout.preferredHeight: Math.max(0, screen.availableHeight - 60 - body.implicitHeight) }
}
