/*
 * Shows a site's inventory articles as a paged table grouped by rayon, with long-press drag to
 * reorder articles inside a group and rayons between groups. Free functions fix the grouping key,
 * the column widths and the image ring colour. InventoryArticlesSiteTabState methods keep the list
 * rows, the hover targets and the drag flags, then save a changed order and reload the page on
 * failure. InventoryArticlesList rebuilds the table from that state, reusing each row widget whose
 * content signature is unchanged. Drag sources and drop targets call back into the state through
 * QPointer guards, so callbacks that arrive after the state is destroyed do nothing.
 */
#include "inventory_articles_list.h"

#include "catalogue/inventory_article_display.h"
#include "catalogue/inventory_drag.h"
#include "catalogue/inventory_palette.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "client/api_exception.h"
#include "client/http_text.h"
#include "client/mobile_api_client.h"
#include "client/palette.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/long_press_drag.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

// ---- pure rules -----------------------------------------------------------------------------

qint64 inventoryListGroupKey(const InventoryArticle &article)
{
    // Any rayon1 below 1 (0, -1, …) falls in the single group 0, the group with no rayon.
    return article.rayon1 >= 1 ? article.rayon1 : 0;
}

// The table is at least 770 wide, and beyond that it fills the width less 20. The base widths add
// up to 770 and the shares of the extra add up to 1, so the columns always fill the table exactly.
InventoryListColumns inventoryListColumns(double availableWidth)
{
    InventoryListColumns c;
    // Example: a width of 1000 gives table 980 and extra 210, so article 316.6, price 129.4, VAT
    // 129.4, stock 203.6 and actions 201, which sum to 980.
    c.table = std::max(770.0, availableWidth - 20);
    const double extra = c.table - 770;
    c.article = 220 + 0.46 * extra;
    c.price = 100 + 0.14 * extra;
    c.vat = 100 + 0.14 * extra;
    c.stock = 170 + 0.16 * extra;
    c.actions = 180 + 0.10 * extra;
    return c;
}

// Turns the article's couleur class into a ring colour, with the primary text colour for an empty
// or default class.
QColor listArticleImageBorderColor(const InventoryArticle &article, bool dark)
{
    QString name = article.couleur.trimmed().toLower();
    if (name.isEmpty() || name == u"none" || name == u"defaut" || name == u"default" || name == u"second-bg")
        return inventoryTextPrimary(dark);
    // A "-bg" suffix is dropped, so "success-bg" and "success" end up at the same colour.
    if (name.endsWith("-bg"_L1))
        name.chop(3);
    // Bootstrap-style state names are mapped to the colour names inventoryVarColorForUi is called
    // with.
    if (name == u"success")
        name = u"vert"_s;
    else if (name == u"warning")
        name = u"orange"_s;
    else if (name == u"danger")
        name = u"rouge"_s;
    return inventoryVarColorForUi(name, dark);
}

// ---- the list view's operations on the page state ----------------------------------------------

QCoro::Task<> InventoryArticlesSiteTabState::openListView()
{
    // The mode is saved here so closeListView can restore it.
    modeBeforeList = mode;
    listView = true;
    listLoading = true;
    // listRowsCleared keeps buildArticlesListTable from showing the empty text while this first
    // page is still loading.
    listRowsCleared = true;
    listError.clear();
    listPage = 1;
    listTotalPages = 1;
    listRows.clear();
    Q_EMIT changed();
    // The first page load is awaited, so the task ends only when page 1 has settled.
    auto first = loadArticlesListPage(1);
    co_await std::move(first);
}

void InventoryArticlesSiteTabState::closeListView()
{
    // Bumping the ticket happens before listView is cleared, so a page load that finishes later
    // finds a newer ticket.
    ++m_listTicket; // a page still loading is dropped
    listView = false;
    listLoading = false;
    listError.clear();
    // The mode saved by openListView comes back and the page-level error is cleared with it.
    mode = modeBeforeList;
    error.clear();
    Q_EMIT changed();
}

void InventoryArticlesSiteTabState::goToListPage(int page)
{
    // Requests made while a page is loading or outside 1..listTotalPages are ignored. The pager
    // buttons rely on this to keep Previous on page 1 from doing anything.
    if (listLoading || page < 1 || page > listTotalPages)
        return;
    // The load is launched detached; the pager waits for the changed() signals it emits.
    qvtLaunch(loadArticlesListPage(page, true), "catalogue list page");
}

// The name is taken, in order, from a current rayon with a non-blank name, then from
// listRayonNames, then from a generated label.
QString InventoryArticlesSiteTabState::rayonNameForListGroup(qint64 rayonId) const
{
    // Ids below 1 are looked up as 0, the same as inventoryListGroupKey.
    const qint64 id = rayonId < 1 ? 0 : rayonId;
    for (const InventoryRayon &r : currentRayons()) {
        if (r.id == id) {
            if (!r.nom.trimmed().isEmpty())
                return r.nom;
            // A matching rayon with a blank name stops the search and falls through to
            // listRayonNames.
            break;
        }
    }
    const QString listed = listRayonNames.value(id).trimmed();
    if (!listed.isEmpty())
        return listed;
    // Example: id 7 with no name anywhere gives "Rayon #7", and id 0 gives "Sans rayon".
    return id != 0 ? u"Rayon #"_s + QString::number(id) : u"Sans rayon"_s;
}

