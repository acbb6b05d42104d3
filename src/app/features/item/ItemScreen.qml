pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvi

// Adds an item of one category or edits a stored one: the icon and title, the category's fields, tags, vault,
// favourite and protected flags and, when editing, the item's dates. The whole form scrolls.
Page {
    id: page
    objectName: "itemScreen"
    title: AppController.text(controller.category)
    property int maxContentWidth: 720

    ItemScreenController {
        id: controller
        Component.onCompleted: onInit()
        onPickIconRequested: iconUrlDialog.openWith(controller.iconUrl)
    }

    Keys.onEscapePressed: Router.back()
    Shortcut {
        id: saveShortcut
        sequences: [StandardKey.Save]
        onActivated: controller.save()
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            // Reached with Tab, but a click leaves the focus in the form.
            ToolButton {
                objectName: "backButton"
                focusPolicy: Qt.TabFocus
                contentItem: AppIcon {
                    glyph: Theme.wide ? Icons.close : Icons.back
                    color: Theme.onPrimary
                }
                Accessible.name: Theme.wide ? "Close" : "Back"
                ToolTip.text: Accessible.name + " (Esc)"
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: Router.back()
            }
            Label {
                objectName: "itemScreenTitle"
                text: AppController.text(controller.category)
                font.pixelSize: Theme.textTitle
                color: Theme.onPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "saveItemButton"
                focusPolicy: Qt.TabFocus
                enabled: !controller.busy
                contentItem: AppIcon { glyph: Icons.check; color: Theme.onPrimary }
                Accessible.name: AppController.text("save")
                ToolTip.text: Accessible.name + " (" + saveShortcut.nativeText + ")"
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: controller.save()
            }
            ToolButton {
                id: menuButton
                objectName: "itemMenuButton"
                focusPolicy: Qt.TabFocus
                visible: controller.updateMode
                enabled: !controller.busy
                contentItem: AppIcon { glyph: Icons.more; color: Theme.onPrimary }
                Accessible.name: "More actions"
                Accessible.role: Accessible.ButtonMenu
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 600
                onClicked: itemMenu.popup(menuButton, menuButton.width - itemMenu.width, menuButton.height)
            }
        }
    }

    ItemMenu {
        id: itemMenu
        objectName: "itemMenu"
        entries: controller.menuItems
        onChosen: (action) => controller.runMenuAction(action)
    }

    ItemMenu {
        id: iconMenu
        objectName: "iconMenu"
        entries: controller.menuItemsChangeIcon
        onChosen: (action) => controller.runMenuAction(action)
    }

    IconUrlDialog {
        id: iconUrlDialog
        controller: controller
    }

    OneTimeCodeDialog {
        id: oneTimeCodeDialog
        controller: controller
        // Back to the form, so the keyboard (Tab, Ctrl+S) goes on where it was.
        onClosed: addFieldButton.forceActiveFocus()
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: controller.busy
        BusyIndicator {
            objectName: "busyIndicator"
            running: controller.busy
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "itemScreenError"
            visible: controller.statusMessage !== ""
            text: controller.statusMessage
            color: Theme.danger
            Layout.alignment: Qt.AlignHCenter
        }
    }

    Flickable {
        id: flick
        objectName: "itemForm"
        anchors.fill: parent
        visible: !controller.busy
        contentWidth: width
        contentHeight: form.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Tab moves the focus field by field; the form follows it so the focused field is always in view.
        function ensureVisible(item) {
            let inside = item
            while (inside && inside !== form)
                inside = inside.parent
            if (!inside)
                return
            const top = item.mapToItem(form, 0, 0).y + form.y
            const bottom = top + item.height
            if (top < contentY + 8)
                contentY = Math.max(0, top - 16)
            else if (bottom > contentY + height - 8)
                contentY = Math.min(contentHeight - height, bottom - height + 16)
        }

        Connections {
            target: page.Window.window
            function onActiveFocusItemChanged() {
                if (page.Window.window && page.Window.window.activeFocusItem)
                    flick.ensureVisible(page.Window.window.activeFocusItem)
            }
        }

        ColumnLayout {
            id: form
            width: Math.min(page.maxContentWidth, flick.width - 32)
            x: (flick.width - width) / 2
            y: 24
            spacing: 10

            RowLayout {
                spacing: Theme.spacingSmall
                Layout.fillWidth: true

                ItemIconButton {
                    objectName: "iconButton"
                    source: controller.iconSource
                    glyph: controller.categoryIcon
                    Accessible.name: "Change icon"
                    Accessible.role: Accessible.ButtonMenu
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.delay: 600
                    Layout.alignment: Qt.AlignTop
                    onClicked: iconMenu.popup(this, 0, height)
                }
                ColumnLayout {
                    spacing: Theme.spacingHair
                    Layout.fillWidth: true
                    Label {
                        text: AppController.text("title") + " *"
                        color: titleField.activeFocus ? Theme.accentText : Theme.secondary
                        font.pixelSize: Theme.textCaption
                    }
                    TextField {
                        id: titleField
                        objectName: "titleField"
                        Accessible.name: AppController.text("title")
                        Layout.fillWidth: true
                        text: controller.title
                        inputMethodHints: Qt.ImhNoPredictiveText
                        onTextEdited: controller.title = text
                        Component.onCompleted: {
                            if (!controller.updateMode)
                                Qt.callLater(titleField.forceActiveFocus)
                        }
                    }
                    Label {
                        objectName: "titleError"
                        visible: controller.titleError !== ""
                        text: controller.titleError
                        color: Theme.danger
                        font.pixelSize: Theme.textCaption
                    }
                }
            }

            Column {
                objectName: "formFields"
                spacing: 10
                Layout.fillWidth: true

                Repeater {
                    model: controller.formFields
                    delegate: FormFieldView {
                        required property var modelData
                        formField: modelData
                        width: parent.width
                    }
                }
            }

            Button {
                id: addFieldButton
                objectName: "addFieldButton"
                text: "Add field"
                flat: true
                Accessible.name: "Add field"
                onClicked: addFieldMenu.popup(addFieldButton, 0, addFieldButton.height)
                Menu {
                    id: addFieldMenu
                    objectName: "addFieldMenu"
                    MenuItem {
                        objectName: "addOneTimeCode"
                        text: "One-time code"
                        onTriggered: oneTimeCodeDialog.openEmpty()
                    }
                }
            }

            TagsInput {
                controller: controller
                Layout.fillWidth: true
                Layout.topMargin: 6
            }

            ColumnLayout {
                spacing: Theme.spacingHair
                Layout.fillWidth: true
                Label {
                    text: "Vault"
                    color: groupField.activeFocus ? Theme.accentText : Theme.secondary
                    font.pixelSize: Theme.textCaption
                }
                FormComboBox {
                    id: groupField
                    objectName: "groupField"
                    Accessible.name: "Vault"
                    Layout.fillWidth: true
                    model: controller.groups
                    textRole: "name"
                    valueRole: "index"
                    currentIndex: controller.groupIndex
                    onActivated: controller.groupIndex = currentValue
                }
            }

            // The check boxes sit close together, their boxes flush with the inputs above.
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Layout.leftMargin: -8

                CheckBox {
                    objectName: "favoriteCheck"
                    text: AppController.text("favorite")
                    checked: controller.favorite
                    onToggled: controller.favorite = checked
                }

                CheckBox {
                    objectName: "protectedCheck"
                    text: AppController.text("protected")
                    checked: controller.isProtected
                    onToggled: controller.isProtected = checked
                }
            }

            MenuSeparator {
                visible: controller.updateMode
                Layout.fillWidth: true
            }
            Label {
                objectName: "lastModifiedLabel"
                visible: controller.updateMode
                text: controller.updatedText
                color: Theme.muted
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Label {
                objectName: "createdLabel"
                visible: controller.updateMode
                text: controller.createdText
                color: Theme.muted
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }
    }
}
