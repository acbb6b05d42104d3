import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// A transient banner: at the top of wide windows, at the bottom of narrow ones. The "Copied" notice of a secret
// follows the clipboard's countdown instead of a timer of its own, and goes when the clipboard is cleared.
Popup {
    id: root
    objectName: "snackBar"
    property bool wide: true
    property string title
    property string message
    property string icon
    property bool error: false
    property bool followsClipboard: false

    function show(title, message, icon, seconds, error) {
        root.followsClipboard = false
        root.title = title
        root.message = message
        root.icon = icon
        root.error = error
        timer.interval = seconds * 1000
        timer.restart()
        open()
    }

    function showClipboardCountdown(title, icon) {
        timer.stop()
        root.title = title
        root.icon = icon
        root.message = ClipboardGuard.countdownMessage
        root.error = false
        root.followsClipboard = true
        open()
    }

    parent: Overlay.overlay
    x: (parent.width - width) / 2
    y: wide ? 16 : parent.height - height - 16
    width: Math.min(parent.width - 32, 560)
    closePolicy: Popup.CloseOnPressOutside
    padding: 14
    Material.elevation: 6

    Timer { id: timer; onTriggered: root.close() }

    Connections {
        target: ClipboardGuard
        enabled: root.followsClipboard
        // The last count stays on the notice while it fades out.
        function onSecondsLeftChanged() {
            if (ClipboardGuard.secondsLeft > 0)
                root.message = ClipboardGuard.countdownMessage
            else
                root.close()
        }
    }

    contentItem: RowLayout {
        spacing: 14
        AppIcon {
            glyph: root.icon
            size: 25
            color: root.error ? Theme.danger : Theme.accentText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingHair
            Label {
                objectName: "snackBarTitle"
                text: root.title
                font.bold: true
                font.pixelSize: Theme.textSubheading
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "snackBarMessage"
                text: root.message
                font.pixelSize: Theme.textBody
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
    }
}
