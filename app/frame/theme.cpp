/*
 * Holds the app's single current palette and target platform as file-level state, and builds
 * fonts, text scalers and the application style sheet from them. qvtApplyTheme first tells
 * registered watchers, then swaps the palette, and with a QApplication pushes the QPalette,
 * default font and style sheet. It then emits ThemeHub's themeChanged. Text size comes from a
 * TextScaler: a linear factor, or on desktop targets that factor followed by a subtracted
 * reduction. The reduction is found by walking up the widget parents for a dynamic property mark
 * that desktopTextReduction sets. ThemeScope lets a subtree carry its own palette, which
 * qvtThemeAt finds by the same upward walk.
 */
#include "frame/theme.h"
#include "frame/theme_changing.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

// The one property name both written by desktopTextReduction and read by qvtAmbientTextScaler.
const char *const kReductionProperty = "qvtTextReduction";

// Chosen at compile time from the host system; qvtSetTargetPlatform can replace it, for example
// with a mobile target.
TargetPlatform g_platform =
#if defined(Q_OS_MACOS)
    TargetPlatform::MacOS;
#elif defined(Q_OS_WIN)
    TargetPlatform::Windows;
#else
    TargetPlatform::Linux;
#endif

ThemePalette &currentPalette()
{
    // Dark until the first qvtApplyTheme.
    static ThemePalette palette = ThemePalette::dark();
    return palette;
}

QString css(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    // A translucent colour becomes rgba(), with alpha as the 0 to 255 integer QColor gives.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

qreal logicalDpi()
{
    if (QGuiApplication::instance()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const qreal dpi = screen->logicalDotsPerInchY();
            if (dpi > 0)
                return dpi;
        }
    }
    // Falls back to 96 without a GUI application or primary screen, or when the screen reports no
    // positive DPI.
    return 96.0;
}

QFont::Weight toWeight(int weight)
{
    // QFont::Weight values are the CSS numbers 100 to 900, so a clamped weight casts directly; for
    // example 1000 becomes 900.
    return static_cast<QFont::Weight>(qBound(100, weight, 900));
}

struct ThemeChangingWatch
{
    QPointer<QObject> context;
    std::function<void()> callback;
};

QList<ThemeChangingWatch> &themeChangingWatches()
{
    static QList<ThemeChangingWatch> watches;
    return watches;
}

void qvtTellThemeChanging()
{
    QList<ThemeChangingWatch> &watches = themeChangingWatches();
    // Watches whose context object has been destroyed are dropped before any callback runs.
    watches.removeIf([](const ThemeChangingWatch &w) { return !w.context; });
    const QList<ThemeChangingWatch> now = watches; // a callback may add one
    for (const ThemeChangingWatch &w : now) {
        // An earlier callback may have destroyed a later watch's context, so each one is checked
        // again.
        if (w.context)
            w.callback();
    }
}

} // namespace

void qvtWhenThemeChanging(QObject *context, std::function<void()> callback)
{
    // A null context or an empty callback is ignored rather than stored.
    if (context && callback)
        themeChangingWatches().append({context, std::move(callback)});
}

QColor qvtAlpha(const QColor &color, qreal opacity)
{
    QColor c = color;
    // Opacity is clamped to 0..1, so for example 1.5 gives a fully opaque colour.
    c.setAlphaF(static_cast<float>(qBound<qreal>(0, opacity, 1)));
    return c;
}

QString qvtKitSelectionCss()
{
    return QStringLiteral("selection-color: %1; selection-background-color: %2;")
        .arg(KitColor::navy.name(QColor::HexArgb), qvtAlpha(KitColor::navy, 0.2).name(QColor::HexArgb));
}

ThemePalette ThemePalette::light()
{
    const QColor navy = KitColor::navy;
    ThemePalette p;
    p.mode = ThemeMode::Light;
    p.background = QColor(0xF2, 0xF9, 0xFF);
    p.surface = KitColor::white;
    p.text = navy;
    p.primary = navy;
    p.onPrimary = KitColor::onInk;
    p.textMuted = qvtAlpha(navy, 0.70);
    p.accent = KitColor::green;
    p.onAccent = QColor(0x0A, 0x0E, 0x14);
    p.success = KitColor::green;
    p.danger = KitColor::red;
    p.onDanger = KitColor::onInk;
    p.border = qvtAlpha(navy, 0.08);
    p.surfaceHighest = qvtAlpha(navy, 0.10);
    p.hover = Qt::transparent;
    return p;
}

