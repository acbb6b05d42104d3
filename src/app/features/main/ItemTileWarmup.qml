import QtQuick
import Orvi

// One tile, never shown, built with the vault browser ahead of need. Without it the first tiles drawn after
// an unlock load their fonts in the turn that shows the list (a fontconfig match for each size and weight, about a
// quarter of that turn).
Item {
    Repeater {
        model: ItemTileSample {}
        delegate: ItemTile {}
    }
}
