#pragma once

// The program's two looks and the text scaling rule, in one place.
//
// Screens never write a hex colour, a font family or a pixel size of their
// own: they read the current ThemePalette (qvtTheme()), the kit's fixed
// dialog colours (KitColor), the metrics (ThemeMetrics) and build fonts with
// qvtFont()/qvtFontIn(), which apply the program's fixed 0.9 text scale and,
// inside a part marked with desktopTextReduction(), the desktop reduction.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QWidget>

class QLabel;

enum class ThemeMode { Light, Dark };

// Semantic colour roles of the current theme (settings pages, shell, cards).
struct ThemePalette {
    ThemeMode mode = ThemeMode::Dark;

    QColor background;     // page background (scaffold), fill of input fields
    QColor surface;        // cards, app bars, navigation bar
    QColor text;           // on-surface text; also the primary colour
    QColor primary;        // filled buttons, badge borders (same as text)
    QColor onPrimary;      // text on primary
    QColor textMuted;      // on-surface variant: text at 70 %
    QColor accent;         // green (secondary)
    QColor onAccent;       // text on the green
    QColor success;        // green
    QColor danger;         // red (error)
    QColor onDanger;       // text on red
    QColor border;         // outline and divider: text at 8 %
    QColor surfaceHighest; // indicator behind the selected navigation item: text at 10 %
    QColor hover;          // transparent: no hover highlight anywhere

    bool isDark() const { return mode == ThemeMode::Dark; }

    static ThemePalette light();
    static ThemePalette dark();
    static ThemePalette forMode(ThemeMode mode);
};

// The fixed colours of the dialog kit (dialogs, site buttons, white fields,
// pickers): the same in both themes.
namespace KitColor {
inline const QColor navy{0x1F, 0x30, 0x4F};     // texts of the white dialogs
inline const QColor ink{0x11, 0x19, 0x29};      // solid buttons, selected cards
inline const QColor onInk{0xF8, 0xFA, 0xFC};    // text on ink
inline const QColor paleFill{0xED, 0xF4, 0xFA}; // field fill, close button, rules
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor red{0xFF, 0x69, 0x61};
inline const QColor amber{0xFD, 0xA6, 0x28};
inline const QColor green{0x58, 0xD1, 0x41};
inline const QColor backdropTint{0x05, 0x0A, 0x14, 71}; // 0x050A14 at 28 %
} // namespace KitColor

// The colour at the given opacity (0..1), e.g. qvtAlpha(KitColor::navy, 0.7).
QColor qvtAlpha(const QColor &color, qreal opacity);

// The selection of the kit's light fields, the same in both themes (navy on
// navy at 20 %), as style sheet properties: "selection-color: …;
// selection-background-color: …;".
QString qvtKitSelectionCss();

// Sizes in logical pixels.
namespace ThemeMetrics {
inline constexpr int radius = 12;          // cards, theme input fields, filled buttons
inline constexpr int dialogRadius = 14;    // the white dialog frame
inline constexpr int buttonRadius = 9;     // site buttons
inline constexpr int fieldRadius = 6;      // white fields
inline constexpr int settingsRadius = 8;   // settings fields and selects
inline constexpr int spacing = 10;         // page padding, grid gaps
inline constexpr int controlHeight = 36;   // minimum field / select height
inline constexpr int buttonHeight = 40;    // site buttons
inline constexpr int compactBreakpoint = 600; // shortest window side of a phone layout
inline constexpr qreal textScale = 0.9;    // every text is drawn at 0.9 of its size
} // namespace ThemeMetrics

// Font roles: Outfit for all text, Manrope for a few statistic figures.
enum class FontRole { Text, Stat };
QString qvtFontFamily(FontRole role = FontRole::Text);

// ---- text scaling -------------------------------------------------------

// A text scaler: a linear base factor, optionally wrapped by a desktop
// reduction (points taken off every scaled size, never below 0).
class TextScaler
{
public:
    TextScaler() = default;
    static TextScaler linear(qreal factor) { TextScaler s; s.m_factor = factor; return s; }
    static TextScaler desktop(const TextScaler &base, qreal reduction);

