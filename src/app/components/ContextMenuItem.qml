import QtQuick

// One menu entry for menus built in QML: a title, a leading glyph, an optional trailing mark and what choosing it
// does. Menus built in C++ pass MenuEntry values with the same properties (and a key the caller dispatches on).
QtObject {
    property string key
    property string title
    property string icon
    property color iconColor: "transparent"
    property string trailing
    property bool enabled: true
    // Called with no arguments when the entry is chosen.
    property var action
}
