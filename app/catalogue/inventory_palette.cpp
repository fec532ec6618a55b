/*
 * Maps the rayons' colour classes and border colour names to colours, and builds the catalogue's
 * four page tones from one primary tone per theme. It also draws the small widgets the rayon
 * screens share: a nine-swatch colour picker, the "Rayon parent" field, a spinner and the controls
 * laid over card photos. The picker's painting, hit testing and markedIndex all index the same
 * paletteClasses list, so swatch i is always class i. The picker and the parent field report a
 * choice only through their callback and show it only after their owner calls setCurrent or
 * setProps. The rules every rayon screen applies to the hierarchy close the file: the name is
 * required, a drag stays within one parent, and the ids a reorder saves.
 */
#include "inventory_palette.h"

#include "frame/icons.h"
#include "frame/paint_cache.h"
#include "frame/modal_select.h"
#include "platform/task_launch.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Navy is the light theme's primary tone and, at low alpha, the fallback border tone; ink draws
// the swatch rings; the default grey colours any unlisted class.
const QColor paletteNavy{0x1F, 0x30, 0x4F};
const QColor paletteInk{0x11, 0x19, 0x29};
const QColor paletteDefault{0x9C, 0xA3, 0xAF};

// One picker entry: the class as stored on the rayon, the label the Rayons table shows, and an
// opaque ARGB colour.
struct PaletteClass {
    const char *cls;
    const char *label;
    QRgb colour;
};

// The colour classes, in the picker's order ("" first).
const PaletteClass paletteClasses[] = {
    {"", "Défaut", 0xFF9CA3AF},        {"vert-bg", "Vert", 0xFF58D141},
    {"orange-bg", "Orange", 0xFFFDA628}, {"rouge-bg", "Rouge", 0xFFFF6961},
    {"rose-bg", "Rose", 0xFFE8548A},     {"bleu-bg", "Bleu", 0xFF3B82F6},
    {"jaune-bg", "Jaune", 0xFFFACC15},   {"violet-bg", "Violet", 0xFF8B5CF6},
    {"dark-bg", "Dark", 0xFF111929},
};

// Alpha is on the 0–255 scale, so 20 is about 8 % and 179 about 70 %.
QColor paletteAlpha(const QColor &c, int alpha)
{
    QColor out = c;
    out.setAlpha(alpha);
    return out;
}

// Lower-cases and trims, then strips every "-border", so " Vert-Border" gives "vert". "-bg" is
// kept, so "vert-bg" matches no border name.
QString paletteBorderName(const QString &name)
{
    QString n = name.trimmed().toLower();
    n.remove("-border"_L1);
    return n;
}

} // namespace

QColor inventoryColorFromCss(const QString &colourClass)
{
    // Classes are compared after trimming and lower-casing, so "Vert-BG " matches "vert-bg". A
    // blank class skips the loop and returns the default grey, which is also the colour of the ""
    // entry.
    const QString c = colourClass.trimmed().toLower();
    if (!c.isEmpty()) {
        for (const PaletteClass &p : paletteClasses) {
            if (c == QLatin1String(p.cls))
                return QColor::fromRgb(p.colour);
        }
    }
    return paletteDefault;
}

QColor inventoryVarFallbackColor()
{
    return paletteAlpha(paletteNavy, 20);
}

QColor inventoryVarColor(const QString &name)
{
    const QString n = paletteBorderName(name);
    // "defaut" here is opaque navy. inventoryVarColorForUi intercepts it before this lookup so
    // that it follows the theme instead.
    static const QHash<QString, QRgb> named{
        {u"vert"_s, 0xFF58D141}, {u"orange"_s, 0xFFFDA628}, {u"rouge"_s, 0xFFFF6961},
        {u"rose"_s, 0xFFE8548A}, {u"bleu"_s, 0xFF3B82F6},   {u"jaune"_s, 0xFFFACC15},
        {u"violet"_s, 0xFF8B5CF6}, {u"dark"_s, 0xFF111929}, {u"defaut"_s, 0xFF1F304F},
    };
    // "second" is navy at about 70 % and is checked before the table. Any other unlisted name,
    // including a "-bg" class, gets the fallback.
    if (n == u"second")
        return paletteAlpha(paletteNavy, 179);
    const auto it = named.constFind(n);
    if (it != named.constEnd())
        return QColor::fromRgba(*it);
    return inventoryVarFallbackColor();
}

