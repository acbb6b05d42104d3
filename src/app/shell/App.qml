import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// The root view: one StackView driven by the Router, the dialog host of adaptive routes, the snack bar, the simple
// dialog and the browser pairing question.
ApplicationWindow {
    id: window
    objectName: "appWindow"
    visible: true
    // The application and the screen, as the desktop's task switcher and a screen reader announce the window.
    title: {
        const route = Router.currentRoute
        // The vault browser names itself: it is the list or the search over it.
        const screen = route === "" ? "" : route !== "/" ? Router.titleOf(route)
                     : stack.currentItem ? stack.currentItem.title : ""
        return screen === "" ? AppController.name : AppController.name + " \u2014 " + screen
    }
    width: 1200
    height: 800

    Material.theme: AppController.theme === "dark" ? Material.Dark
                  : AppController.theme === "light" ? Material.Light : Material.System
    Material.primary: Theme.primary
    Material.accent: Theme.accent

    // The routes open as dialogs, the last one on top: a route opened from a dialog opens over it.
    property var routeDialogs: []

    FontLoader { source: "qrc:/fonts/la-solid-900.ttf" }
    FontLoader { source: "qrc:/fonts/la-regular-400.ttf" }
    FontLoader { source: "qrc:/fonts/la-brands-400.ttf" }

    Binding { target: Utils; property: "windowWidth"; value: window.width }
    Binding { target: Theme; property: "dark"; value: window.Material.theme === Material.Dark }
    // Material draws its controls' texts at fixed pixel sizes around a 14-pixel body text. With a larger desktop font
    // every control takes the window's scaled size instead (the window's font wins over the style's per control).
    Binding {
        target: window
        property: "font.pixelSize"
        when: Theme.fontScale > 1
        value: Theme.textBody
    }

    // The keyboard's focus ring, drawn inside whichever control the keyboard (not the mouse) gave the focus to, so
    // that it moves, scrolls and clips with it. Two rings, so that one stands out on any background.
    Rectangle {
        id: focusRing
        readonly property Item target: window.activeFocusItem
        readonly property bool shown: target !== null && target.visualFocus === true
        parent: shown ? target : window.contentItem
        visible: shown
        anchors.fill: parent
        anchors.margins: 1
        z: 1000
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: Theme.focusRing
        Rectangle {
            anchors.fill: parent
            anchors.margins: Theme.spacingHair
            radius: 3
            color: "transparent"
            border.width: 1
            border.color: Theme.focusRingInner
        }
    }

    // The close button asks first while changes wait to be synced; the window's size is remembered.
    onClosing: (close) => {
        close.accepted = WindowSession.onWindowClose(routeDialogs.length > 0 || simpleDialog.visible
                                                     || unsyncedChanges.visible)
    }
    onWidthChanged: WindowSession.onWindowResized(width, height)
    onHeightChanged: WindowSession.onWindowResized(width, height)
    Connections {
        target: WindowSession
        function onWindowCloseRequested() { window.close() }
    }
    UnsyncedChangesDialog { id: unsyncedChanges }
    BrowserPairingDialog {}

    StackView {
        id: stack
        objectName: "routerStack"
        anchors.fill: parent
        property bool fade: false

        Transition {
            id: slideIn
            XAnimator { from: stack.width; to: 0; duration: 200; easing.type: Easing.OutCubic }
        }
        Transition {
            id: slideOut
            XAnimator { from: 0; to: -stack.width; duration: 200; easing.type: Easing.OutCubic }
        }
        Transition {
            id: fadeIn
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
        }
        Transition {
            id: fadeOut
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200 }
        }
        pushEnter: fade ? fadeIn : slideIn
        pushExit: fade ? fadeOut : slideOut
        replaceEnter: fade ? fadeIn : slideIn
        replaceExit: fade ? fadeOut : slideOut
        // The page coming back may have left by fading out (a password prompt is pushed with a fade): bring its
        // opacity back too, or it returns invisible.
        popEnter: Transition {
            XAnimator { from: -stack.width; to: 0; duration: 200; easing.type: Easing.OutCubic }
            NumberAnimation { property: "opacity"; to: 1; duration: 200 }
        }
        popExit: Transition { XAnimator { from: 0; to: stack.width; duration: 200; easing.type: Easing.OutCubic } }
    }

    // The screen the router expects to show next (the vault browser while the unlock screen is up), built ahead of
    // need in the frames' spare time: creating it takes far longer than a frame, and done when its route opens, it
    // would freeze the window just as the vault opens. It waits in pagesAhead, an item outside the window (where its
    // shortcuts and drawer cannot answer), until its route opens; it then destroys itself once the stack is done
    // with it (its builtAhead property).
    property Item pagesAhead: Item { visible: false }
    property var pageAhead: null

    function openSimpleDialog(title, body, detail, actionText, actionRoute, actionParameters) {
        simpleDialog.title = title
        simpleDialog.body = body
        simpleDialog.detail = detail
        simpleDialog.detailShown = false
        simpleDialog.actionText = actionText
        simpleDialog.actionRoute = actionRoute
        simpleDialog.actionParameters = actionParameters
        simpleDialog.open()
    }

    function buildAhead(url) {
        if (url === "" || (pageAhead && pageAhead.url === url))
            return
        const component = Qt.createComponent(url, Component.Asynchronous)
        const ahead = { url: url, component: component, incubator: null }
        pageAhead = ahead
        const incubate = () => {
            if (component.status === Component.Ready && window.pageAhead === ahead && !ahead.incubator)
                // At the stack's size, so that it is laid out ahead too and not in the frame that shows it.
                ahead.incubator = component.incubateObject(window.pagesAhead, {
                    builtAhead: true, width: stack.width, height: stack.height
                }, Qt.Asynchronous)
        }
        if (component.status === Component.Ready)
            incubate()
        else
            component.statusChanged.connect(incubate)
    }
    // What the stack should show for a route's url: the page built ahead for it (finished now if still under way),
    // or the url itself for the stack to build.
    function pageFor(url) {
        if (!pageAhead || pageAhead.url !== url || !pageAhead.incubator)
            return url
        const incubator = pageAhead.incubator
        pageAhead = null
        if (incubator.status === Component.Loading)
            incubator.forceCompletion()
        return incubator.status === Component.Ready ? incubator.object : url
    }

    Connections {
        target: Router
        function onCurrentRouteChanged() { window.buildAhead(Router.screenAhead) }
        function onPushRequested(url, fade) { stack.fade = fade; stack.push(window.pageFor(url)) }
        function onReplaceRequested(url, fade) { stack.fade = fade; stack.replace(window.pageFor(url)) }
        function onReplaceAllRequested(url, fade) {
            stack.fade = fade
            if (stack.depth === 0)
                stack.push(window.pageFor(url))
            else
                stack.replace(null, window.pageFor(url))
        }
        function onPopRequested() { stack.pop() }
        function onDialogRequested(url, width, height) {
            // A new screen (and controller) for every opening, even of the same route.
            const dialog = routeDialogComponent.createObject(window.contentItem, {
                contentWidth: Math.min(width, window.width - 40),
                contentHeight: Math.min(height, window.height - 40)
            })
            dialog.loader.source = url
            window.routeDialogs = window.routeDialogs.concat([dialog])
            dialog.open()
        }
        function onDialogCloseRequested() {
            const dialogs = window.routeDialogs
            if (dialogs.length === 0)
                return
            const top = dialogs[dialogs.length - 1]
            window.routeDialogs = dialogs.slice(0, dialogs.length - 1)
            top.closingByRouter = true
            top.close()
        }
    }

    Component {
        id: routeDialogComponent
        Dialog {
            id: routeDialog
            objectName: "routeDialog"
            property bool closingByRouter: false
            property alias loader: routeLoader
            modal: true
            Overlay.modal: ModalDim {}
            // Escape closes it; the screen inside takes the focus it needs.
            focus: true
            anchors.centerIn: parent
            padding: 0
            topPadding: 0
            // Closes at once: a route opened right after another closes (save, then open the next item) must not
            // meet the old one's closing animation and lose its screen.
            exit: null
            Loader { id: routeLoader; anchors.fill: parent }
            onClosed: {
                if (!closingByRouter) {
                    // Closed by the user (Escape, a click outside): the router closes the route with no result.
                    window.routeDialogs = window.routeDialogs.filter(d => d !== routeDialog)
                    Router.dialogDismissed()
                }
                routeLoader.source = ""
                routeDialog.destroy()
            }
        }
    }

    SnackBar {
        id: snackBar
        wide: Theme.wide
    }

    Dialog {
        id: simpleDialog
        objectName: "simpleDialog"
        focus: true
        property alias body: simpleBody.text
        // A problem's technical text, shown on request; and a way to where it can be mended.
        property string detail: ""
        property bool detailShown: false
        property string actionText: ""
        property string actionRoute: ""
        property var actionParameters: ({})
        modal: true
        Overlay.modal: ModalDim {}
        anchors.centerIn: parent
        // A long message (a file path) would otherwise stretch the dialog across the whole window.
        width: Math.min(window.width - 48, 600 + leftPadding + rightPadding)
        footer: DialogButtonBox {
            Button {
                objectName: "simpleDialogAction"
                visible: simpleDialog.actionRoute !== ""
                text: simpleDialog.actionText
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
                onClicked: {
                    simpleDialog.close()
                    Router.toNamed(simpleDialog.actionRoute, simpleDialog.actionParameters)
                }
            }
            Button {
                objectName: "simpleDialogOk"
                text: "OK"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        ColumnLayout {
            width: simpleDialog.availableWidth
            spacing: Theme.spacingSmall
            Label {
                id: simpleBody
                objectName: "simpleDialogBody"
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                Layout.fillWidth: true
            }
            Button {
                objectName: "simpleDialogDetailsButton"
                visible: simpleDialog.detail !== ""
                flat: true
                text: simpleDialog.detailShown ? "Hide Details" : "Details"
                onClicked: simpleDialog.detailShown = !simpleDialog.detailShown
            }
            Label {
                objectName: "simpleDialogDetail"
                visible: simpleDialog.detailShown && simpleDialog.detail !== ""
                text: simpleDialog.detail
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.family: "monospace"
                font.pixelSize: Theme.textCaption
                color: Theme.secondaryText(Material.theme === Material.Dark)
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
        }
    }

    Connections {
        target: UIUtils
        function onSnackBarRequested(title, message, icon, seconds, error) {
            snackBar.show(title, message, icon, seconds, error)
        }
        function onClipboardCountdownRequested(title, icon) {
            snackBar.showClipboardCountdown(title, icon)
        }
        function onSimpleDialogRequested(title, body) {
            window.openSimpleDialog(title, body, "", "", "", {})
        }
        function onProblemDialogRequested(title, sentence, detail, actionText, actionRoute, actionParameters) {
            window.openSimpleDialog(title, sentence, detail, actionText, actionRoute, actionParameters)
        }
    }
}