ThemePalette ThemePalette::dark()
{
    const QColor white = KitColor::white;
    ThemePalette p;
    p.mode = ThemeMode::Dark;
    p.background = QColor(0x0A, 0x11, 0x1E);
    p.surface = KitColor::ink;
    p.text = white;
    p.primary = white;
    p.onPrimary = KitColor::navy;
    p.textMuted = qvtAlpha(white, 0.70);
    p.accent = KitColor::green;
    p.onAccent = QColor(0x0A, 0x0E, 0x14);
    p.success = KitColor::green;
    p.danger = KitColor::red;
    p.onDanger = KitColor::onInk;
    p.border = qvtAlpha(white, 0.08);
    p.surfaceHighest = qvtAlpha(white, 0.10);
    p.hover = Qt::transparent;
    return p;
}

ThemePalette ThemePalette::forMode(ThemeMode mode)
{
    // Any mode other than Light gives the dark palette.
    return mode == ThemeMode::Light ? light() : dark();
}

QString qvtFontFamily(FontRole role)
{
    // Only the Stat role uses Manrope; every other role uses Outfit.
    return role == FontRole::Stat ? QStringLiteral("Manrope") : QStringLiteral("Outfit");
}

// ---- text scaling -------------------------------------------------------

TextScaler TextScaler::desktop(const TextScaler &base, qreal reduction)
{
    TextScaler s;
    // Keeps only the base factor, so a base that already has a reduction does not pass that
    // reduction on.
    s.m_factor = base.m_factor;
    s.m_desktop = true;
    s.m_reduction = reduction;
    return s;
}

qreal TextScaler::scale(qreal fontSize) const
{
    const qreal scaled = m_factor * fontSize;
    if (!m_desktop)
        return scaled;
    // The desktop reduction is subtracted after scaling and floored at 0. For example, factor 1,
    // size 16 and reduction 1 give 15, while size 0.5 gives 0. A NaN result is returned as it is.
    const qreal reduced = scaled - m_reduction;
    if (std::isnan(reduced))
        return reduced;
    return reduced < 0 ? 0 : reduced;
}

size_t qHash(const TextScaler &scaler, size_t seed)
{
    // Hashes the base factor (as scale of 1), the reduction and the desktop flag, the same data
    // that decides scale().
    return qHashMulti(seed, scaler.base().scale(1), scaler.reduction(), scaler.isDesktop());
}

TargetPlatform qvtTargetPlatform() { return g_platform; }
void qvtSetTargetPlatform(TargetPlatform platform) { g_platform = platform; }

bool qvtUsesDesktopControls()
{
    // Only the two mobile targets return false.
    switch (g_platform) {
    case TargetPlatform::Linux:
    case TargetPlatform::MacOS:
    case TargetPlatform::Windows:
        return true;
    case TargetPlatform::IOS:
    case TargetPlatform::Android:
        return false;
    }
    return false;
}

TextScaler qvtAmbientTextScaler(const QWidget *context)
{
    const TextScaler root = TextScaler::linear(ThemeMetrics::textScale);
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        // The mark is a dynamic property: its list is far quicker to look
        // through than every declared property of a widget class.
        const QList<QByteArray> marks = w->dynamicPropertyNames();
        // Skips widgets without the mark. The nearest marked widget wins, and its mark ends the
        // walk.
        if (marks.isEmpty() || !marks.contains(kReductionProperty))
            continue;
        const QVariant mark = w->property(kReductionProperty);
        if (mark.isValid()) {
            const qreal reduction = mark.toReal();
            // A mark of 0 restores the base scale here, so no outer reduction applies.
            return reduction == 0 ? root : TextScaler::desktop(root, reduction);
        }
    }
    return root;
}

