import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A browser asks to be paired: the dialog names it and shows the code its Orvi popup shows too, over whatever screen
// is open. Pairing is a deliberate act: the focus starts on "Refuse", Escape refuses, and a click beside the dialog
// does nothing. It closes by itself once the request is gone (the browser gave up, or the time ran out).
Dialog {
    id: dialog
    objectName: "browserPairingDialog"
    // Escape closes it, and Tab stays inside while it is open.
    focus: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, parent.width - 32)
    modal: true
    Overlay.modal: ModalDim {}
    closePolicy: Popup.CloseOnEscape
    title: "Pair This Browser?"
    // Set while the dialog closes because the request went away, so that closing does not answer it.
    property bool withdrawn: false

    function show() {
        if (!BrowserIntegration.pairingPending)
            return
        withdrawn = false
        open()
    }

    onOpened: refuseButton.forceActiveFocus(Qt.TabFocusReason)
    onAccepted: {
        if (BrowserIntegration.pairingPending)
            BrowserIntegration.approvePairing()
    }
    onRejected: {
        if (!withdrawn && BrowserIntegration.pairingPending)
            BrowserIntegration.refusePairing()
    }

    Connections {
        target: BrowserIntegration
        function onPairingRequested() { dialog.show() }
        function onPairingChanged() {
            if (!BrowserIntegration.pairingPending && dialog.visible) {
                dialog.withdrawn = true
                dialog.reject()
            }
        }
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: Theme.spacing
        Label {
            objectName: "pairingBrowserText"
            // The name comes from the browser's side: never read as markup.
            textFormat: Text.PlainText
            text: (BrowserIntegration.pairingBrowser !== "" ? BrowserIntegration.pairingBrowser : "A browser")
                  + " wants to fill logins from Orvi."
            font.pixelSize: Theme.textSubheading
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            objectName: "pairingCode"
            text: BrowserIntegration.pairingCode
            Accessible.name: "Pairing code " + BrowserIntegration.pairingCode
            font.pixelSize: Theme.textDisplay
            font.family: "monospace"
            font.bold: true
            font.letterSpacing: 2
            color: Theme.accentText
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingSmall
            Layout.bottomMargin: Theme.spacingSmall
        }
        Label {
            objectName: "pairingAdvice"
            text: "Pair only if you opened the Orvi extension yourself and its popup shows this same code."
            color: Theme.secondaryText(dialog.Material.theme === Material.Dark)
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            id: refuseButton
            objectName: "pairingRefuseButton"
            text: "Refuse"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "pairingApproveButton"
            text: "Pair"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