QColor inventoryTextPrimary(bool dark)
{
    return dark ? QColor(Qt::white) : paletteNavy;
}

QColor inventoryTextMuted(bool dark)
{
    // Muted text is the primary tone at 179/255: white in the dark theme, navy in the light one.
    return paletteAlpha(inventoryTextPrimary(dark), 179);
}

QColor inventoryCardBorder(bool dark)
{
    // The card border is the primary tone at 20/255, so it goes light on dark and dark on light.
    return paletteAlpha(inventoryTextPrimary(dark), 20);
}

QColor inventoryCardBg(bool dark)
{
    return dark ? QColor(0x0A, 0x11, 0x1E) : QColor(0xF2, 0xF9, 0xFF);
}

bool inventoryDarkAt(const QWidget *context)
{
    return qvtThemeAt(context).isDark();
}

QColor inventoryVarColorForUi(const QString &name, bool dark)
{
    const QString n = paletteBorderName(name);
    // "defaut" and "second" resolve to theme tones before the fixed lookup, which would otherwise
    // give light-theme navy on a dark page.
    if (n == u"defaut")
        return inventoryTextPrimary(dark);
    if (n == u"second")
        return inventoryTextMuted(dark);
    const QColor c = inventoryVarColor(n);
    // Only the fallback returns navy at alpha 20, so an rgba match means the name was unknown; it
    // then takes the theme's border tone.
    if (c.rgba() == inventoryVarFallbackColor().rgba())
        return inventoryCardBorder(dark);
    return c;
}

QString rayonColorLabel(const QString &colourClass)
{
    const QString c = colourClass.trimmed().toLower();
    // Unlike inventoryColorFromCss, a blank class is not skipped: it matches the "" entry and
    // gives "Défaut". An unlisted class gets the same label.
    for (const PaletteClass &p : paletteClasses) {
        if (c == QLatin1String(p.cls))
            return QString::fromUtf8(p.label);
    }
    return u"Défaut"_s;
}

QStringList inventoryPickerColourClasses()
{
    // One string per entry, nine in all, with "" first.
    QStringList out;
    for (const PaletteClass &p : paletteClasses)
        out << QString::fromLatin1(p.cls);
    return out;
}

// ---- colour picker ----------------------------------------------------------

