/*
 * Maps colour keys and stock states to QColors. qvtColorFromKey trims and lower-cases the key and
 * strips a "-border" suffix and a var(--…) wrapper. It then tries, in order, the named table,
 * rgb()/rgba() text and six-digit hex, and falls back otherwise. Badge and stock backgrounds are
 * the foreground colour at opacity 0.1.
 */
#include "palette.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QString withoutBorderSuffix(const QString &key)
{
    static const QString suffix = QStringLiteral("-border");
    return key.endsWith(suffix) ? key.chopped(suffix.size()) : key;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// The table is built on the first call. French and English aliases map to the same palette
// colours.
const QHash<QString, QColor> &namedColors()
{
    using namespace QvtPalette;
    static const QHash<QString, QColor> colors{
        {QStringLiteral("success"), green},   {QStringLiteral("vert"), green},
        {QStringLiteral("warning"), amber},   {QStringLiteral("orange"), amber},
        {QStringLiteral("danger"), red},      {QStringLiteral("rouge"), red},
        {QStringLiteral("defaut"), navy},     {QStringLiteral("default"), navy},
        {QStringLiteral("dark"), navy},       {QStringLiteral("rose"), pink},
        {QStringLiteral("bleu"), blue},       {QStringLiteral("jaune"), yellow},
        {QStringLiteral("violet"), purple},   {QStringLiteral("second"), withOpacity(navy, 0.7)},
        {QStringLiteral("img-bg"), darkBackground},
        {QStringLiteral("white"), white},     {QStringLiteral("blanc"), white},
        {QStringLiteral("black"), black},     {QStringLiteral("noir"), black},
    };
    return colors;
}

// rgb(r, g, b) or rgba(r, g, b, a), blanks around every number.
std::optional<QColor> cssColor(const QString &text)
{
    // Each channel takes up to three digits and is clamped, so 300 gives 255. The alpha is clamped
    // to 0..1, so 1.5 gives 255. Because the "a" is optional, "rgb" with four numbers and "rgba"
    // with three are both accepted.
    static const QRegularExpression css(QStringLiteral(
        R"(^rgba?\(\s*([0-9]{1,3})\s*,\s*([0-9]{1,3})\s*,\s*([0-9]{1,3})\s*)"
        R"((?:,\s*([0-9]+\.?[0-9]*|\.[0-9]+)\s*)?\)$)"));
    const QRegularExpressionMatch m = css.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto channel = [&m](int n) { return std::clamp(m.captured(n).toInt(), 0, 255); };
    double opacity = 1;
    if (m.hasCaptured(4))
        opacity = std::clamp(m.captured(4).toDouble(), 0.0, 1.0);
    // std::lround rounds halves away from zero: 0.5 × 255 gives 128.
    return QColor(channel(1), channel(2), channel(3), int(std::lround(opacity * 255)));
}

// Exactly six hexadecimal digits once every "#" is removed (the key is
// lower-cased already).
std::optional<QColor> hexColor(QString text)
{
    // Every "#" is removed, wherever it stands, before the six digits are checked.
    text.remove(u'#');
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9a-f]{6}$"));
    if (!hexDigits.match(text).hasMatch())
        return std::nullopt;
    // QColor(QRgb) ignores the alpha bits, so a hex colour is always opaque.
    const uint rgb = text.toUInt(nullptr, 16);
    return QColor(QRgb(rgb));
}

} // namespace

// The suffix is stripped both before and after unwrapping, so "var(--danger)-border" and
// "var(--danger-border)" both reach "danger". Named keys are checked before CSS and hex forms.
QColor qvtColorFromKey(const QString &text, const QColor &fallback)
{
    QString key = text.trimmed().toLower();
    if (key.isEmpty())
        return fallback;
    key = withoutBorderSuffix(key);
    static const QString varOpen = QStringLiteral("var(--");
    if (key.startsWith(varOpen) && key.endsWith(u')'))
        key = withoutBorderSuffix(key.mid(varOpen.size(), key.size() - varOpen.size() - 1).trimmed());

    const auto &named = namedColors();
    if (const auto it = named.constFind(key); it != named.constEnd())
        return *it;
    if (const auto css = cssColor(key))
        return *css;
    if (const auto hex = hexColor(key))
        return *hex;
    return fallback;
}

// The alpha is replaced rather than multiplied, so any input opacity ends at 0.1.
QColor qvtBadgeBackground(const QColor &color)
{
    return withOpacity(color, 0.1);
}

// Any other state, the empty string included, shows green.
QColor qvtStockColor(const QString &state)
{
    const QString s = state.trimmed().toLower();
    if (s == u"danger")
        return QvtPalette::red;
    if (s == u"warning")
        return QvtPalette::amber;
    return QvtPalette::green;
}

QColor qvtStockBackground(const QString &state)
{
    return qvtBadgeBackground(qvtStockColor(state));
}
