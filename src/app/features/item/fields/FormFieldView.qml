import QtQuick
import Orvi

// One field's control: loads the QML file the FormField names and hands it the FormField.
Item {
    id: view
    required property FormField formField
    implicitHeight: loader.item ? (loader.item as Item).implicitHeight : 0

    Loader {
        id: loader
        width: view.width
        Component.onCompleted: setSource(view.formField.component, { "formField": view.formField })
    }
}