InventoryColorPicker::InventoryColorPicker(std::function<void(const QString &)> onSelect, const QString &current,
                                           QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_current(current)
{
    setObjectName(u"inventory-color-picker"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

int InventoryColorPicker::heightForWidth(int width) const
{
    // Eight 8 px gaps between nine square swatches: a width of 334 gives (334 − 64) / 9 = 30,
    // which matches sizeHint. The result never drops below 1.
    return qMax(1, int((width - 8 * 8) / 9.0));
}

QList<QRectF> InventoryColorPicker::swatchRects() const
{
    // The swatches are laid left to right at i × (side + 8) and centred vertically, so extra
    // height is left empty above and below.
    const qreal side = qMax<qreal>(1, (width() - 8 * 8) / 9.0);
    QList<QRectF> out;
    for (int i = 0; i < 9; ++i)
        out << QRectF(i * (side + 8), (height() - side) / 2, side, side);
    return out;
}

int InventoryColorPicker::markedIndex() const
{
    const QStringList classes = inventoryPickerColourClasses();
    // The match is exact and case-sensitive, unlike inventoryColorFromCss: "Vert-bg" yields -1 and
    // no swatch gets the 2 px ring.
    return int(classes.indexOf(m_current));
}

void InventoryColorPicker::setCurrent(const QString &current)
{
    m_current = current;
    update();
}

void InventoryColorPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QStringList classes = inventoryPickerColourClasses();
    const QList<QRectF> rects = swatchRects();
    const int marked = markedIndex();
    for (int i = 0; i < rects.size(); ++i) {
        // Insetting each box by half the pen width keeps the stroke inside its rect, so a 2 px
        // ring does not spill into the gap.
        const qreal ring = i == marked ? 2 : 1;
        const QRectF box = rects[i].adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
        // The "" swatch is drawn white rather than in the default grey.
        p.setBrush(classes[i].isEmpty() ? QColor(Qt::white) : inventoryColorFromCss(classes[i]));
        p.setPen(QPen(i == marked ? paletteInk : paletteAlpha(paletteInk, 56), ring));
        p.drawEllipse(box);
    }
}

void InventoryColorPicker::mouseReleaseEvent(QMouseEvent *event)
{
    const QStringList classes = inventoryPickerColourClasses();
    const QList<QRectF> rects = swatchRects();
    for (int i = 0; i < rects.size(); ++i) {
        // A release in a gap between swatches selects nothing. m_current is left unchanged; the
        // owner decides whether to call setCurrent.
        if (rects[i].contains(event->position())) {
            if (m_onSelect)
                m_onSelect(classes[i]);
            return;
        }
    }
}

QWidget *buildInventoryColorPicker(std::function<void(const QString &)> onSelect, const QString &current,
                                   QWidget *parent)
{
    return new InventoryColorPicker(std::move(onSelect), current, parent);
}

// ---- parent field -------------------------------------------------------------

QList<QPair<qint64, QString>> inventoryRayonParentChoices(qint64 rayonId, bool hasChildren, qint64 parentId,
                                                          const QList<InventoryRayon> &rayons)
{
    // "Rayon principal" (id 0) is always the first choice. The has() check keeps an id from being
    // listed twice.
    QList<QPair<qint64, QString>> out{{0, u"Rayon principal"_s}};
    auto has = [&out](qint64 id) {
        for (const auto &c : out) {
            if (c.first == id)
                return true;
        }
        return false;
    };
    // A rayon with children is offered only 0 and its current parent. Otherwise every top-level
    // rayon with an id of 1 or more other than itself is offered, in list order.
    if (!hasChildren) {
        for (const InventoryRayon &r : rayons) {
            if (r.id >= 1 && r.id != rayonId && r.parent_id == 0 && !has(r.id))
                out.append({r.id, r.nom});
        }
    }
    // A parent missing from the list is still shown, under its fallback name. For example, rayon 7
    // with parent 12 and 12 not in rayons gives {0, "Rayon principal"}, {12, "Rayon #12"}.
    if (parentId > 0 && !has(parentId))
        out.append({parentId, inventoryRayonFallbackName(parentId)});
    return out;
}

InventoryRayonParentField::InventoryRayonParentField(Props props, QWidget *parent)
    : TapWidget(parent)
{
    setObjectName(u"inventory-rayon-parent-field"_s);
    setRippleRadius(props.radius);
    setProps(std::move(props));
}

void InventoryRayonParentField::setProps(Props props)
{
    m_props = std::move(props);
    // With one choice only there is nothing to pick, so the tap does nothing. The action holds a
    // QPointer, so a tap that reaches a deleted field launches nothing.
    if (showsChevron()) {
        QPointer self(this);
        setTapAction([self] {
            if (self)
                qvtLaunch(self->openPicker(), "rayon parent picker");
        });
    } else {
        setTapAction({});
    }
    setAccessibleName(shownLabel());
    update();
}

QList<QPair<qint64, QString>> InventoryRayonParentField::choices() const
{
    return inventoryRayonParentChoices(m_props.rayonId, m_props.hasChildren, m_props.parentId, m_props.rayons);
}

QString InventoryRayonParentField::shownLabel() const
{
    const auto list = choices();
    for (const auto &c : list) {
        if (c.first == m_props.parentId)
            return c.second;
    }
    // The list is never empty, so this falls back to "Rayon principal" when parentId matches no
    // choice, for example a negative id.
    return list.first().second;
}

QCoro::Task<> InventoryRayonParentField::openPicker()
{
    QPointer self(this);
    QList<QVTModalSelectItem> items;
    for (const auto &c : choices())
        items.append({QVariant(c.first), c.second, QString()});
    // The current parent is passed as the selected value, so the picker opens on it.
    auto pending = qvtOpenModalSelectPicker(this, QVariant(m_props.parentId), items);
    const std::optional<QVariant> picked = co_await std::move(pending);
    // The field may be destroyed while the modal is open, and a cancel leaves picked empty. Either
    // way nothing is reported.
    if (!self || !picked)
        co_return;
    // The field does not update itself; the owner must feed the new parentId back through
    // setProps.
    if (self->m_props.onChanged)
        self->m_props.onChanged(picked->toLongLong());
}

void InventoryRayonParentField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the antialiased edge on pixel centres.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(m_props.fill);
    p.drawRoundedRect(box, m_props.radius, m_props.radius);
    QRectF text = box.adjusted(12, 0, -12, 0);
    if (showsChevron()) {
        qvtPaintIcon(p, QRectF(text.right() - 16, box.center().y() - 8, 16, 16), u"chevron-down"_s,
                     m_props.textStyle.color);
        // 12 px padding on each side; the 16 px chevron plus a 6 px gap take 22 px from the text,
        // which is elided to what remains.
        text.setRight(text.right() - 22);
    }
    p.setFont(qvtFontIn(this, m_props.textStyle.size, m_props.textStyle.weight));
    p.setPen(m_props.textStyle.color);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(shownLabel(), Qt::ElideRight, text.width()));
    paintRipple(p, box);
}

