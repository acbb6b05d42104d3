#include "Contrast.h"
#include "shell/Theme.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtTest>

#include <cmath>
#include <memory>

// Every colour the theme gives text and glyphs, against the backgrounds it is drawn on, meets WCAG 2.1 AA in the
// light and the dark theme: 4.5:1 for text, 3:1 for glyphs and large text. The backgrounds are Material's own, read
// from the style the application uses.
class TestThemeContrast : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void contrastRatioFollowsWcag_data();
    void contrastRatioFollowsWcag();
    void pairsMeetAA_data();
    void pairsMeetAA();
    void dimDarkensWhatItCovers_data();
    void dimDarkensWhatItCovers();

private:
    struct Surfaces {
        QColor window;
        QColor dialog;
        QColor foreground;
    };
    Surfaces m_light;
    Surfaces m_dark;
};

namespace {
using Contrast::kGlyph;
using Contrast::kText;
using Contrast::luminance;

double contrast(const QColor& foreground, const QColor& background) {
    return Contrast::ratio(foreground, background);
}
} // namespace

void TestThemeContrast::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlEngine engine;
    for (const bool dark : {false, true}) {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls.Material\n"
                                         "Item { Material.theme: Material.%1\n"
                                         "  readonly property color window: Material.background\n"
                                         "  readonly property color dialog: Material.dialogColor\n"
                                         "  readonly property color foreground: Material.foreground }")
                              .arg(dark ? QStringLiteral("Dark") : QStringLiteral("Light"))
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> item(component.create());
        QVERIFY2(item, qPrintable(component.errorString()));
        Surfaces& surfaces = dark ? m_dark : m_light;
        surfaces = {item->property("window").value<QColor>(), item->property("dialog").value<QColor>(),
                    item->property("foreground").value<QColor>()};
        QVERIFY(surfaces.window.isValid() && surfaces.dialog.isValid());
    }
    QVERIFY(luminance(m_dark.window) < luminance(m_light.window));
}

void TestThemeContrast::contrastRatioFollowsWcag_data() {
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    // Reference values of the WCAG definition.
    QTest::addRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::addRow("white on white") << QColor(Qt::white) << QColor(Qt::white) << 1.0;
    QTest::addRow("svg grey on white") << QColor(0x80, 0x80, 0x80) << QColor(Qt::white) << 3.95;
    QTest::addRow("half black over white") << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
}

void TestThemeContrast::contrastRatioFollowsWcag() {
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(contrast(foreground, background) - ratio) < 0.02,
             qPrintable(QString::number(contrast(foreground, background))));
}

void TestThemeContrast::pairsMeetAA_data() {
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("minimum");
    for (const bool dark : {false, true}) {
        const Surfaces& s = dark ? m_dark : m_light;
        const QString theme = dark ? QStringLiteral("dark: ") : QStringLiteral("light: ");
        const auto row = [&](const char* name, const QColor& foreground, const QColor& background, double minimum) {
            QTest::addRow("%s%s", qPrintable(theme), name) << foreground << background << minimum;
        };
        // On the window's background and on dialogs, menus and sheets.
        for (const std::pair<const char*, QColor>& surface :
             {std::pair{"window", s.window}, std::pair{"dialog", s.dialog}}) {
            const auto onSurface = [&](const char* name, const QColor& foreground, double minimum) {
                row(qPrintable(QLatin1String(name) + QStringLiteral(" on ") + QLatin1String(surface.first)), foreground,
                    surface.second, minimum);
            };
            onSurface("secondary text", Theme::secondaryText(dark), kText);
            onSurface("muted text", Theme::muted(dark), kText);
            onSurface("error text", Theme::danger(dark), kText);
            onSurface("link", Theme::link(dark), kText);
            onSurface("green text", Theme::accentText(dark), kText);
            onSurface("success text", Theme::success(dark), kText);
            onSurface("favourite glyph", Theme::favorite(dark), kGlyph);
            onSurface("focus ring", Theme::focusRing(dark), kGlyph);
            onSurface("placeholder", Theme::placeholder(dark), kText);
            // A control's state: the fill of a checked box, the line under the focused field.
            onSurface("checked box", Theme::accent(dark), kGlyph);
        }
        row("check mark on a checked box", Theme::onPrimary(), Theme::accent(dark), kGlyph);
        row("secondary text on a chip", Theme::secondaryText(dark), Theme::chip(dark), kText);
        row("text on a chip", s.foreground, Theme::chip(dark), kText);
        row("text on a seed word", s.foreground, Theme::wordChip(dark), kText);
        // On the app bar, the same in both themes.
        row("app bar text", Theme::onPrimary(), Theme::primary(), kText);
        row("app bar placeholder", Theme::onPrimaryHint(), Theme::primary(), kText);
        row("inner focus ring on the app bar", Theme::focusRingInner(dark), Theme::primary(), kGlyph);
        row("focus ring on the inner ring", Theme::focusRing(dark), Theme::focusRingInner(dark), kGlyph);
        // White text on filled shapes.
        row("highlighted button", Theme::onPrimary(), Theme::primary(), kText);
        row("offline bar and badges", Theme::onPrimary(), Theme::alert(), kText);
        row("favourite swipe action", Theme::onPrimary(), Theme::favoriteFill(), kText);
    }
}

void TestThemeContrast::pairsMeetAA() {
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(double, minimum);
    const double ratio = contrast(foreground, background);
    QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2: %3:1, below %4:1")
                                              .arg(foreground.name(QColor::HexArgb), background.name())
                                              .arg(ratio, 0, 'f', 2)
                                              .arg(minimum)));
}

void TestThemeContrast::dimDarkensWhatItCovers_data() {
    QTest::addColumn<bool>("dark");
    QTest::addRow("light") << false;
    QTest::addRow("dark") << true;
}

// Behind a modal dialog the window goes darker in either theme, and the dialog stands out from it more than from
// the window undimmed.
void TestThemeContrast::dimDarkensWhatItCovers() {
    QFETCH(bool, dark);
    const Surfaces& s = dark ? m_dark : m_light;
    const QColor dimmed = Contrast::over(Theme::dim(dark), s.window);
    QVERIFY2(luminance(dimmed) < luminance(s.window), qPrintable(dimmed.name()));
    QVERIFY2(contrast(s.dialog, dimmed) > contrast(s.dialog, s.window), qPrintable(dimmed.name()));
}

QTEST_MAIN(TestThemeContrast)
#include "tst_theme_contrast.moc"