TextScaler desktopTextScaler(const QWidget *context, qreal reduction)
{
    const TextScaler ambient = qvtAmbientTextScaler(context);
    // On mobile targets, the requested reduction is ignored.
    if (!qvtUsesDesktopControls())
        return ambient;
    // Any ambient reduction is stripped first, so reductions replace each other rather than add
    // up. For example, an ambient 2 with a requested 1 gives 1.
    const TextScaler base = ambient.isDesktop() ? ambient.base() : ambient;
    if (reduction == 0)
        return base;
    return TextScaler::desktop(base, reduction);
}

QWidget *desktopTextReduction(QWidget *part, qreal reduction)
{
    // Only desktop targets get the mark, so text on mobile keeps the ambient scale.
    if (part && qvtUsesDesktopControls())
        part->setProperty(kReductionProperty, reduction);
    return part;
}

void qvtSetFontPixels(QFont &font, qreal px)
{
    // Point sizes keep fractions where pixel sizes do not.
    if (px <= 0) {
        font.setPointSizeF(0.01); // Qt refuses 0; this draws nothing visible
        return;
    }
    // Converts pixels to points at the logical DPI; for example, 16 px at 96 dpi is 12 pt.
    font.setPointSizeF(px * 72.0 / logicalDpi());
}

QFont qvtFontScaled(const TextScaler &scaler, qreal nominalPx, int weight, FontRole role)
{
    QFont font(qvtFontFamily(role));
    font.setWeight(toWeight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    qvtSetFontPixels(font, scaler.scale(nominalPx));
    return font;
}

QFont qvtFont(qreal nominalPx, int weight, FontRole role)
{
    // Uses only the global linear scale and ignores any widget's reduction mark.
    return qvtFontScaled(TextScaler::linear(ThemeMetrics::textScale), nominalPx, weight, role);
}

QFont qvtFontIn(const QWidget *context, qreal nominalPx, int weight, FontRole role)
{
    return qvtFontScaled(qvtAmbientTextScaler(context), nominalPx, weight, role);
}

QLabel *qvtPlainLabel(const QString &text, qreal nominalPx, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so markup-like characters in the text are shown as typed.
    label->setTextFormat(Qt::PlainText);
    // The font is sized from the parent's ambient scaler at creation; a label with no parent gets
    // the root scale.
    label->setFont(qvtFontIn(parent, nominalPx, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// ---- current theme ------------------------------------------------------

const ThemePalette &qvtTheme() { return currentPalette(); }
ThemeMode qvtThemeMode() { return currentPalette().mode; }

QString qvtBuildStyleSheet(const ThemePalette &p)
{
    // Each colour is converted once and reused across the rules below.
    const QString bg = css(p.background), surface = css(p.surface), text = css(p.text);
    const QString muted = css(p.textMuted), border = css(p.border), primary = css(p.primary);
    const QString onPrimary = css(p.onPrimary), highest = css(p.surfaceHighest);
    const int r = ThemeMetrics::radius;
    QString s;
    s += QStringLiteral("QWidget { color: %1; }\n").arg(text);
    s += QStringLiteral("QMainWindow, QDialog, QWidget#qvtPage { background: %1; }\n").arg(bg);
    s += QStringLiteral("QFrame#qvtCard { background: %1; border: none; border-radius: %2px; }\n").arg(surface).arg(r);
    // Theme input fields: a plain filled rounded box, no line in any state.
    s += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox {"
                        " background: %1; color: %2; border: none; border-radius: %3px;"
                        " padding: 10px 12px; min-height: 16px; selection-background-color: %4;"
                        " selection-color: %2; }\n")
             .arg(bg, text).arg(r).arg(highest);
    s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: none; }\n");
    s += QStringLiteral("QLabel[qvtRole=\"label\"] { color: %1; font-weight: 500; }\n").arg(muted);
    // Filled buttons, no hover highlight; pressed keeps a highlight.
    s += QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                        " padding: 8px 16px; min-height: 20px; }\n")
             .arg(primary, onPrimary).arg(r);
    // Hover repeats the base background, so hovering shows no highlight.
    s += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(primary);
    // darker(125) divides the brightness by 1.25 for the pressed state.
    s += QStringLiteral("QPushButton:pressed { background: %1; }\n").arg(css(p.primary.darker(125)));
    s += QStringLiteral("QPushButton:disabled { background: %1; color: %2; }\n").arg(highest, muted);
    s += QStringLiteral("QScrollArea { background: transparent; border: none; }\n");
    s += QStringLiteral("QScrollArea > QWidget > QWidget { background: transparent; }\n");
    s += QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }\n"
                        "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }\n"
                        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }\n"
                        "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 24px; }\n"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(highest);
    s += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; }\n")
             .arg(surface, text, border);
    // The toolkit's file chooser (a photo, a picture to upload): its column
    // headers, folder and type lists, views and tool buttons on the theme's
    // surfaces, never on the filled buttons' colour.
    s += QStringLiteral("QFileDialog QHeaderView { background: %1; border: none; }\n"
                        "QFileDialog QHeaderView::section { background: %1; color: %2; border: none;"
                        " border-bottom: 1px solid %3; padding: 4px 8px; }\n")
             .arg(surface, text, border);
    s += QStringLiteral("QFileDialog QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                        " selection-background-color: %4; selection-color: %2; }\n")
             .arg(surface, text, border, highest);
    s += QStringLiteral("QFileDialog QComboBox { background: %1; color: %2; border: 1px solid %3;"
                        " border-radius: 6px; padding: 4px 8px; min-height: 20px; }\n"
                        "QFileDialog QComboBox QAbstractItemView { background: %4; color: %2; border: 1px solid %3;"
                        " selection-background-color: %5; selection-color: %2; }\n")
             .arg(bg, text, border, surface, highest);
    s += QStringLiteral("QFileDialog QToolButton { background: transparent; color: %1; border: none;"
                        " border-radius: 6px; padding: 4px; }\n"
                        "QFileDialog QToolButton:checked, QFileDialog QToolButton:pressed { background: %2; }\n")
             .arg(text, highest);
    // Kit fields paint their own box: their inner editor stays bare.
    s += QStringLiteral("KitLineEdit { background: transparent; border: none; padding: 0; margin: 0;"
                        " min-height: 0; border-radius: 0; }\n");
    return s;
}