    qreal scale(qreal fontSize) const;
    qreal textScaleFactor() const { return scale(14) / 14; }
    bool isDesktop() const { return m_desktop; }
    qreal reduction() const { return m_desktop ? m_reduction : 0; }
    // The wrapped scaler of a desktop scaler; itself otherwise.
    TextScaler base() const { return TextScaler::linear(m_factor); }

    bool operator==(const TextScaler &o) const
    {
        return m_factor == o.m_factor && m_desktop == o.m_desktop && (!m_desktop || m_reduction == o.m_reduction);
    }

private:
    qreal m_factor = 1.0;
    bool m_desktop = false;
    qreal m_reduction = 0;
};
size_t qHash(const TextScaler &scaler, size_t seed = 0);

// The platform the look targets. Linux counts as a desktop platform.
enum class TargetPlatform { Linux, MacOS, Windows, IOS, Android };
TargetPlatform qvtTargetPlatform();
void qvtSetTargetPlatform(TargetPlatform platform); // tests

// True with desktop controls (Linux, macOS, Windows).
bool qvtUsesDesktopControls();

// The scaler in force at a widget: the nearest ancestor's reduction mark over
// the program's fixed 0.9 scale.
TextScaler qvtAmbientTextScaler(const QWidget *context);
// The ambient scaler with a reduction instead of any reduction in force
// (reductions never stack; 0 removes it). Without desktop controls: ambient.
TextScaler desktopTextScaler(const QWidget *context, qreal reduction);
// Marks a part so that every kit text inside it uses desktopTextScaler(part,
// reduction). Without desktop controls the part is left unmarked. Returns it.
QWidget *desktopTextReduction(QWidget *part, qreal reduction);

// A font of nominal size px (logical pixels) and weight (100..900) drawn with
// the given scaler / the scaler in force at context / the root 0.9 scale.
QFont qvtFont(qreal nominalPx, int weight = 400, FontRole role = FontRole::Text);
QFont qvtFontScaled(const TextScaler &scaler, qreal nominalPx, int weight = 400, FontRole role = FontRole::Text);
QFont qvtFontIn(const QWidget *context, qreal nominalPx, int weight = 400, FontRole role = FontRole::Text);
// A label of plain text (never read as rich text) in the scaled font of
// parent's window class and the given colour.
QLabel *qvtPlainLabel(const QString &text, qreal nominalPx, int weight, const QColor &color, QWidget *parent);
// Sets the drawn size of a font in logical pixels, fractions kept.
void qvtSetFontPixels(QFont &font, qreal px);

// A text style as callers give it: nominal size, weight, colour, family and
// an optional line height (multiple of the size).
struct TextStyle {
    qreal size = 14;
    int weight = 400;
    QColor color;               // invalid: the widget's default
    FontRole role = FontRole::Text;
    qreal lineHeight = 0;       // 0: the font's own
};

// ---- current theme ------------------------------------------------------

// The palette in force; dark until a mode is applied.
const ThemePalette &qvtTheme();
ThemeMode qvtThemeMode();

// The application style sheet of a palette: base widgets, theme input fields,
// filled buttons, scroll bars, no tooltips.
QString qvtBuildStyleSheet(const ThemePalette &palette);

// A part of the screen under a local palette of its own (the zone checks of
// the article editor look the same in both themes).
class ThemeScope : public QWidget
{
    Q_OBJECT
public:
    explicit ThemeScope(const ThemePalette &palette, QWidget *parent = nullptr);
    const ThemePalette &palette() const { return m_palette; }

private:
    ThemePalette m_palette;
};

// The palette in force at a widget: the nearest ThemeScope's, else the theme's.
const ThemePalette &qvtThemeAt(const QWidget *context);

// Swaps the palette: sets the application's QPalette, font and style sheet
// and tells ThemeHub listeners. Safe to call without a QApplication (only
// the palette is swapped then).
void qvtApplyTheme(ThemeMode mode);

// Announces theme switches to the widgets that cache painted pieces.
class ThemeHub : public QObject
{
    Q_OBJECT
public:
    static ThemeHub *instance();
Q_SIGNALS:
    void themeChanged(ThemeMode mode);
};
