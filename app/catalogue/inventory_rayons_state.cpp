/*
 * Holds the Rayons tab's state: it loads pages of rayons from ajax_rayons_list.php, reorders rows
 * by drag within one parent and saves that order, deletes a rayon after a confirmation, and opens
 * the rayon editor. Every change to the public fields is followed by changed(), so views redraw
 * from this object. Each load takes a ticket, and only the newest load applies its reply. The
 * flags dragging, finishingDrag and savingOrder stop silent reloads from replacing rows while a
 * drag is under way or its order is being saved.
 */
#include "inventory_rayons_state.h"

#include "catalogue/inventory_list_html.h"
#include "catalogue/inventory_palette.h"
#include "catalogue/inventory_rayon_editor.h"
#include "catalogue/inventory_sheet.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "client/json_coercion.h"
#include "client/notices.h"
#include "platform/task_launch.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each object entry of the array becomes a rayon; other entries are skipped, and a value that is
// not an array gives an empty list.
QList<InventoryRayon> rayonsStateMaps(const QJsonValue &value)
{
    QList<InventoryRayon> out;
    for (const QJsonValue &entry : value.toArray()) {
        if (entry.isObject())
            out.append(InventoryRayon::fromMap(entry.toObject()));
    }
    return out;
}

// The first capture of the pattern in the attributes below an element, in
// document order.
QString rayonsStateFirstInAttributes(const InventoryHtmlElement &e, const QRegularExpression &pattern)
{
    // Depth first: a child's own attributes are tried, in their order, before its descendants. The
    // element's own attributes are never tried, so a match on the row itself is not used.
    for (const InventoryHtmlElement &child : e.children) {
        for (const QString &name : child.attributeOrder) {
            const QRegularExpressionMatch m = pattern.match(child.attribute(name));
            if (m.hasMatch())
                return m.captured(1);
        }
        const QString below = rayonsStateFirstInAttributes(child, pattern);
        if (!below.isEmpty())
            return below;
    }
    return {};
}

} // namespace

