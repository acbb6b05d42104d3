#include "features/wallet/Identicon.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

// The avatar drawn on the device: one picture per address whatever its letter case, mirrored, and different
// addresses told apart.
class TestIdenticon : public QObject {
    Q_OBJECT

private slots:
    void samePictureForTheSameAddress_data();
    void samePictureForTheSameAddress();
    void differentAddressesDiffer();
    void paintsFilledCellsInItsColour();
};

namespace {
const QString kAddress = QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94");

QList<bool> cellsOf(const QString& seed) {
    Identicon icon;
    icon.setSeed(seed);
    return icon.cells();
}
} // namespace

void TestIdenticon::samePictureForTheSameAddress_data() {
    QTest::addColumn<QString>("seed");
    QTest::addRow("checksummed") << kAddress;
    QTest::addRow("lower case") << kAddress.toLower();
    QTest::addRow("upper case digits") << QStringLiteral("0x") + kAddress.mid(2).toUpper();
}

void TestIdenticon::samePictureForTheSameAddress() {
    QFETCH(QString, seed);
    Identicon reference;
    reference.setSeed(kAddress);
    Identicon icon;
    icon.setSeed(seed);
    QCOMPARE(icon.cells(), reference.cells());
    QCOMPARE(icon.color(), reference.color());
    QCOMPARE(icon.cells().size(), Identicon::kGrid * Identicon::kGrid);
    for (int row = 0; row < Identicon::kGrid; ++row) {
        for (int column = 0; column < Identicon::kGrid; ++column) {
            QCOMPARE(icon.cells()[row * Identicon::kGrid + column],
                     icon.cells()[row * Identicon::kGrid + Identicon::kGrid - 1 - column]);
        }
    }
}

void TestIdenticon::differentAddressesDiffer() {
    // Twenty addresses that differ in one character: a picture that ignored the seed, or most of it, would repeat.
    QSet<QString> pictures;
    for (int i = 0; i < 20; ++i) {
        QString seed = kAddress;
        seed[41] = QLatin1Char("0123456789abcdefghij"[i]);
        Identicon icon;
        icon.setSeed(seed);
        QString picture;
        for (bool cell : icon.cells()) {
            picture += cell ? QLatin1Char('#') : QLatin1Char('.');
        }
        pictures.insert(picture + icon.color().name());
    }
    QCOMPARE(pictures.size(), 20);
}

void TestIdenticon::paintsFilledCellsInItsColour() {
    Identicon icon;
    icon.setSeed(kAddress);
    icon.setSize(QSizeF(100, 100));
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter);
    painter.end();
    // The grid spans the middle 70 px: each cell is 14 px, its centre at 15 + 14 * index + 7.
    for (int row = 0; row < Identicon::kGrid; ++row) {
        for (int column = 0; column < Identicon::kGrid; ++column) {
            const QColor pixel = image.pixelColor(22 + 14 * column, 22 + 14 * row);
            const bool filled = icon.cells()[row * Identicon::kGrid + column];
            QCOMPARE(pixel.rgb() == icon.color().rgb(), filled);
        }
    }
    // Outside the disc nothing is drawn.
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
}

QTEST_MAIN(TestIdenticon)
#include "tst_identicon.moc"
