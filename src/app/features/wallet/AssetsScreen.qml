import QtQuick
import QtQuick.Layouts
import Orvi

// The wallet screen's first tab: three sample assets.
ColumnLayout {
    objectName: "assetsScreen"
    spacing: 0
    AssetsScreenController { id: controller }

    PreviewMark {
        objectName: "assetsPreviewMark"
        Layout.alignment: Qt.AlignRight
        Layout.margins: Theme.spacingSmall
    }
    AssetRow {
        objectName: "assetRow_0"
        // The logo in white on the coin's disc.
        imageSource: "qrc:/assets/images/logo.png"
        amount: "3,856,516.23 ORVI"
    }
    AssetRow {
        objectName: "assetRow_1"
        glyph: Icons.bitcoin
        brand: true
        amount: "5.23 BTC"
    }
    AssetRow {
        objectName: "assetRow_2"
        glyph: Icons.ethereum
        brand: true
        amount: "281.23 ETH"
    }
}