InventoryRayonsTabState::InventoryRayonsTabState(QVTMobileApiClient *client, qint64 entreprise, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_entreprise(entreprise)
{
}

void InventoryRayonsTabState::start()
{
    qvtLaunch(loadPage(1), "rayons page");
}

void InventoryRayonsTabState::showNotice(const QString &text)
{
    // The notice goes to the context widget while it still exists, and otherwise to this object.
    qvtShowNotice(m_context ? static_cast<QObject *>(m_context.data()) : static_cast<QObject *>(this), text);
}

// Used when the reply has no "rayons" array. A row needs "rayon-row" in its class (a
// case-insensitive substring) and a data-rayon-id of digits only that is at least 1: "12" is
// taken, while "12a" and "0" are skipped. The colour and border come from the first var(--…) name
// found below the row, so "background: var(--blue-2)" gives "blue-2". The HTML carries no parent,
// so every parsed row is top level.
QList<InventoryRayon> InventoryRayonsTabState::parseRayonsFromListHtml(const QString &html)
{
    static const QRegularExpression digits(u"^\\d+$"_s);
    static const QRegularExpression background(u"background\\s*:\\s*var\\(--([a-z0-9-]+)\\)"_s,
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression border(u"border\\s*:\\s*2px\\s*solid\\s*var\\(--([a-z0-9-]+)\\)"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    QList<InventoryRayon> out;
    for (const InventoryHtmlElement &row : inventoryHtmlRows(html)) {
        if (!row.attribute(u"class"_s).contains("rayon-row"_L1, Qt::CaseInsensitive))
            continue;
        const QString idText = row.attribute(u"data-rayon-id"_s);
        if (!digits.match(idText).hasMatch())
            continue;
        const qint64 id = qvtInt(QJsonValue(idText));
        // The digits pattern accepts "0" and "000", so ids below 1 are dropped here.
        if (id < 1)
            continue;
        const InventoryHtmlElement *name = row.findFirst([](const InventoryHtmlElement &e) {
            return e.tag == u"span" && inventoryHtmlClassHasInOrder(e, {u"fw-400"_s, u"defaut"_s, u"fs-14"_s});
        });
        const QString nom = name ? name->text() : QString();
        InventoryRayon r;
        r.id = id;
        r.nom = nom.isEmpty() ? inventoryRayonFallbackName(id) : nom;
        const QString colour = rayonsStateFirstInAttributes(row, background).trimmed();
        r.couleur = colour.isEmpty() ? u"second-bg"_s : colour;
        const QString ring = rayonsStateFirstInAttributes(row, border).trimmed();
        r.border = ring.isEmpty() ? u"defaut"_s : ring;
        // Fields the HTML does not carry are reset, so parsed rows never show an image, a count or
        // children.
        r.image.clear();
        r.articles_count = 0;
        r.is_virtual = false;
        r.parent_id = 0;
        r.parent_name.clear();
        r.has_children = false;
        out.append(r);
    }
    return out;
}

// ---- loading ----------------------------------------------------------------------------

QCoro::Task<> InventoryRayonsTabState::loadPage(int requested, bool preserveRows, bool silent)
{
    // The awaits below can outlive this object, so it is checked after each one.
    QPointer self(this);
    const int p = requested < 1 ? 1 : requested;
    // Raising the ticket makes any earlier load still in flight drop its reply.
    const int ticket = ++m_loadTicket;
    loading = true;
    // The spinner shows only for a visible load that empties the list; preserveRows keeps the old
    // rows on screen until the reply arrives.
    spinner = !preserveRows && !silent;
    // A silent load changes nothing visible until its reply arrives.
    if (!silent) {
        error.clear();
        if (!preserveRows)
            rows.clear();
        Q_EMIT changed();
    }
    auto pending = inventoryOutcome(readInventoryAjax(m_client, u"ajax_rayons_list.php"_s,
                                                      {{u"page"_s, QString::number(p)}}, u"Erreur chargement rayons"_s));
    const InventoryOutcome<QJsonObject> got = co_await std::move(pending);
    if (!self || ticket != m_loadTicket)
        co_return; // gone, or a later load owns the page
    loading = false;
    if (silent && (!got.value || dragging || finishingDrag || savingOrder)) {
        // A failure keeps what is shown; a drag begun meanwhile keeps its rows.
        Q_EMIT changed(); // the pages are offered again
        co_return;
    }
    // A visible failure keeps the rows already shown, which were cleared above unless preserveRows
    // was set.
    if (!got.value) {
        error = got.failure;
        Q_EMIT changed();
        co_return;
    }
    const QJsonObject &reply = *got.value;
    const QJsonValue list = reply.value("rayons"_L1);
    // The JSON list is preferred; the HTML is parsed only when "rayons" is not an array.
    const QList<InventoryRayon> read = list.isArray() ? rayonsStateMaps(list)
                                                      : parseRayonsFromListHtml(qvtString(reply.value("html"_L1)));
    QList<InventoryRayon> offered;
    const QJsonValue parentList = reply.value("parents"_L1);
    // Without a "parents" array, the parent candidates are this page's top-level rows, which means
    // every row when they were parsed from HTML.
    if (parentList.isArray()) {
        offered = rayonsStateMaps(parentList);
    } else {
        for (const InventoryRayon &r : read) {
            if (r.parent_id == 0)
                offered.append(r);
        }
    }
    rows = read;
    parents = offered;
    // The reply decides the page and the page count, with the requested page passed as p.
    const InventoryListPaging paging = inventoryListPaging(reply, p);
    page = paging.page;
    totalPages = paging.totalPages;
    error.clear();
    Q_EMIT changed();
}

QCoro::Task<> InventoryRayonsTabState::reloadCurrentPage()
{
    // A reload that is already running is left alone rather than superseded.
    if (loading)
        co_return;
    auto load = loadPage(page, true);
    co_await std::move(load);
}

QCoro::Task<> InventoryRayonsTabState::refreshSilently()
{
    // loadPage checks the drag flags again after its reply, because a drag can begin while the
    // read is pending.
    if (loading || dragging || finishingDrag)
        co_return;
    auto load = loadPage(page, true, true);
    co_await std::move(load);
}

void InventoryRayonsTabState::goToPage(int n)
{
    // Pages outside 1..totalPages, or any page while a load runs, are ignored; the load runs
    // detached.
    if (loading || n < 1 || n > totalPages)
        return;
    qvtLaunch(loadPage(n, true), "rayons page");
}

// ---- drag reordering -------------------------------------------------------------------

bool InventoryRayonsTabState::moveRayonLocally(qint64 draggedId, qint64 targetId)
{
    // The move is done on a copy, so rows change only when both ids are found, are distinct and
    // share a parent. The dragged row goes to the target's old index. With [A,B,C,D], A onto C
    // gives from 0, to 2, then [B,C,A,D], so A lands after C; D onto B gives [A,D,B,C], so D lands
    // before B.
    if (draggedId <= 0 || targetId <= 0 || draggedId == targetId)
        return false;
    QList<InventoryRayon> copy = rows;
    qsizetype from = -1, to = -1;
    for (qsizetype i = 0; i < copy.size(); ++i) {
        if (from < 0 && copy[i].id == draggedId)
            from = i;
        if (to < 0 && copy[i].id == targetId)
            to = i;
    }
    if (from < 0 || to < 0 || from == to)
        return false;
    if (copy[from].parent_id != copy[to].parent_id)
        return false;
    const InventoryRayon moved = copy.takeAt(from);
    copy.insert(to, moved);
    rows = copy;
    return true;
}

bool InventoryRayonsTabState::dragStarted()
{
    // A new drag is refused while the previous order is saving. orderChanged starts false so that
    // finishRayonDrag knows whether this drag moved anything.
    if (savingOrder)
        return false;
    dragging = true;
    orderChanged = false;
    hoverTarget.reset();
    Q_EMIT changed();
    return true;
}

bool InventoryRayonsTabState::acceptsDrag(qint64 draggedId, qint64 rowId) const
{
    // The hovered row must be on the page, and the dragged row must share its parent; an unknown
    // row refuses the drag.
    if (draggedId <= 0 || draggedId == rowId || savingOrder)
        return false;
    std::optional<qint64> rowParent;
    for (const InventoryRayon &r : rows) {
        if (r.id == rowId) {
            rowParent = r.parent_id;
            break;
        }
    }
    if (!rowParent)
        return false;
    for (const InventoryRayon &r : rows) {
        if (r.id == draggedId && r.parent_id == *rowParent)
            return true;
    }
    return false;
}

bool InventoryRayonsTabState::dragEnter(qint64 draggedId, qint64 rowId)
{
    if (!acceptsDrag(draggedId, rowId))
        return false;
    if (moveRayonLocally(draggedId, rowId))
        orderChanged = true;
    hoverTarget = rowId;
    Q_EMIT changed();
    return true;
}

void InventoryRayonsTabState::dragMove(qint64 draggedId, qint64 rowId)
{
    if (draggedId <= 0 || draggedId == rowId)
        return;
    // The move is repeated only when a different row is entered, so lingering over one row does
    // not shift the rows again.
    if (hoverTarget == rowId || savingOrder)
        return;
    dragEnter(draggedId, rowId);
}

void InventoryRayonsTabState::dragLeave(qint64 rowId)
{
    // A late leave from a row that is no longer the hover target does not clear the current one.
    if (hoverTarget != rowId)
        return;
    hoverTarget.reset();
    Q_EMIT changed();
}

QCoro::Task<> InventoryRayonsTabState::finishRayonDrag()
{
    // A second finish while one is running is ignored.
    if (finishingDrag)
        co_return;
    finishingDrag = true;
    QPointer self(this);
    const bool changedOrder = orderChanged;
    hoverTarget.reset();
    Q_EMIT changed();
    // Nothing moved, so nothing is sent and the drag simply ends.
    if (!changedOrder) {
        orderChanged = false;
        dragging = false;
        finishingDrag = false;
        Q_EMIT changed();
        co_return;
    }
    // savingOrder refuses new drags and makes silent reloads discard their replies.
    savingOrder = true;
    Q_EMIT changed();
    auto settled = inventorySaveFailure(persistRayonsOrder(rows), u"Réorganisation des rayons impossible."_s);
    const std::optional<QString> failure = co_await std::move(settled);
    if (!self)
        co_return;
    // Saved or not, the page is read again: the stored order shows.
    if (failure)
        showNotice(*failure);
    // The drag flags are cleared only after this reload, so a silent refresh cannot slip in
    // between the save and the read.
    auto reload = loadPage(page, true);
    co_await std::move(reload);
    if (!self)
        co_return;
    savingOrder = false;
    orderChanged = false;
    dragging = false;
    finishingDrag = false;
    Q_EMIT changed();
}

QCoro::Task<> InventoryRayonsTabState::persistRayonsOrder(QList<InventoryRayon> list)
{
    // The whole page's rows are sent in their current order.
    auto save = saveInventoryRayonOrder(m_client, std::move(list));
    co_await std::move(save);
}

// ---- deletion and editor ---------------------------------------------------------------

QCoro::Task<bool> InventoryRayonsTabState::confirmDelete(QString message)
{
    // Without a context there is nothing to ask over, and that counts as not confirmed.
    if (!m_context)
        co_return false;
    auto asked = confirmInventoryDelete(m_context, message, u"Supprimer ce rayon ?"_s, false);
    co_return co_await std::move(asked);
}

QCoro::Task<> InventoryRayonsTabState::deleteRayon(InventoryRayon rayon)
{
    // Rayons that inventoryRayonDeletable refuses are left alone without asking.
    if (!inventoryRayonDeletable(rayon))
        co_return;
    QPointer self(this);
    auto asked = confirmDelete(u"Le rayon \""_s + rayon.nom + u"\" sera supprimé."_s);
    const bool confirmed = co_await std::move(asked);
    if (!self || !confirmed)
        co_return;
    // The rayon's id and the entreprise are posted; the result holds a message only on failure.
    auto posted = postInventoryAjax(m_client, u"ajax_rayon_delete.php"_s,
                                    {{u"id"_s, QString::number(rayon.id)}, {u"entreprise"_s, QString::number(m_entreprise)}});
    const std::optional<QString> failure = co_await std::move(posted);
    if (!self)
        co_return;
    // A refusal is no deletion: its message shows and nothing reloads.
    if (failure) {
        showNotice(*failure);
        co_return;
    }
    auto reload = loadPage(page, true);
    co_await std::move(reload);
}

QCoro::Task<> InventoryRayonsTabState::openEditor(std::optional<InventoryRayon> rayon)
{
    QPointer self(this);
    if (!m_context)
        co_return;
    InventoryRayonEditorOptions options;
    // From this tab a new rayon is always top level, and the parent field offers the parents from
    // the last load. The sheet is not full width on a phone, and its action bar is pinned.
    options.newParentId = 0;
    options.parentCandidates = parents;
    options.fullWidthOnPhone = false;
    options.pinActionBar = true;
    options.picker = picker;
    auto opened = openInventoryRayonEditor(m_context, m_client, m_entreprise, rayon, std::move(options));
    const bool saved = co_await std::move(opened);
    // A cancelled editor, or one closed after this object is gone, triggers no reload.
    if (!self || !saved)
        co_return;
    auto reload = loadPage(page, true);
    co_await std::move(reload);
}