// Groups are runs of consecutive rows with the same key, so rows out of order can give two groups
// with one rayonId. buildArticlesListTable numbers such repeats.
QList<InventoryArticlesListGroup> InventoryArticlesSiteTabState::articlesListGroups() const
{
    QList<InventoryArticlesListGroup> groups;
    for (const InventoryArticle &a : listRows) {
        const qint64 key = inventoryListGroupKey(a);
        if (groups.isEmpty() || groups.last().rayonId != key)
            groups.append({key, rayonNameForListGroup(key), {}});
        groups.last().articles.append(a);
    }
    return groups;
}

// A rayon's css couleur gives a badge tint. A missing rayon, an empty class or "second-bg" gives a
// faint neutral tint for the theme.
QColor InventoryArticlesSiteTabState::listGroupBackgroundColor(qint64 rayonId, bool dark) const
{
    const qint64 id = rayonId < 1 ? 0 : rayonId;
    for (const InventoryRayon &r : currentRayons()) {
        if (r.id != id)
            continue;
        const QString cls = r.couleur.trimmed().toLower();
        if (!cls.isEmpty() && cls != u"second-bg")
            return qvtBadgeBackground(inventoryColorFromCss(cls));
        break;
    }
    return dark ? QColor(255, 255, 255, 26) : QColor(0x1F, 0x30, 0x4F, 26);
}

// Moves the dragged row to the target's index. Both must be in group rayonId, so a drag never
// crosses groups.
bool InventoryArticlesSiteTabState::moveListArticleLocally(qint64 draggedId, qint64 rayonId, qint64 targetId)
{
    if (draggedId <= 0 || targetId <= 0 || draggedId == targetId)
        return false;
    qsizetype from = -1, to = -1;
    for (qsizetype i = 0; i < listRows.size(); ++i) {
        if (inventoryListGroupKey(listRows[i]) != rayonId)
            continue;
        if (from < 0 && listRows[i].id == draggedId)
            from = i;
        if (to < 0 && listRows[i].id == targetId)
            to = i;
    }
    if (from < 0 || to < 0 || from == to)
        return false;
    QList<InventoryArticle> copy = listRows;
    // QList::move puts the row at index to. Example: A, B, C with A dragged over C gives B, C, A,
    // and C dragged over A gives C, A, B.
    copy.move(from, to);
    listRows = copy;
    return true;
}

// The rayon order changes first. Only when that reports a change are the list rows regrouped to
// follow it.
bool InventoryArticlesSiteTabState::moveListRayonLocally(qint64 draggedId, qint64 targetId)
{
    if (!moveRayonLocally(draggedId, targetId))
        return false;
    if (listRows.isEmpty())
        return true;
    // The rows follow the new rayon order, group by group; a key without a
    // rayon goes last.
    QList<qint64> keys;
    QHash<qint64, QList<InventoryArticle>> byKey;
    for (const InventoryArticle &a : std::as_const(listRows)) {
        const qint64 key = inventoryListGroupKey(a);
        if (!byKey.contains(key))
            keys.append(key);
        byKey[key].append(a);
    }
    // A key's position is its first index in rayons, with ids below 1 counted as key 0, as in
    // inventoryListGroupKey.
    QHash<qint64, qsizetype> position;
    for (qsizetype i = 0; i < rayons.size(); ++i) {
        const qint64 key = rayons[i].id < 1 ? 0 : rayons[i].id;
        if (!position.contains(key))
            position.insert(key, i);
    }
    // Keys with no position get 999999 and so sort after every listed rayon, ordered by id among
    // themselves. Example: rayons 5, 3 and keys 3, 0, 5 give 5, 3, 0.
    std::stable_sort(keys.begin(), keys.end(), [&position](qint64 a, qint64 b) {
        const qsizetype pa = position.value(a, 999999);
        const qsizetype pb = position.value(b, 999999);
        return pa != pb ? pa < pb : a < b;
    });
    QList<InventoryArticle> regrouped;
    regrouped.reserve(listRows.size());
    for (qint64 key : std::as_const(keys))
        regrouped.append(byKey.value(key));
    listRows = regrouped;
    return true;
}

// Refuses to start while an article order is still being saved. It clears the hover target and
// change flag of any earlier drag and remembers the group being dragged.
bool InventoryArticlesSiteTabState::startListArticleDrag(qint64 articleId, qint64 rayonId)
{
    Q_UNUSED(articleId);
    if (savingArticleOrder)
        return false;
    articleHoverTargetId.reset();
    articleOrderChanged = false;
    listDragRayonId = rayonId;
    Q_EMIT changed();
    return true;
}

bool InventoryArticlesSiteTabState::listArticleAccepts(qint64 draggedId, qint64 draggedRayonId, qint64 rowRayonId,
                                                       qint64 rowArticleId) const
{
    // A drop target accepts only another article of the same group, and only while no order save
    // is running.
    return draggedId > 0 && draggedId != rowArticleId && draggedRayonId == rowRayonId && !savingArticleOrder;
}

bool InventoryArticlesSiteTabState::listArticleDragOver(qint64 draggedId, qint64 draggedRayonId, qint64 rowRayonId,
                                                        qint64 rowArticleId)
{
    if (!listArticleAccepts(draggedId, draggedRayonId, rowRayonId, rowArticleId))
        return false;
    // The hover target is set even when the local move changes nothing (the rows are already in
    // that order), so the row stays lit.
    if (moveListArticleLocally(draggedId, rowRayonId, rowArticleId)) {
        articleOrderChanged = true;
        listDragRayonId = rowRayonId;
    }
    articleHoverTargetId = rowArticleId;
    Q_EMIT changed();
    return true;
}