QWidget *inventoryRayonParentField(InventoryRayonParentField::Props props, QWidget *parent)
{
    return new InventoryRayonParentField(std::move(props), parent);
}

// ---- rayon rules ---------------------------------------------------------------

QString inventoryRayonNameError(const QString &name)
{
    return name.trimmed().isEmpty() ? u"Le nom du rayon est obligatoire."_s : QString();
}

QString inventoryRayonFallbackName(qint64 id)
{
    return u"Rayon #"_s + QString::number(id);
}

bool inventoryRayonsMayReorder(const InventoryRayon &dragged, const InventoryRayon &target)
{
    // Ids 3 and 5 both under parent 0 may swap; 3 under 2 and 5 at top level may not. Nothing
    // crosses a level.
    return dragged.id > 0 && target.id > 0 && dragged.id != target.id && dragged.parent_id == target.parent_id;
}

QList<qint64> inventoryRayonOrderIds(const QList<InventoryRayon> &rows)
{
    QList<qint64> ids;
    for (const InventoryRayon &r : rows) {
        if (r.id > 0 && !r.is_virtual)
            ids << r.id;
    }
    // Rows [virtual, 4, 9] give [4, 9], while [virtual, 4] gives [] because a single id has
    // nothing to reorder.
    if (ids.size() < 2)
        ids.clear();
    return ids;
}

bool inventoryRayonDeletable(const InventoryRayon &rayon)
{
    return rayon.id > 0 && !rayon.is_virtual;
}

InventorySpinner::InventorySpinner(const QString &objectName, qreal top, QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_top(top)
{
    setObjectName(objectName);
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 12° every 30 ms makes a full turn in 900 ms. fmod keeps the angle within [0, 360).
        m_angle = std::fmod(m_angle + 12, 360);
        update();
    });
}

void InventorySpinner::showEvent(QShowEvent *)
{
    // The timer runs only while the spinner is shown, so a hidden spinner costs no repaints.
    m_timer->start();
}

void InventorySpinner::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

void InventorySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A negative m_top centres the 28 px box vertically; otherwise its top sits m_top px down.
    const QRectF box(width() / 2.0 - 14, m_top < 0 ? height() / 2.0 - 14 : m_top, 28, 28);
    qvtPaintSpinner(p, box, inventoryTextPrimary(inventoryDarkAt(this)), 2.5, m_angle);
}

InventoryPhotoControl::InventoryPhotoControl(const QString &icon, const QString &tip, bool danger, bool dark,
                                             QWidget *parent)
    : TapWidget(parent)
    , m_icon(icon)
    , m_danger(danger)
    , m_dark(dark)
{
    setFixedSize(26, 26);
    setToolTip(tip);
    setAccessibleName(tip);
    setRippleRadius(5);
}

void InventoryPhotoControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Every card shows the same few controls: each look is drawn once, and
    // each control keeps the one it shows.
    const qreal ratio = qvtPainterRatio(p);
    // The picture is drawn again only when it is empty, or the device pixel ratio or the size has
    // changed. The cache key combines icon, danger and dark, so controls alike share one pixmap.
    // The ripple is painted live on top of it.
    if (m_picture.isNull() || ratio != m_pictureRatio || m_picture.deviceIndependentSize() != QSizeF(size())) {
        m_picture = qvtCachedPicture(u"inventory-photo-control:"_s + m_icon + u':' + QString::number(m_danger)
                                         + QString::number(m_dark),
                                     size(), ratio, [&](QPainter &cp, const QRectF &) {
                                         cp.setRenderHint(QPainter::Antialiasing);
                                         // The danger style uses red for both the border and the
                                         // full-strength icon; the normal style uses white, with
                                         // the icon at 70 %.
                                         const QColor tone = m_danger ? QColor(0xFF6961) : QColor(Qt::white);
                                         cp.setPen(QPen(qvtAlpha(tone, 0.2), 1));
                                         cp.setBrush(qvtAlpha(inventoryCardBg(m_dark), 0.6));
                                         cp.drawRoundedRect(box, 5, 5);
                                         qvtPaintIcon(cp, QRectF(width() / 2.0 - 6.5, height() / 2.0 - 6.5, 13, 13),
                                                      m_icon, m_danger ? tone : qvtAlpha(tone, 0.7));
                                     });
        m_pictureRatio = ratio;
    }
    p.drawPixmap(0, 0, m_picture);
    p.setRenderHint(QPainter::Antialiasing);
    paintRipple(p, box);
}

QPushButton *inventorySmallActionButton(const QString &icon, const QString &name, QWidget *parent,
                                        std::optional<QColor> iconColor)
{
    // The theme is read from the parent when the button is built.
    const bool dark = inventoryDarkAt(parent);
    auto *b = new QPushButton(parent);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setFixedSize(33, 30);
    b->setCursor(Qt::PointingHandCursor);
    // The icon is rendered at the parent's device pixel ratio, or at 1 with no parent.
    b->setIcon(QIcon(qvtIconPixmap(icon, iconColor.value_or(inventoryTextMuted(dark)), 12.5,
                                   parent ? parent->devicePixelRatioF() : 1.0)));
    b->setStyleSheet(inventorySmallActionButtonSheet(dark));
    return b;
}

QString inventorySmallActionButtonSheet(bool dark)
{
    // A 31 × 28 box plus a 1 px border on each side gives the 33 × 30 that setFixedSize asks for.
    const QString border = inventoryCardBorder(dark).name(QColor::HexArgb);
    // 33 × 30 with its 1 px border, whatever the program's button sheet says.
    return u"QPushButton { background: transparent; border: 1px solid %1; border-radius: 5px; padding: 0;"
           " min-width: 31px; max-width: 31px; min-height: 28px; max-height: 28px; }"
           " QPushButton:hover, QPushButton:pressed { background: %2; }"
           " QPushButton:disabled { background: transparent; }"_s.arg(
               border, qvtAlpha(inventoryCardBorder(dark), 0.5).name(QColor::HexArgb));
}
