import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The user's own S3-compatible storage, which cloud sync goes through: the form, its connection test and saving.
Page {
    id: screen
    objectName: "storageScreen"
    // What a screen reader calls the page: its route's title.
    title: Router.titleOf("/storage")
    readonly property bool dark: Material.theme === Material.Dark
    property bool secretHidden: true
    property bool detailsShown: false

    StorageScreenController {
        id: controller
        // The secret stays in its field no longer than the screen needs it.
        onSaved: secretField.text = ""
    }
    Component.onDestruction: secretField.text = ""

    function test() {
        controller.test(endpointField.text, regionField.text, bucketField.text, keyField.text, secretField.text)
    }
    function save() {
        controller.save(endpointField.text, regionField.text, bucketField.text, keyField.text, secretField.text)
    }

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
                text: Router.titleOf("/storage")
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "storageSaveToolButton"
                // The bar's twin of the Save button below the form, told apart by the words a screen reader reads.
                Accessible.name: AppController.text("save") + " the storage settings"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                contentItem: AppIcon { glyph: Icons.check; color: Theme.onPrimary }
                onClicked: screen.save()
            }
        }
    }

    Flickable {
        id: form
        objectName: "storageForm"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(640, form.width - 32)
            x: (form.width - width) / 2
            y: 24
            spacing: 6

            Label {
                objectName: "storageIntro"
                text: "Cloud sync keeps your vault in an S3-compatible bucket of your own: Amazon S3, MinIO, Backblaze B2, "
                      + "Wasabi or any server that speaks S3. The vault is encrypted before it leaves this computer."
                color: Theme.secondaryText(screen.dark)
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spacingSmall
            }

            FieldLabel { text: "Endpoint"; field: endpointField }
            TextField {
                id: endpointField
                objectName: "storageEndpointField"
                Accessible.name: "Endpoint"
                placeholderText: "s3.eu-west-2.amazonaws.com or http://192.168.1.5:9000"
                placeholderTextColor: Theme.placeholder
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                Layout.fillWidth: true
                Component.onCompleted: text = controller.endpoint
                onAccepted: screen.save()
            }
            Hint { text: "A host name, or a URL with scheme and port for a server of your own." }

            FieldLabel { text: "Region (optional)"; field: regionField }
            TextField {
                id: regionField
                objectName: "storageRegionField"
                Accessible.name: "Region (optional)"
                placeholderText: controller.derivedRegion(endpointField.text)
                placeholderTextColor: Theme.placeholder
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                Layout.fillWidth: true
                Component.onCompleted: text = controller.region
                onAccepted: screen.save()
            }
            Hint { text: "Left empty, Orvi signs for " + controller.derivedRegion(endpointField.text) + ": the region an AWS endpoint names, else the one self-hosted servers accept." }

            FieldLabel { text: "Bucket"; field: bucketField }
            TextField {
                id: bucketField
                objectName: "storageBucketField"
                Accessible.name: "Bucket"
                placeholderText: "my-vault"
                placeholderTextColor: Theme.placeholder
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                Layout.fillWidth: true
                Component.onCompleted: text = controller.bucket
                onAccepted: screen.save()
            }

            FieldLabel { text: "Access key"; field: keyField }
            TextField {
                id: keyField
                objectName: "storageKeyField"
                Accessible.name: "Access key"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                Layout.fillWidth: true
                Component.onCompleted: text = controller.key
                onAccepted: screen.save()
            }

            FieldLabel { text: "Secret"; field: secretField }
            TextField {
                id: secretField
                objectName: "storageSecretField"
                Accessible.name: "Secret"
                // What a screen reader announces of a password field, which Qt Quick gives no name.
                Accessible.description: "Secret"
                // Qt Quick announces a password field by its placeholder alone, so it always has one.
                placeholderText: controller.secretStored ? "Saved. Leave empty to keep it." : "Secret access key"
                placeholderTextColor: Theme.placeholder
                echoMode: screen.secretHidden ? TextInput.Password : TextInput.Normal
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                rightPadding: eye.width + 8
                Layout.fillWidth: true
                onAccepted: screen.save()
                ToolButton {
                    id: eye
                    objectName: "storageSecretFieldEye"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: screen.secretHidden ? "Show the secret" : "Hide the secret"
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered || visualFocus
                    contentItem: AppIcon { glyph: screen.secretHidden ? Icons.eye : Icons.eyeSlash; color: Material.foreground }
                    onClicked: screen.secretHidden = !screen.secretHidden
                }
            }

            RowLayout {
                spacing: Theme.spacing
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacing
                Button {
                    objectName: "storageTestButton"
                    text: "Test Connection"
                    enabled: !controller.testing
                    onClicked: screen.test()
                }
                BusyIndicator {
                    objectName: "storageTestBusy"
                    implicitWidth: 32
                    implicitHeight: 32
                    visible: controller.testing
                    running: controller.testing
                }
                Label {
                    visible: controller.testing
                    text: "Testing..."
                    color: Theme.secondaryText(screen.dark)
                }
                Item { Layout.fillWidth: true }
            }

            Pane {
                objectName: "storageTestResult"
                visible: controller.testOutcome !== StorageScreenController.None && !controller.testing
                Layout.fillWidth: true
                padding: Theme.spacing
                background: Rectangle {
                    radius: 6
                    color: "transparent"
                    border.width: 1
                    border.color: controller.testOutcome === StorageScreenController.Passed ? Theme.success : Theme.danger
                }
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.spacingSmall
                    RowLayout {
                        spacing: 10
                        Layout.fillWidth: true
                        AppIcon {
                            glyph: controller.testOutcome === StorageScreenController.Passed ? Icons.check : Icons.warning
                            color: controller.testOutcome === StorageScreenController.Passed ? Theme.success : Theme.danger
                            size: 18
                            Layout.alignment: Qt.AlignTop
                        }
                        Label {
                            objectName: "storageTestMessage"
                            text: controller.testMessage
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    Button {
                        objectName: "storageTestDetailsButton"
                        visible: controller.testDetail !== ""
                        flat: true
                        text: screen.detailsShown ? "Hide Details" : "Details"
                        onClicked: screen.detailsShown = !screen.detailsShown
                    }
                    TextArea {
                        objectName: "storageTestDetail"
                        visible: screen.detailsShown && controller.testDetail !== ""
                        text: controller.testDetail
                        readOnly: true
                        selectByMouse: true
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        font.family: "monospace"
                        font.pixelSize: Theme.textCaption
                        color: Theme.secondaryText(screen.dark)
                        background: null
                        Layout.fillWidth: true
                    }
                }
            }

            Button {
                objectName: "storageSaveButton"
                text: AppController.text("save")
                highlighted: true
                // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
                Material.accent: Theme.primary
                enabled: !controller.saving
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacing
                onClicked: screen.save()
            }
        }
    }

    component FieldLabel: Label {
        property Item field
        color: field && field.activeFocus ? Theme.accentText : Theme.secondary
        font.pixelSize: Theme.textCaption
        Layout.topMargin: 6
    }
    component Hint: Label {
        color: Theme.secondaryText(screen.dark)
        font.pixelSize: Theme.textCaption
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
