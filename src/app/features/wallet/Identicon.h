#pragma once

#include <QQuickPaintedItem>

// An avatar drawn on the device from a seed text (an address): a 5 x 5 grid, mirrored left to right, its cells and
// colour taken from the seed's SHA-256. The same seed always gives the same picture; nothing leaves the device.
class Identicon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seed READ seed WRITE setSeed NOTIFY seedChanged)
    // Which cells are filled, row by row (25 entries); for tests and for anyone comparing two avatars.
    Q_PROPERTY(QList<bool> cells READ cells NOTIFY seedChanged)
    Q_PROPERTY(QColor color READ color NOTIFY seedChanged)

public:
    static constexpr int kGrid = 5;

    explicit Identicon(QQuickItem* parent = nullptr);

    QString seed() const { return m_seed; }
    void setSeed(const QString& seed);
    QList<bool> cells() const { return m_cells; }
    QColor color() const { return m_color; }

    void paint(QPainter* painter) override;

signals:
    void seedChanged();

private:
    QString m_seed;
    QList<bool> m_cells;
    QColor m_color;
};
