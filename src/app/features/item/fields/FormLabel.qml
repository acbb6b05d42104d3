import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvi

// The caption above a form input: in the accent colour while its input has the focus, grey otherwise, like the
// captions of the title, tags and vault inputs.
Label {
    property bool active: false
    visible: text !== ""
    color: active ? Theme.accentText : Theme.secondary
    font.pixelSize: Theme.textCaption
    elide: Text.ElideRight
}