bool InventoryArticlesSiteTabState::listRayonDragOver(qint64 draggedId, qint64 headerRayonId)
{
    // The same rules as listArticleAccepts, for rayon headers: a real id, not the header itself,
    // and no rayon save running.
    if (draggedId <= 0 || draggedId == headerRayonId || savingRayonOrder)
        return false;
    if (moveListRayonLocally(draggedId, headerRayonId))
        rayonOrderChanged = true;
    rayonHoverTargetId = headerRayonId;
    Q_EMIT changed();
    return true;
}

// finishingListArticleDrag blocks a second drag-end while the first is still awaiting. The
// QPointer is checked after each await because the state can be destroyed while it waits.
QCoro::Task<> InventoryArticlesSiteTabState::finishListArticleDrag()
{
    if (finishingListArticleDrag)
        co_return;
    finishingListArticleDrag = true;
    QPointer self(this);
    // The flags are copied before any await, so the values saved are those of this drag.
    const bool moved = articleOrderChanged;
    const std::optional<qint64> rayon = listDragRayonId;
    articleHoverTargetId.reset();
    // A drag that moved nothing only resets its flags, with no save.
    if (!moved || !rayon || *rayon < 0) {
        articleOrderChanged = false;
        listDragRayonId.reset();
        finishingListArticleDrag = false;
        Q_EMIT changed();
        co_return;
    }
    savingArticleOrder = true;
    Q_EMIT changed();
    // Only the dragged group is sent, in its new local order.
    QList<InventoryArticle> group;
    for (const InventoryArticle &a : std::as_const(listRows)) {
        if (inventoryListGroupKey(a) == *rayon)
            group.append(a);
    }
    // inventorySaveFailure yields an optional message, and an empty optional means the save went
    // through.
    auto settled = inventorySaveFailure(persistArticlesOrderForRayon(*rayon, group),
                                        u"Réorganisation des articles impossible."_s);
    const std::optional<QString> failure = co_await std::move(settled);
    if (!self)
        co_return;
    if (failure) {
        // The stored order comes back.
        showReorderError(*failure);
        // The page is reloaded only if the list is still open. The rayons are reloaded in every
        // case, so the local reorder is replaced by what is stored.
        if (listView) {
            auto page = loadArticlesListPage(listPage, true);
            co_await std::move(page);
            if (!self)
                co_return;
        }
        auto reload = loadRayons();
        co_await std::move(reload);
        if (!self)
            co_return;
    }
    // Reached on success and after failure reloads. An early return for a destroyed state leaves
    // these flags set, but only on the destroyed object.
    savingArticleOrder = false;
    articleOrderChanged = false;
    listDragRayonId.reset();
    finishingListArticleDrag = false;
    Q_EMIT changed();
}

// The list is taken by value, so the coroutine owns its copy across the await.
QCoro::Task<> InventoryArticlesSiteTabState::persistArticlesOrderForRayon(qint64 rayonId, QList<InventoryArticle> list)
{
    auto save = saveInventoryArticleOrder(m_client, m_entreprise, rayonId, std::move(list));
    co_await std::move(save);
}

// ---- rows -------------------------------------------------------------------------------------

namespace {

// Both heights are fixed, so each row in the table is exactly this tall.
constexpr int articlesListRowHeight = 51;
constexpr int articlesListHeaderHeight = 44;

// A row of the table: a header (tinted, a border while it is the drop
// target) or an article row (a bottom rule, none on the last row of its
// group unless it is the drop target). Border and rule changes fade over 120 ms.
class ArticlesListRowFrame : public QWidget
{
public:
    ArticlesListRowFrame(bool header, bool dark, QColor background, QWidget *parent)
        : QWidget(parent)
        , m_header(header)
        , m_dark(dark)
        , m_background(std::move(background))
    {
        setFixedHeight(header ? articlesListHeaderHeight : articlesListRowHeight);
        m_fade.setDuration(120);
        // The animation drives m_glow from 0 to 1 and back, and each step repaints. paintEvent
        // uses m_glow as the alpha factor of the border or rule.
        QObject::connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_glow = v.toReal();
            update();
        });
    }
    // The drop zone covers the whole row but passes mouse events through, so the row can still
    // receive presses for a long-press drag. resizeEvent keeps it the row's size.
    QWidget *addDropZone(const QString &name)
    {
        m_zone = new QWidget(this);
        m_zone->setObjectName(name);
        m_zone->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_zone->setGeometry(rect());
        m_zone->show();
        return m_zone;
    }
    // A change in last repaints at once, but a change in highlight fades. Starting from the
    // current glow lets a fade that is reversed midway turn around without a jump.
    void setMarks(bool last, bool highlighted)
    {
        if (last != m_last) {
            m_last = last;
            update();
        }
        if (highlighted == m_highlighted)
            return;
        m_highlighted = highlighted;
        m_fade.stop();
        m_fade.setStartValue(m_glow);
        m_fade.setEndValue(highlighted ? 1.0 : 0.0);
        m_fade.start();
    }
    bool isLast() const { return m_last; }
    bool isHighlighted() const { return m_highlighted; }
    // Whether the bottom rule shows (rows) or the border (headers).
    bool marked() const { return m_header ? m_highlighted : (!m_last || m_highlighted); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_zone)
            m_zone->setGeometry(rect());
    }
    // Headers get their background and a fading rounded border. Rows get a bottom rule at full
    // strength, except that on a group's last row its strength is the glow.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor border = inventoryCardBorder(m_dark);
        if (m_header) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_background);
            p.drawRect(rect());
            if (m_glow > 0) {
                QColor c = border;
                c.setAlphaF(c.alphaF() * m_glow);
                p.setPen(QPen(c, 1.2));
                p.setBrush(Qt::NoBrush);
                // Inset by half the 1.2 pen, so the stroke is not clipped at the widget edge.
                p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 6, 6);
            }
            return;
        }
        const qreal rule = m_last ? m_glow : 1.0;
        if (rule > 0) {
            QColor c = border;
            c.setAlphaF(c.alphaF() * rule);
            p.setPen(QPen(c, 1));
            // Drawn at height − 0.5 so the 1-pixel line falls on a whole pixel row.
            p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        }
    }

