import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

ScreenPage {
    objectName: "confirmMnemonicScreen"
    showBack: true
    barTitle: AppController.name
    ConfirmMnemonicScreenController { id: controller }

    Label {
        text: "Confirm Seed"
        font.pixelSize: Theme.textHeadline
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Re-enter your seed phrase"
        color: Theme.muted
        Layout.alignment: Qt.AlignHCenter
    }
    PassphraseCard {
        Layout.fillWidth: true
        fieldName: "confirmSeedField"
        text: controller.text
        error: controller.seedError
        onEdited: (value) => controller.text = value
        onSubmitted: controller.continuePressed()
    }
    Button {
        objectName: "continueButton"
        text: AppController.text("continue")
        highlighted: true
        // White text needs the darker green; the window's accent is the lighter one of boxes and fields.
        Material.accent: Theme.primary
        Layout.fillWidth: true
        onClicked: controller.continuePressed()
    }
}
