import QtQuick
import Qt.labs.platform as Platform
import Orvi

// The application's icon in the desktop's tray, with its menu. Qt's tray registers it with the desktop's
// StatusNotifierWatcher over D-Bus; the icon is built only once SystemTray found a tray there.
Platform.SystemTrayIcon {
    id: tray
    visible: true
    // The installed theme's icon where there is one, else the same picture from the resources.
    icon.name: "io.orvi.Orvi"
    icon.source: "qrc:/packaging/io.orvi.Orvi.svg"
    tooltip: AppController.name
    onActivated: (reason) => {
        if (reason !== Platform.SystemTrayIcon.Context)
            SystemTray.showWindow()
    }
    menu: Platform.Menu {
        Platform.MenuItem {
            text: "Show " + AppController.name
            onTriggered: SystemTray.showWindow()
        }
        Platform.MenuItem {
            text: AppController.text("lock")
            onTriggered: SystemTray.lock()
        }
        Platform.MenuSeparator {}
        Platform.MenuItem {
            text: "Quit"
            onTriggered: SystemTray.quit()
        }
    }
    // Qt's own answer counts too: without a tray of its kind there is no icon, and a close must quit.
    Component.onCompleted: SystemTray.setIconShown(tray.available)
    Component.onDestruction: SystemTray.setIconShown(false)
}