private:
    bool m_header;
    bool m_dark;
    QColor m_background;
    QPointer<QWidget> m_zone;
    bool m_last = false;
    bool m_highlighted = false;
    qreal m_glow = 0;
    QVariantAnimation m_fade;
};

// The 35 × 35 picture of a row: the article's image covering the square,
// else the default product image, else an image glyph on the card background.
class ArticlesListPicture : public QWidget
{
public:
    ArticlesListPicture(QStringList urls, QColor ring, bool dark, QWidget *parent)
        : QWidget(parent)
        , m_urls(std::move(urls))
        , m_ring(std::move(ring))
        , m_dark(dark)
    {
        setFixedSize(35, 35);
        setObjectName(u"list-article-picture"_s);
        // Every widget hears every loader result, so results for other keys are ignored. On a
        // failed or null load, the next URL is tried.
        QObject::connect(NetworkImageLoader::instance(), &NetworkImageLoader::finished, this,
                         [this](const QString &key, bool ok) {
                             if (key != m_key)
                                 return;
                             if (ok)
                                 display(NetworkImageLoader::instance()->cached(key));
                             else
                                 next();
                         });
        // The first URL is tried from the constructor, so the picture starts loading as soon as
        // the row is built.
        next();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(box, 6, 6);
        p.fillPath(clip, inventoryCardBg(m_dark));
        if (!m_picture.isNull()) {
            p.save();
            p.setClipPath(clip);
            m_picture.paint(p, box, ImageFit::Cover);
            p.restore();
        } else if (m_key.isEmpty()) {
            qvtPaintIcon(p, box.adjusted(9, 9, -9, -9), u"image"_s, inventoryTextMuted(m_dark));
        }
        p.setPen(QPen(m_ring, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }

private:
    // A null image counts as a failure and moves on to the next URL.
    void display(const QImage &image)
    {
        if (image.isNull()) {
            next();
            return;
        }
        m_picture.setImage(image);
        update();
    }
    // Takes URLs off the front until one gives an image source. It uses a cached image at once;
    // otherwise it requests it and waits for the finished signal.
    void next()
    {
        m_key.clear();
        while (!m_urls.isEmpty()) {
            const std::optional<ImageSource> source = articleNetworkImage(m_urls.takeFirst(), 96);
            if (!source)
                continue;
            m_key = source->key();
            const QImage cached = NetworkImageLoader::instance()->cached(m_key);
            if (!cached.isNull()) {
                m_picture.setImage(cached);
                update();
                return;
            }
            NetworkImageLoader::instance()->request(*source);
            return;
        }
        // Reached with an empty key after the last URL, so the repaint draws the glyph.
        update();
    }

    QStringList m_urls;
    QColor m_ring;
    bool m_dark;
    QString m_key;
    FittedImage m_picture;
};

// The stock pill of a row: the label in the stock colour on its badge tint.
class ArticlesListPill : public QWidget
{
public:
    ArticlesListPill(QString text, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_color(std::move(color))
    {
        setFont(qvtFontIn(this, 12, 500));
        const QFontMetrics fm(font());
        // 10 px of padding on each side of the text, and a fixed height of 24.
        setFixedSize(fm.horizontalAdvance(m_text) + 20, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtBadgeBackground(m_color));
        const QRectF box(rect());
        // For the 24-px height this gives a radius of 12, a full capsule.
        const qreal radius = std::min<qreal>(30, box.height() / 2);
        p.drawRoundedRect(box, radius, radius);
        p.setPen(m_color);
        p.drawText(box, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_color;
};

QLabel *articlesListText(const QString &text, qreal px, int weight, const QColor &color, Qt::Alignment align,
                         QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(qvtFontIn(parent, px, weight));
    // Vertical centring is always added to the given horizontal alignment.
    label->setAlignment(align | Qt::AlignVCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// The width of column index (0 article, 1 price, 2 VAT, 3 stock, 4 actions).
double articlesListColumnWidth(const InventoryListColumns &columns, int index)
{
    switch (index) {
    case 0:
        return columns.article;
    case 1:
        return columns.price;
    case 2:
        return columns.vat;
    case 3:
        return columns.stock;
    default:
        return columns.actions;
    }
}

// The room of an article row's name label in its cell.
int articlesListNameWidth(const InventoryListColumns &columns)
{
    // Subtracts the fixed parts of the article cell: 8 left margin, 16 handle, 8 spacing, 35
    // picture, 8 spacing and 8 right margin, 83 in all. Example: the minimum article width of 220
    // leaves 137, and the result never goes below 10.
    return std::max(10, int(columns.article) - (8 + 16 + 8 + 35 + 8 + 8));
}

// A cell of column index; it keeps its index, so a new table width resizes it in place.
QWidget *articlesListCell(QWidget *row, const InventoryListColumns &columns, int index, QHBoxLayout **inner)
{
    auto *cell = new QWidget(row);
    // applyColumns looks for this property to find the cells that need a new width.
    cell->setProperty("listColumn", index);
    // Floored, so the cell widths never add up to more than the floored table width.
    cell->setFixedWidth(int(std::floor(articlesListColumnWidth(columns, index))));
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    *inner = layout;
    return cell;
}

QLabel *articlesListHandle(bool dark, QWidget *parent)
{
    auto *handle = new QLabel(parent);
    handle->setObjectName(u"list-drag-handle"_s);
    handle->setFixedSize(16, 16);
    // The pixmap is made at the parent's device pixel ratio so the icon is sharp on high-density
    // screens.
    handle->setPixmap(qvtIconPixmap(u"menu"_s, inventoryTextMuted(dark), 16, parent->devicePixelRatioF()));
    return handle;
}

QVTCardActionButton *articlesListActionButton(const QString &icon, const QString &name, const QColor &color, bool dark,
                                              std::function<void()> action, QWidget *parent)
{
    KitButtonStyle style;
    style.foreground = color;
    style.border = inventoryCardBorder(dark);
    style.radius = 5;
    auto *button = new QVTCardActionButton({std::move(action), icon, 12.5, QString(), style}, parent);
    button->setObjectName(name);
    button->setFixedSize(33, 30);
    return button;
}

} // namespace

// ---- the view -----------------------------------------------------------------------------------

InventoryArticlesList::InventoryArticlesList(InventoryArticlesSiteTabState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"inventory-articles-list"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"inventory-list-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // m_body is given to the scroll area below, which then owns it.
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(10, 10, 10, 8);
    m_bodyLayout->setSpacing(8);
    m_table = new QWidget(m_body);
    m_table->setObjectName(u"inventory-list-table"_s);
    m_tableLayout = new QVBoxLayout(m_table);
    m_tableLayout->setContentsMargins(0, 0, 0, 0);
    m_tableLayout->setSpacing(0);
    m_bodyLayout->addWidget(m_table, 0, Qt::AlignLeft);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(u"inventory-list-empty"_s);
    m_empty->setContentsMargins(2, 2, 2, 2);
    m_empty->setWordWrap(true);
    m_empty->setFont(qvtFontIn(this, 13));
    m_bodyLayout->addWidget(m_empty, 0, Qt::AlignLeft | Qt::AlignTop);

    m_pager = new QWidget(m_body);
    m_pager->setObjectName(u"inventory-list-pager"_s);
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(0, 4, 0, 0);
    pager->setSpacing(10);
    // The pager callbacks hold a QPointer, so a click after the state is gone does nothing.
    QPointer<InventoryArticlesSiteTabState> guard(m_state);
    m_previous = new QVTCardActionButton({[guard] {
                                              if (guard)
                                                  guard->goToListPage(guard->listPage - 1);
                                          },
                                          QString(), 15, u"Précédent"_s, {}},
                                         m_pager);
    m_previous->setObjectName(u"inventory-list-previous"_s);
    m_pageText = new QLabel(m_pager);
    m_pageText->setObjectName(u"inventory-list-page"_s);
    m_next = new QVTCardActionButton({[guard] {
                                          if (guard)
                                              guard->goToListPage(guard->listPage + 1);
                                      },
                                      QString(), 15, u"Suivant"_s, {}},
                                     m_pager);
    m_next->setObjectName(u"inventory-list-next"_s);
    pager->addStretch(1);
    pager->addWidget(m_previous);
    pager->addWidget(m_pageText);
    pager->addWidget(m_next);
    pager->addStretch(1);
    m_bodyLayout->addWidget(m_pager);
    m_bodyLayout->addStretch(1);
    m_scroll->setWidget(m_body);
    outer->addWidget(m_scroll);
    // The viewport's resizes are watched so a width change can rebuild the table's columns.
    m_scroll->viewport()->installEventFilter(this);

    m_drag = new QVTLongPressDragController(this);
    m_drag->sourceOpacity = 0.55;
    m_drag->pictureShadow.reset();
    // A copy of the row on the card background with the card outline.
    m_drag->picture = [this](QWidget *source) {
        const bool dark = inventoryDarkAt(this);
        const qreal dpr = source->devicePixelRatioF();
        QPixmap pixmap(source->size() * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(source->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(inventoryCardBg(dark));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, 6, 6);
        source->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(inventoryCardBorder(dark), 1));
        p.drawRoundedRect(box, 6, 6);
        return pixmap;
    };
    // Article drag kinds carry the group key after the 13-character "list-article:" prefix. For
    // example, "list-article:42" starts a drag in group 42. Any other kind starts only as
    // "list-rayon".
    m_drag->canStart = [guard](const QString &kind, qint64 id) {
        if (!guard)
            return false;
        if (kind.startsWith("list-article:"_L1))
            return guard->startListArticleDrag(id, kind.mid(13).toLongLong());
        return kind == u"list-rayon" && guard->startRayonDrag(id);
    };
    // Any kind other than "list-rayon" is finished as an article drag.
    inventoryOnDragEnd(m_drag, this, [guard](const QString &kind, qint64) {
        if (!guard)
            return;
        if (kind == u"list-rayon")
            qvtLaunch(guard->finishRayonDrag(), "list rayon drag end");
        else
            qvtLaunch(guard->finishListArticleDrag(), "list article drag end");
    });
}

// A linear search of the current rows by object name, giving nullptr when none matches.
QWidget *InventoryArticlesList::row(const QString &name) const
{
    for (QWidget *r : m_rows) {
        if (r->objectName() == name)
            return r;
    }
    return nullptr;
}

bool InventoryArticlesList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_state && m_state->listView) {
        // Rebuilds only when the computed table width changes. Below a viewport width of 790 the
        // table stays at 770, so such resizes rebuild nothing.
        if (std::abs(inventoryListColumns(m_scroll->viewport()->width()).table - m_columns.table) > 0.5)
            buildArticlesListTable();
    }
    return QWidget::eventFilter(watched, event);
}

void InventoryArticlesList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    buildArticlesListTable();
}

// Joins every value that a row's widgets show. A row whose signature changes is rebuilt, and the
// theme flag makes a theme switch rebuild them all.
QString InventoryArticlesList::rowSignature(bool header, const InventoryArticle &article,
                                            const InventoryArticlesListGroup &group, bool dark) const
{
    QStringList parts{QString::number(dark)};
    if (header) {
        QString parent;
        QString colour;
        for (const InventoryRayon &r : m_state->currentRayons()) {
            if (r.id == group.rayonId) {
                parent = r.parent_name;
                colour = r.couleur;
                break;
            }
        }
        parts << u"g"_s << QString::number(group.rayonId) << group.rayonName << parent << colour
              << QString::number(group.rayonId >= 1 && !m_state->savingRayonOrder);
    } else {
        parts << u"a"_s << QString::number(article.id) << article.nom << article.prix << article.tva << article.image
              << article.couleur << article.stock_label << article.stock_class << QString::number(article.stock)
              << article.stock_mode << QString::number(inventoryListGroupKey(article));
    }
    return parts.join(QChar(0x1F));
}

// Resizes a reused row in place. Only direct children that carry listColumn are touched.
void InventoryArticlesList::applyColumns(QWidget *row) const
{
    for (QWidget *cell : row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QVariant column = cell->property("listColumn");
        if (column.isValid())
            cell->setFixedWidth(int(std::floor(articlesListColumnWidth(m_columns, column.toInt()))));
    }
    if (auto *name = row->findChild<QLabel *>(u"list-article-name"_s)) {
        const QFont font = name->font();
        // The label's tooltip holds the full name, so eliding again at the new width works after
        // earlier truncation.
        name->setText(QFontMetrics(font).elidedText(name->toolTip(), Qt::ElideRight, articlesListNameWidth(m_columns)));
    }
}

void InventoryArticlesList::buildArticlesListTable()
{
    if (!m_state)
        return;
    const InventoryArticlesSiteTabState &s = *m_state;
    const bool dark = inventoryDarkAt(this);
    const QList<InventoryArticlesListGroup> groups = s.articlesListGroups();
    const InventoryListColumns before = m_columns;
    // Clamped to 1 so a viewport with no width still gives the minimum 770 table.
    m_columns = inventoryListColumns(std::max(1, m_scroll->viewport()->width()));
    const bool resized = std::abs(before.table - m_columns.table) > 0.5;

    // The rows wanted, in order, each under a stable key.
    struct Wanted {
        QString key;
        bool header;
        int group;
        int article;
    };
    QList<Wanted> wanted;
    QHash<QString, int> seen;
    // Keys are "g:" or "a:" plus the id, with a count appended. When the same rayon or article
    // appears twice, the second gets "#1" instead of clashing with "#0".
    for (int g = 0; g < groups.size(); ++g) {
        const QString gk = u"g:"_s + QString::number(groups[g].rayonId);
        wanted.append({gk + u'#' + QString::number(seen[gk]++), true, g, -1});
        for (int a = 0; a < groups[g].articles.size(); ++a) {
            const QString ak = u"a:"_s + QString::number(groups[g].articles[a].id);
            wanted.append({ak + u'#' + QString::number(seen[ak]++), false, g, a});
        }
    }

    // Only the layout items are deleted. The row widgets stay alive for reuse or for the deletion
    // below.
    while (QLayoutItem *item = m_tableLayout->takeAt(0))
        delete item;
    QHash<QString, QWidget *> keep;
    for (const Wanted &w : std::as_const(wanted)) {
        const InventoryArticlesListGroup &group = groups[w.group];
        const InventoryArticle article = w.header ? InventoryArticle() : group.articles[w.article];
        const QString signature = rowSignature(w.header, article, group, dark);
        QWidget *row = m_rows.value(w.key);
        // The old widget is hidden at once and deleted later, since it may still be handling an
        // event.
        if (row && m_signatures.value(w.key) != signature) {
            row->hide();
            row->deleteLater();
            row = nullptr;
        }
        if (!row) {
            row = w.header ? buildArticlesListGroupHeaderRow(group, dark)
                           : buildArticlesListArticleRow(article, group.rayonId, dark);
            m_signatures.insert(w.key, signature);
        } else if (resized) {
            // A new width (a scroll bar came or went) resizes the row in place:
            // a row being pressed for a drag stays the same widget.
            applyColumns(row);
        }
        keep.insert(w.key, row);
        const bool lit = w.header ? (group.rayonId >= 1 && s.rayonHoverTargetId == group.rayonId)
                                  : s.articleHoverTargetId == article.id;
        const bool last = !w.header && w.article == group.articles.size() - 1;
        // Both builders make every row as an ArticlesListRowFrame, which this cast relies on. Only
        // headers with a real rayon id can be lit.
        static_cast<ArticlesListRowFrame *>(row)->setMarks(last, lit);
        m_tableLayout->addWidget(row);
    }
    // Rows whose keys are no longer wanted are deleted along with their signatures, and m_rows
    // becomes exactly the rows now in the layout.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (!keep.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
            m_signatures.remove(it.key());
        }
    }
    m_rows = keep;

    m_table->setFixedWidth(int(std::floor(m_columns.table)));
    m_table->setVisible(!groups.isEmpty());
    // The extra 20 matches the body's 10-px left and right margins, so the scroll area scrolls
    // sideways when the table does not fit.
    m_body->setMinimumWidth(int(std::floor(m_columns.table)) + 20);
    m_tableLayout->activate();

    // No group: the error, else the empty text.
    const bool failed = !s.listError.trimmed().isEmpty();
    m_empty->setText(failed ? s.listError : u"Aucun article dans la liste."_s);
    QPalette pal = m_empty->palette();
    pal.setColor(QPalette::WindowText, failed ? KitColor::red : inventoryTextMuted(dark));
    m_empty->setPalette(pal);
    // The text is shown only when there are no groups and not during a load that cleared the rows.
    // It shows listError if one is set, else the empty-list message.
    m_empty->setVisible(groups.isEmpty() && !(s.listLoading && s.listRowsCleared));
    buildPager(dark);
    m_bodyLayout->activate();
}

void InventoryArticlesList::buildPager(bool dark)
{
    const InventoryArticlesSiteTabState &s = *m_state;
    // The pager is hidden for a single page but still updated, so it is correct when it next
    // appears.
    m_pager->setVisible(s.listTotalPages > 1);
    KitButtonStyle style;
    style.foreground = inventoryTextPrimary(dark);
    style.border = inventoryCardBorder(dark);
    style.radius = 6;
    for (QVTCardActionButton *button : {m_previous, m_next}) {
        QVTCardActionButton::Props props = button->props();
        props.style = style;
        button->setProps(props);
    }
    // These bounds match goToListPage's own checks.
    m_previous->setEnabled(s.listPage > 1);
    m_next->setEnabled(s.listPage < s.listTotalPages);
    m_pageText->setText(u"Page "_s + QString::number(s.listPage) + u" / "_s + QString::number(s.listTotalPages));
    m_pageText->setFont(qvtFontIn(this, 13));
    QPalette pal = m_pageText->palette();
    pal.setColor(QPalette::WindowText, inventoryTextMuted(dark));
    m_pageText->setPalette(pal);
}

QWidget *InventoryArticlesList::buildArticlesListGroupHeaderRow(const InventoryArticlesListGroup &group, bool dark)
{
    const InventoryArticlesSiteTabState &s = *m_state;
    // Group 0 and any header built during a rayon save are plain headers with no handle and no
    // drag registration. The object name shows which kind was built.
    const bool draggable = group.rayonId >= 1 && !s.savingRayonOrder;
    auto *row = new ArticlesListRowFrame(true, dark, s.listGroupBackgroundColor(group.rayonId, dark), m_table);
    const QString id = QString::number(group.rayonId);
    row->setObjectName((draggable ? u"list-rayon-drag-"_s : u"list-rayon-header-"_s) + id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout *inner = nullptr;
    QWidget *nameCell = articlesListCell(row, m_columns, 0, &inner);
    if (draggable)
        inner->addWidget(articlesListHandle(dark, nameCell));
    QString parent;
    // The parent name comes from the current rayons and stays empty when no rayon matches.
    for (const InventoryRayon &r : s.currentRayons()) {
        if (r.id == group.rayonId) {
            parent = r.parent_name;
            break;
        }
    }
    auto *name = new LabelWithParent({group.rayonName, parent, TextStyle{16, 600, inventoryTextPrimary(dark)}}, nameCell);
    name->setObjectName(u"list-group-name"_s);
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    inner->addWidget(name, 1);
    layout->addWidget(nameCell);
    // The header's titles sit in the same columns as the article cells below them, aligned right
    // like their values.
    const std::pair<int, QString> titles[] = {{1, u"Prix"_s}, {2, u"TVA"_s}, {3, u"Stock"_s}, {4, u"Actions"_s}};
    for (const auto &[column, title] : titles) {
        QWidget *cell = articlesListCell(row, m_columns, column, &inner);
        inner->addWidget(articlesListText(title, 15, 500, inventoryTextPrimary(dark), Qt::AlignRight, cell), 1);
        layout->addWidget(cell);
    }
    layout->addStretch(1);
    if (draggable)
        registerHeaderRow(row, group.rayonId);
    return row;
}

QWidget *InventoryArticlesList::buildArticlesListArticleRow(const InventoryArticle &article, qint64 groupKey, bool dark)
{
    auto *row = new ArticlesListRowFrame(false, dark, QColor(), m_table);
    const QString id = QString::number(article.id);
    row->setObjectName(u"list-article-drag-"_s + id);
    row->setAccessibleName(article.nom);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout *inner = nullptr;
    QWidget *articleCell = articlesListCell(row, m_columns, 0, &inner);
    inner->addWidget(articlesListHandle(dark, articleCell));
    const QString origin = inventoryApiOrigin(m_state->client());
    // Two URLs are tried in order: the article's own image, then the one resolved from an empty
    // image.
    inner->addWidget(new ArticlesListPicture({inventoryResolveArticleImageUrl(article.image, origin),
                                              inventoryResolveArticleImageUrl(QString(), origin)},
                                             listArticleImageBorderColor(article, dark), dark, articleCell));
    const QFont nameFont = qvtFontIn(articleCell, 14, 500);
    const int nameWidth = articlesListNameWidth(m_columns);
    // The name is elided to the room the cell leaves. The full name goes in the tooltip so
    // applyColumns can elide it again.
    QLabel *name = articlesListText(QFontMetrics(nameFont).elidedText(article.nom, Qt::ElideRight, nameWidth), 14,
                                    500, inventoryTextPrimary(dark), Qt::AlignLeft, articleCell);
    name->setObjectName(u"list-article-name"_s);
    name->setToolTip(article.nom);
    inner->addWidget(name, 1);
    layout->addWidget(articleCell);

    QWidget *cell = articlesListCell(row, m_columns, 1, &inner);
    inner->addWidget(articlesListText(article.prix + u"€"_s, 14, 500, inventoryTextPrimary(dark), Qt::AlignRight, cell), 1);
    layout->addWidget(cell);
    cell = articlesListCell(row, m_columns, 2, &inner);
    inner->addWidget(articlesListText(article.tva + u"%"_s, 14, 400, inventoryTextMuted(dark), Qt::AlignRight, cell), 1);
    layout->addWidget(cell);
    cell = articlesListCell(row, m_columns, 3, &inner);
    inner->addStretch(1);
    inner->addWidget(new ArticlesListPill(article.stock_label, inventoryStockColor(article), cell));
    layout->addWidget(cell);

    cell = articlesListCell(row, m_columns, 4, &inner);
    inner->setSpacing(4);
    inner->addStretch(1);
    // Each action holds a QPointer and a copy of the article, so it still works, or does nothing,
    // after this row is rebuilt.
    QPointer<InventoryArticlesList> self(this);
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    inner->addWidget(articlesListActionButton(u"edit-2"_s, u"list-article-edit"_s, inventoryTextMuted(dark), dark,
                                              [self, article] {
                                                  // Edit goes through the optional m_edit callback,
                                                  // and nothing happens when it is not set.
                                                  if (self && self->m_edit)
                                                      self->m_edit(article);
                                              },
                                              cell));
    inner->addWidget(articlesListActionButton(u"copy"_s, u"list-article-duplicate"_s, inventoryTextMuted(dark), dark,
                                              [state, article] {
                                                  if (state)
                                                      qvtLaunch(state->duplicateArticle(article), "article duplicate");
                                              },
                                              cell));
    inner->addWidget(articlesListActionButton(u"trash-2"_s, u"list-article-delete"_s, KitColor::red, dark,
                                              [state, article] {
                                                  if (state)
                                                      qvtLaunch(state->deleteArticle(article), "article delete");
                                              },
                                              cell));
    layout->addWidget(cell);
    layout->addStretch(1);
    registerArticleRow(row, article.id, groupKey);
    return row;
}

void InventoryArticlesList::registerArticleRow(QWidget *row, qint64 articleId, qint64 groupKey)
{
    // The group key is built into the kind, so targets can tell which group a dragged article
    // comes from.
    const QString kind = u"list-article:"_s + QString::number(groupKey);
    m_drag->addSource(row, kind, articleId);
    QPointer<InventoryArticlesSiteTabState> s(m_state);
    QVTDragTarget target;
    target.widget = static_cast<ArticlesListRowFrame *>(row)->addDropZone(u"list-article-target-"_s
                                                                          + QString::number(articleId));
    target.kind = kind;
    target.id = articleId;
    // Reads the group key after the 13-character prefix. Kinds without the prefix, such as rayon
    // drags, give no group and are refused.
    const auto draggedGroup = [](const QString &draggedKind) -> std::optional<qint64> {
        if (!draggedKind.startsWith("list-article:"_L1))
            return std::nullopt;
        return draggedKind.mid(13).toLongLong();
    };
    target.accepts = [s, draggedGroup, articleId, groupKey](const QString &draggedKind, qint64 dragged) {
        const std::optional<qint64> from = draggedGroup(draggedKind);
        return s && from && s->listArticleAccepts(dragged, *from, groupKey, articleId);
    };
    // The row's own group is passed as both groups, so listArticleDragOver's group check always
    // holds here. The real comparison of groups is in accepts.
    const auto over = [s, groupKey, articleId](qint64 dragged) {
        if (s)
            s->listArticleDragOver(dragged, groupKey, groupKey, articleId);
    };
    target.onEnter = over;
    target.onMove = over;
    target.onLeave = [s, articleId](qint64) {
        if (s)
            s->articleDragLeave(articleId);
    };
    m_drag->addTarget(std::move(target));
}

// Called only for draggable headers, so every header target has a rayon id of at least 1.
void InventoryArticlesList::registerHeaderRow(QWidget *row, qint64 rayonId)
{
    m_drag->addSource(row, u"list-rayon"_s, rayonId);
    QPointer<InventoryArticlesSiteTabState> s(m_state);
    QVTDragTarget target;
    target.widget = static_cast<ArticlesListRowFrame *>(row)->addDropZone(u"list-rayon-target-"_s
                                                                          + QString::number(rayonId));
    target.kind = u"list-rayon"_s;
    target.id = rayonId;
    target.accepts = [s, rayonId](const QString &draggedKind, qint64 dragged) {
        // These rules match listRayonDragOver's own checks, so a header that accepts a drag also
        // applies it.
        return s && draggedKind == u"list-rayon" && dragged > 0 && dragged != rayonId && !s->savingRayonOrder;
    };
    const auto over = [s, rayonId](qint64 dragged) {
        if (s)
            s->listRayonDragOver(dragged, rayonId);
    };
    target.onEnter = over;
    target.onMove = over;
    target.onLeave = [s, rayonId](qint64) {
        if (s)
            s->rayonDragLeave(rayonId);
    };
    m_drag->addTarget(std::move(target));
}
