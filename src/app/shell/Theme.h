#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QQmlEngine>

// The look shared by every screen: whether the window is wide (the desktop layout) or narrow (the phone layout),
// the palette and the spacing steps. QML reads it as Theme.<name>; C++ that paints or colours an entry uses the
// static accessors, so a colour is written once.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    // Whether the window shows the dark Material theme; the root view keeps it, and the colours that are read on the
    // window's own background follow it.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor accent READ accent NOTIFY darkChanged)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY darkChanged)
    Q_PROPERTY(QColor success READ success NOTIFY darkChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY darkChanged)
    Q_PROPERTY(QColor alert READ alert CONSTANT)
    Q_PROPERTY(QColor favorite READ favorite NOTIFY darkChanged)
    Q_PROPERTY(QColor favoriteFill READ favoriteFill CONSTANT)
    Q_PROPERTY(QColor link READ link NOTIFY darkChanged)
    Q_PROPERTY(QColor muted READ muted NOTIFY darkChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY darkChanged)
    Q_PROPERTY(QColor placeholder READ placeholder NOTIFY darkChanged)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY darkChanged)
    Q_PROPERTY(QColor focusRingInner READ focusRingInner NOTIFY darkChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor onPrimaryHint READ onPrimaryHint CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    // How much larger than the screens' design sizes the desktop wants its text; every text size is its design size
    // times this.
    Q_PROPERTY(qreal fontScale READ fontScale NOTIFY fontScaleChanged)
    // The named text sizes, each a design size in pixels times fontScale (see the accessors).
    Q_PROPERTY(int textBadge READ textBadge NOTIFY fontScaleChanged)
    Q_PROPERTY(int textOverline READ textOverline NOTIFY fontScaleChanged)
    Q_PROPERTY(int textCaption READ textCaption NOTIFY fontScaleChanged)
    Q_PROPERTY(int textSecondary READ textSecondary NOTIFY fontScaleChanged)
    Q_PROPERTY(int textBody READ textBody NOTIFY fontScaleChanged)
    Q_PROPERTY(int textRowTitle READ textRowTitle NOTIFY fontScaleChanged)
    Q_PROPERTY(int textSubheading READ textSubheading NOTIFY fontScaleChanged)
    Q_PROPERTY(int textLead READ textLead NOTIFY fontScaleChanged)
    Q_PROPERTY(int textTitle READ textTitle NOTIFY fontScaleChanged)
    Q_PROPERTY(int textHeadline READ textHeadline NOTIFY fontScaleChanged)
    Q_PROPERTY(int textHeadlineLarge READ textHeadlineLarge NOTIFY fontScaleChanged)
    Q_PROPERTY(int textDisplay READ textDisplay NOTIFY fontScaleChanged)
    Q_PROPERTY(int textDisplayLarge READ textDisplayLarge NOTIFY fontScaleChanged)
    Q_PROPERTY(int menuWidth READ menuWidth NOTIFY fontScaleChanged)
    Q_PROPERTY(int spacingHair READ spacingHair CONSTANT)
    Q_PROPERTY(int spacingTiny READ spacingTiny CONSTANT)
    Q_PROPERTY(int spacingSmall READ spacingSmall CONSTANT)
    Q_PROPERTY(int spacing READ spacing CONSTANT)
    Q_PROPERTY(int spacingMedium READ spacingMedium CONSTANT)
    Q_PROPERTY(int spacingLarge READ spacingLarge CONSTANT)
    Q_PROPERTY(int menuIconGap READ menuIconGap CONSTANT)

public:
    static Theme& instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    // Follows Utils.windowWidth and its one breakpoint.
    bool wide() const;

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    // Every colour that text or a glyph is drawn in passes WCAG 2.1 AA against the backgrounds it is drawn on, in both
    // themes: 4.5:1 for text, 3:1 for glyphs (tests/app/shell/tst_theme_contrast checks the pairs). The colours that
    // sit on the window's background therefore come in a light and a dark version; the accessors without an argument
    // give the one of the theme shown.
    // The app bar, and the fill of highlighted buttons: white text on it reads in both themes.
    static QColor primary() { return QColor(0x2E, 0x7D, 0x32); }
    // Material's accent, the window's: the fill of checked boxes, the line under the focused field, the selection.
    // On the dark window the app bar's green lacks the 3:1 of a control's state (2.6:1), and no green gives both that
    // and 4.5:1 under white text, so the dark theme's is lighter and highlighted buttons keep the primary green.
    static QColor accent(bool dark) { return dark ? QColor(0x45, 0xA2, 0x49) : primary(); }
    static QColor accent() { return accent(instance().dark()); }
    // The green of text and glyphs on the window's background.
    static QColor accentText(bool dark) { return dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32); }
    static QColor accentText() { return accentText(instance().dark()); }
    static QColor success(bool dark) { return accentText(dark); }
    static QColor success() { return success(instance().dark()); }
    // Error text and the glyphs of destructive actions.
    static QColor danger(bool dark) { return dark ? QColor(0xEF, 0x9A, 0x9A) : QColor(0xC6, 0x28, 0x28); }
    static QColor danger() { return danger(instance().dark()); }
    // A red to fill with white text on it: the offline bar, badges, destructive swipe actions.
    static QColor alert() { return QColor(0xD3, 0x2F, 0x2F); }
    static QColor favorite(bool dark) { return dark ? QColor(0xF4, 0x8F, 0xB1) : QColor(0xE9, 0x1E, 0x63); }
    static QColor favorite() { return favorite(instance().dark()); }
    static QColor favoriteFill() { return QColor(0xC2, 0x18, 0x5B); }
    static QColor link(bool dark) { return dark ? QColor(0x90, 0xCA, 0xF9) : QColor(0x15, 0x65, 0xC0); }
    static QColor link() { return link(instance().dark()); }
    // The quiet grey of hints and ages.
    static QColor muted(bool dark) { return dark ? QColor(0xB0, 0xB0, 0xB0) : QColor(0x6E, 0x6E, 0x6E); }
    static QColor muted() { return muted(instance().dark()); }
    static QColor secondary() { return secondaryText(instance().dark()); }
    // A field's placeholder, often its only caption: Material's hint grey reads at about 2.5:1.
    static QColor placeholder(bool dark) { return muted(dark); }
    static QColor placeholder() { return placeholder(instance().dark()); }
    // The keyboard focus ring: two rings, so one of them stands out on the window's background and on the app bar.
    static QColor focusRing(bool dark) { return dark ? QColor(0x90, 0xCA, 0xF9) : QColor(0x0D, 0x47, 0xA1); }
    static QColor focusRing() { return focusRing(instance().dark()); }
    static QColor focusRingInner(bool dark) { return dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white); }
    static QColor focusRingInner() { return focusRingInner(instance().dark()); }
    static QColor onPrimary() { return QColor(Qt::white); }
    static QColor onPrimaryHint() { return QColor(0xE8, 0xF5, 0xE9); }
    // Laid over a blurred secret.
    static QColor scrim() { return QColor(0x42, 0x42, 0x42); }

    // The desktop's text size reaches the application as its font (the platform theme sets it from GNOME's, KDE's or
    // qt6ct's setting), while the screens and Material's controls give their texts fixed pixel sizes, drawn around a
    // body text of kDesignBodyPx. A desktop font larger than that body text scales every text by the ratio; a smaller
    // one leaves the design as it is (the generic X desktop's 9 pt default would otherwise shrink it). A scale of the
    // whole screen (Xft.dpi, QT_FONT_DPI) needs nothing of this: Qt scales the logical pixels themselves.
    static constexpr qreal kDesignBodyPx = 14;
    static constexpr qreal kMaxFontScale = 2;
    static qreal fontScaleFor(const QFont& font, qreal logicalDpi);
    qreal fontScale() const { return m_fontScale; }

    // Text sizes by role, in logical pixels: the design size times fontScale, rounded as the screens always were.
    // A count or a tag on a badge.
    int textBadge() const { return scaled(10); }
    // Section headings in capitals, swipe actions' words, marks over a preview.
    int textOverline() const { return scaled(11); }
    // Captions, field labels, hints and errors.
    int textCaption() const { return scaled(12); }
    // The second line of a row.
    int textSecondary() const { return scaled(13); }
    // Body text, the size the screens are drawn around.
    int textBody() const { return scaled(14); }
    // The title of a list row.
    int textRowTitle() const { return scaled(15); }
    // A settings row's title, a snack bar's title, a field's value.
    int textSubheading() const { return scaled(16); }
    // The search field and an empty list's message.
    int textLead() const { return scaled(18); }
    // The title in a screen's app bar.
    int textTitle() const { return scaled(20); }
    // The heading of an onboarding or vault screen.
    int textHeadline() const { return scaled(24); }
    // The unlock and about screens' headings.
    int textHeadlineLarge() const { return scaled(28); }
    // The welcome screen's name.
    int textDisplay() const { return scaled(32); }
    // The wallet's balance.
    int textDisplayLarge() const { return scaled(36); }
    // A popup menu's width grows with its text.
    int menuWidth() const { return scaled(240); }

    // The spacing scale, for margins, paddings and the gaps of rows and columns. Values off the scale stay where a
    // component is tuned to its own (a snack bar's 14, a settings row's 10).
    static int spacingHair() { return 2; }
    static int spacingTiny() { return 4; }
    static int spacingSmall() { return 8; }
    static int spacing() { return 12; }
    static int spacingMedium() { return 16; }
    static int spacingLarge() { return 24; }
    // Between a menu entry's glyph and its title.
    static int menuIconGap() { return 15; }

    // Colours that differ between the dark and the light Material theme.
    Q_INVOKABLE static QColor divider(bool dark);
    Q_INVOKABLE static QColor chip(bool dark);
    Q_INVOKABLE static QColor secondaryText(bool dark);
    Q_INVOKABLE static QColor track(bool dark);
    Q_INVOKABLE static QColor wordChip(bool dark);
    // Over the window behind a modal dialog or a drawer.
    Q_INVOKABLE static QColor dim(bool dark);

signals:
    void wideChanged();
    void darkChanged();
    void fontScaleChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Theme();
    void updateFontScale();
    // Math.round of QML and qRound agree for the positive sizes here, so a screen that still scales by hand matches.
    int scaled(int designPx) const { return qRound(designPx * m_fontScale); }
    bool m_dark = false;
    qreal m_fontScale = 1;
};
