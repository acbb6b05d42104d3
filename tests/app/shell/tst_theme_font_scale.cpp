#include "shell/Theme.h"

#include <QFont>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// The screens' text sizes follow the desktop's font as the platform theme hands it to the application: larger than
// the body text they are drawn around scales them, smaller leaves them, and a change while running reaches them.
class TestThemeFontScale : public QObject {
    Q_OBJECT

private slots:
    void scaleOfADesktopFont_data();
    void scaleOfADesktopFont();
    void followsTheApplicationFontWhileRunning();
    void namedSizesAreTheirDesignSizeScaled_data();
    void namedSizesAreTheirDesignSizeScaled();
};

namespace {
QFont points(qreal size) {
    QFont font;
    font.setPointSizeF(size);
    return font;
}

QFont pixels(int size) {
    QFont font;
    font.setPixelSize(size);
    return font;
}
} // namespace

void TestThemeFontScale::scaleOfADesktopFont_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<qreal>("scale");
    // A bare X desktop's default, 9 pt: 12 px, below the body text; the design stays as it is.
    QTest::addRow("generic 9 pt") << points(9) << 96.0 << 1.0;
    QTest::addRow("body text itself") << pixels(14) << 96.0 << 1.0;
    // GNOME's default, 11 pt: 14.67 px.
    QTest::addRow("GNOME 11 pt") << points(11) << 96.0 << 11 * 96 / 72.0 / 14;
    QTest::addRow("half as large again, in pixels") << pixels(21) << 96.0 << 1.5;
    // Points count at the logical DPI the font is drawn at.
    QTest::addRow("10.5 pt at 144 dpi") << points(10.5) << 144.0 << 1.5;
    QTest::addRow("huge, held at twice") << pixels(56) << 96.0 << Theme::kMaxFontScale;
}

void TestThemeFontScale::scaleOfADesktopFont() {
    QFETCH(QFont, font);
    QFETCH(qreal, dpi);
    QFETCH(qreal, scale);
    QCOMPARE(Theme::fontScaleFor(font, dpi), scale);
}

void TestThemeFontScale::followsTheApplicationFontWhileRunning() {
    Theme& theme = Theme::instance();
    const QFont before = QGuiApplication::font();
    QSignalSpy changed(&theme, &Theme::fontScaleChanged);
    QGuiApplication::setFont(pixels(21));
    QCOMPARE(theme.fontScale(), 1.5);
    QCOMPARE(changed.count(), 1);
    QGuiApplication::setFont(pixels(12));
    QCOMPARE(theme.fontScale(), 1.0);
    QCOMPARE(changed.count(), 2);
    QGuiApplication::setFont(before);
}

void TestThemeFontScale::namedSizesAreTheirDesignSizeScaled_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("designPx");
    // What the screens wrote by hand before the names existed; a name that drifts from its number moves text.
    const QList<std::pair<const char*, int>> sizes{
        {"textBadge", 10},        {"textOverline", 11}, {"textCaption", 12},       {"textSecondary", 13},
        {"textBody", 14},         {"textRowTitle", 15}, {"textSubheading", 16},    {"textLead", 18},
        {"textTitle", 20},        {"textHeadline", 24}, {"textHeadlineLarge", 28}, {"textDisplay", 32},
        {"textDisplayLarge", 36}, {"menuWidth", 240}};
    for (const auto& [name, designPx] : sizes) {
        QTest::addRow("%s", name) << QByteArray(name) << designPx;
    }
}

void TestThemeFontScale::namedSizesAreTheirDesignSizeScaled() {
    QFETCH(QByteArray, name);
    QFETCH(int, designPx);
    Theme& theme = Theme::instance();
    const QMetaObject* meta = theme.metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty(name.constData()));
    QVERIFY(property.isValid());
    // QML re-reads the size when the scale changes only if the property says so.
    QCOMPARE(property.notifySignal(), QMetaMethod::fromSignal(&Theme::fontScaleChanged));
    const QFont before = QGuiApplication::font();
    // 1, GNOME's 11 pt (1.048: rounding decides) and half as large again.
    for (const QFont& font : {pixels(14), points(11), pixels(21)}) {
        QGuiApplication::setFont(font);
        // As the screens rounded by hand: Math.round(N * Theme.fontScale).
        const int expected = int(std::floor(designPx * theme.fontScale() + 0.5));
        QCOMPARE(property.read(&theme).toInt(), expected);
    }
    QGuiApplication::setFont(before);
}

QTEST_MAIN(TestThemeFontScale)
#include "tst_theme_font_scale.moc"
