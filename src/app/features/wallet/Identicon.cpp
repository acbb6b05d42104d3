#include "Identicon.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QPainterPath>

namespace {
// The pale disc behind the cells, so a dark colour still reads on a dark theme.
const QColor kBackground(0xF0, 0xF0, 0xF0);
} // namespace

Identicon::Identicon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setSeed(QString());
}

void Identicon::setSeed(const QString& seed) {
    if (seed == m_seed && !m_cells.isEmpty()) {
        return;
    }
    m_seed = seed;
    // Addresses differ only in letter case between their EIP-55 and plain forms: both get the same picture.
    const QByteArray hash = QCryptographicHash::hash(seed.toLower().toUtf8(), QCryptographicHash::Sha256);
    const auto byte = [&](int i) { return quint8(hash.at(i)); };
    // The colour: a hue from the hash, saturated and mid-light so the cells show on the pale disc.
    m_color = QColor::fromHsl((byte(0) << 8 | byte(1)) % 360, 150 + byte(2) % 80, 90 + byte(3) % 50).toRgb();
    m_cells = QList<bool>(kGrid * kGrid, false);
    const int half = (kGrid + 1) / 2;
    for (int row = 0; row < kGrid; ++row) {
        for (int column = 0; column < half; ++column) {
            const bool filled = byte(4 + row * half + column) % 2 == 0;
            m_cells[row * kGrid + column] = filled;
            m_cells[row * kGrid + (kGrid - 1 - column)] = filled;
        }
    }
    emit seedChanged();
    update();
}

void Identicon::paint(QPainter* painter) {
    const qreal side = std::min(width(), height());
    if (side <= 0) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(QRectF(0, 0, side, side));
    painter->fillPath(disc, kBackground);
    painter->setClipPath(disc);
    // The grid sits inside the disc's inscribed square, so no cell is cut by the round edge.
    const qreal inset = side * 0.15;
    const qreal cell = (side - 2 * inset) / kGrid;
    for (int row = 0; row < kGrid; ++row) {
        for (int column = 0; column < kGrid; ++column) {
            if (m_cells[row * kGrid + column]) {
                painter->fillRect(QRectF(inset + column * cell, inset + row * cell, cell, cell), m_color);
            }
        }
    }
}