void qvtApplyTheme(ThemeMode mode)
{
    // Watchers run while qvtTheme() still returns the outgoing palette.
    qvtTellThemeChanging();
    currentPalette() = ThemePalette::forMode(mode);
    const ThemePalette &p = currentPalette();
    // Palette, default font and style sheet are pushed only when a widget application exists; the
    // signal below is emitted either way.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QPalette pal;
        pal.setColor(QPalette::Window, p.background);
        pal.setColor(QPalette::WindowText, p.text);
        pal.setColor(QPalette::Base, p.background);
        pal.setColor(QPalette::AlternateBase, p.surface);
        pal.setColor(QPalette::Text, p.text);
        pal.setColor(QPalette::PlaceholderText, p.textMuted);
        pal.setColor(QPalette::Button, p.primary);
        pal.setColor(QPalette::ButtonText, p.onPrimary);
        pal.setColor(QPalette::Highlight, p.surfaceHighest);
        pal.setColor(QPalette::HighlightedText, p.text);
        pal.setColor(QPalette::ToolTipBase, p.surface);
        pal.setColor(QPalette::ToolTipText, p.text);
        QApplication::setPalette(pal);
        // The application's default font is nominal 14 at the linear scale.
        QApplication::setFont(qvtFont(14));
        app->setStyleSheet(qvtBuildStyleSheet(p));
    }
    Q_EMIT ThemeHub::instance()->themeChanged(mode);
}

ThemeHub *ThemeHub::instance()
{
    // Created on first use and kept for the life of the program.
    static ThemeHub *hub = new ThemeHub;
    return hub;
}

ThemeScope::ThemeScope(const ThemePalette &palette, QWidget *parent) : QWidget(parent), m_palette(palette) {}

const ThemePalette &qvtThemeAt(const QWidget *context)
{
    // The nearest ThemeScope ancestor, or the widget itself, wins; with none, the global palette
    // applies.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<const ThemeScope *>(w))
            return scope->palette();
    }
    return qvtTheme();
}
