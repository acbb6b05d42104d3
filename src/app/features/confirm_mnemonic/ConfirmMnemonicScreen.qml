import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvi

ScreenPage {
    objectName: "confirmMnemonicScreen"
    showBack: true
    barTitle: AppController.name
    ConfirmMnemonicScreenController { id: controller }

    Label {
        text: "Confirm Seed"
        font.pixelSize: Math.round(24 * Theme.fontScale)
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
        Layout.fillWidth: true
        onClicked: controller.continuePressed()
    }
}
