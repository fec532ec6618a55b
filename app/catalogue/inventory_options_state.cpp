/*
 * Holds the Options page's data and drives every server exchange behind it: a load reads the
 * option groups, picks a group, then reads that group's options page by page, and only a full
 * success replaces what is shown. Reordering updates the lists at once, posts the new order and
 * restores the previous lists if the post fails; deletion asks for confirmation, posts, then
 * reloads. Every step that changes `loading`, `error`, `savingOrder` or the lists emits
 * `changed()`, which the page answers by rebuilding itself. Each coroutine keeps a `QPointer` to
 * itself and stops after any await that outlived the object, and `busy()` keeps a second action
 * from starting while a load or an order save runs.
 */
#include "inventory_options_state.h"

#include "catalogue/inventory_option_editors.h"
#include "catalogue/inventory_records.h"
#include "catalogue/inventory_sheet.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "platform/task_launch.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QVTMobileApiClient &optionsStateClient(const QPointer<QVTMobileApiClient> &client)
{
    // A client that has been destroyed leaves the `QPointer` null; this throws the client-closed
    // failure instead of dereferencing it.
    if (!client)
        throw qvtClientClosedFailure();
    return *client;
}

// The selected group when it is still listed, else the first group (0: none).
qint64 optionsStateSelection(const QList<InventoryOptionGroup> &groups, qint64 current)
{
    qint64 selected = 0;
    for (const InventoryOptionGroup &g : groups) {
        if (g.id == current)
            selected = g.id;
    }
    // Example: groups 4 and 7 with current 7 give 7; with current 9 they give 4; no groups give 0.
    if (selected == 0 && !groups.isEmpty())
        selected = groups.first().id;
    return selected;
}

} // namespace

InventoryOptionsTabState::InventoryOptionsTabState(QVTMobileApiClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
}

void InventoryOptionsTabState::start()
{
    qvtLaunch(load(), "catalogue options");
}

QCoro::Task<> InventoryOptionsTabState::load(bool silent)
{
    // `loading` and `initial` both start true, so the first load must get past the `loading` test;
    // later loads are dropped while another load or an order save runs.
    if (savingOrder || (loading && !initial))
        co_return;
    QPointer self(this);
    // A silent request is only quiet after the first load, so a silent first load still clears the
    // error and reports failures.
    const bool quiet = silent && !initial;
    loading = true;
    if (!quiet) {
        error.clear();
        Q_EMIT changed();
    }
    auto groupsPending = inventoryOutcome(
        readInventoryAjax(m_client, u"ajax_option_groups_values.php"_s, {}, u"Erreur chargement groupes"_s));
    const InventoryOutcome<QJsonObject> got = co_await std::move(groupsPending);
    if (!self)
        co_return;
    QList<InventoryOptionGroup> read;
    qint64 selected = 0;
    InventoryOutcome<QList<InventoryOption>> opts;
    // When the groups read fails, no options are read; `opts` stays empty, so the failure branches
    // below report the groups failure.
    if (got.value) {
        const QJsonValue list = got.value->value("groups"_L1);
        if (list.isArray()) {
            for (const QJsonValue &entry : list.toArray()) {
                if (entry.isObject())
                    read.append(InventoryOptionGroup::fromMap(entry.toObject()));
            }
        }
        selected = optionsStateSelection(read, selectedGroupId);
        auto optionsPending = inventoryOutcome(loadOptions(selected));
        opts = co_await std::move(optionsPending);
        if (!self)
            co_return;
    }
    loading = false;
    initial = false;
    // A quiet failure leaves the groups, options and error as they were; only `loading` went
    // false, which re-enables the refresh buttons.
    if (!opts.value && quiet) {
        Q_EMIT changed(); // the refresh action is offered again
        co_return;
    }
    if (!opts.value) {
        // The reported failure is the groups read's when it failed, else the options read's.
        error = got.value ? opts.failure : got.failure;
        Q_EMIT changed();
        co_return;
    }
    // Groups, selection and options are committed together, so a failed options read never leaves
    // new groups paired with the old group's options.
    groups = read;
    selectedGroupId = selected;
    options = *opts.value;
    error.clear();
    Q_EMIT changed();
}

QCoro::Task<QList<InventoryOption>> InventoryOptionsTabState::loadOptions(qint64 groupId)
{
    // An id below 1 (no group to show) yields an empty list without a request.
    if (groupId < 1)
        co_return {};
    // Options are deduplicated by id across pages: an id keeps its first position but the last
    // data read for it. Example: pages giving 3,5 then 5,8 produce 3,5,8, with option 5 taken from
    // the second page.
    QList<qint64> order;
    QHash<qint64, InventoryOption> byId;
    auto pages = readInventoryListPages(
        m_client, this, u"ajax_options_list.php"_s,
        [groupId](int page) {
            // Pages of 32 options are requested, up to `maxPages` pages.
            return QueryItems{{u"group_id"_s, QString::number(groupId)},
                              {u"page"_s, QString::number(page)},
                              {u"page_size"_s, u"32"_s}};
        },
        u"Erreur chargement options"_s, maxPages, [&](const QJsonObject &reply) {
            for (const InventoryOption &o : inventoryParseOptionsHtml(qvtTextForm(reply.value("html"_L1)).trimmed())) {
                if (!byId.contains(o.id))
                    order.append(o.id);
                byId.insert(o.id, o);
            }
        });
    co_await std::move(pages); // touches no member after
    QList<InventoryOption> out;
    for (qint64 id : order)
        out.append(byId.value(id));
    co_return out;
}

QCoro::Task<> InventoryOptionsTabState::switchGroup(qint64 groupId)
{
    // On failure the previous selection and options stay and only the error shows;
    // `selectedGroupId` changes only with a successful read.
    if (busy())
        co_return;
    QPointer self(this);
    loading = true;
    error.clear();
    Q_EMIT changed();
    auto pending = inventoryOutcome(loadOptions(groupId));
    const InventoryOutcome<QList<InventoryOption>> opts = co_await std::move(pending);
    if (!self)
        co_return;
    loading = false;
    if (!opts.value) {
        error = opts.failure;
        Q_EMIT changed();
        co_return;
    }
    selectedGroupId = groupId;
    options = *opts.value;
    error.clear();
    Q_EMIT changed();
}

// The reorder is optimistic: the lists change and `changed()` fires before the post, and on
// success they are kept as they are, without a reload.
QCoro::Task<> InventoryOptionsTabState::saveOrder(qint64 draggedId, bool isGroup, qint64 targetId)
{
    if (busy())
        co_return;
    QPointer self(this);
    // Snapshots for restoring the lists if the server refuses the new order.
    const QList<InventoryOptionGroup> groupsBefore = groups;
    const QList<InventoryOption> optionsBefore = options;
    const qint64 selected = selectedGroupId;
    QList<qint64> ids;
    if (isGroup) {
        for (const InventoryOptionGroup &g : groups)
            ids << g.id;
    } else {
        for (const InventoryOption &o : options)
            ids << o.id;
    }
    const qsizetype from = ids.indexOf(draggedId);
    const qsizetype to = ids.indexOf(targetId);
    // A dragged or target id no longer in the list, or a drop onto itself, does nothing and never
    // sets `savingOrder`.
    if (from < 0 || to < 0 || from == to)
        co_return;
    savingOrder = true;
    // The dragged item takes the target's former index. Example: ids [1,2,3,4], from 0 to 2:
    // `takeAt(0)` leaves [2,3,4], inserting 1 at 2 gives [2,3,1,4].
    ids = move(ids, from, to);
    if (isGroup)
        groups = move(groups, from, to);
    else
        options = move(options, from, to);
    Q_EMIT changed();

    QJsonArray order;
    for (qint64 id : ids)
        order.append(id);
    QueryItems form;
    // The group id is the one captured before any await, so the post names the group whose options
    // were reordered.
    if (!isGroup)
        form.append({u"group_id"_s, QString::number(selected)});
    // The whole new order is sent as a compact JSON array of ids, e.g. `[2,3,1,4]`.
    form.append({u"order_json"_s, QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact))});
    QString failure;
    bool failed = false;
    try {
        auto pending = optionsStateClient(m_client).adminAjaxPost(
            isGroup ? u"ajax_option_group_reorder.php"_s : u"ajax_option_reorder.php"_s, form);
        const QJsonObject reply = co_await std::move(pending);
        const QJsonValue success = reply.value("success"_L1);
        // Only a JSON boolean `true` counts as success; a missing, string or false `success`
        // throws the reply's message, or the default text.
        if (!(success.isBool() && success.toBool()))
            throw QVTApiException(qvtString(reply.value("message"_L1), u"Impossible d’enregistrer l’ordre."_s));
    } catch (const QVTApiException &e) {
        failed = true;
        failure = e.message;
    }
    if (!self)
        co_return;
    if (failed) {
        groups = groupsBefore;
        options = optionsBefore;
        // The notice opens over the page when it still exists, else the state object is its
        // context.
        qvtShowNotice(m_context ? static_cast<QObject *>(m_context.data()) : this, failure, QVTNoticeTone::danger);
    }
    // Cleared on both outcomes so actions and drags become available again.
    savingOrder = false;
    Q_EMIT changed();
}

QCoro::Task<bool> InventoryOptionsTabState::confirmDelete(QString message, QString title)
{
    // With no page to host the dialog, deletion is treated as declined.
    if (!m_context)
        co_return false;
    auto pending = confirmInventoryDelete(m_context, message, title);
    co_return co_await std::move(pending);
}

QCoro::Task<> InventoryOptionsTabState::deleteRecord(QString endpoint, qint64 id, QString message, QString title,
                                                     bool group)
{
    if (busy())
        co_return;
    QPointer self(this);
    auto asked = confirmDelete(message, title);
    const bool confirmed = co_await std::move(asked);
    if (!self || !confirmed)
        co_return;
    // The post yields a message only on failure; no value means the server accepted it.
    auto posted = postInventoryAjax(m_client, std::move(endpoint), {{u"id"_s, QString::number(id)}});
    const std::optional<QString> failure = co_await std::move(posted);
    if (!self)
        co_return;
    // A refusal is no success: its message shows and nothing reloads.
    if (failure) {
        qvtShowNoticeFromSnackBar(m_context ? static_cast<QObject *>(m_context.data()) : this, *failure);
        co_return;
    }
    // Deleting a group reloads everything, so the selection falls back to the first group if the
    // deleted one was selected; deleting an option rereads only the selected group's options.
    if (group) {
        auto reload = load();
        co_await std::move(reload);
    } else {
        auto reload = switchGroup(selectedGroupId);
        co_await std::move(reload);
    }
}

QCoro::Task<> InventoryOptionsTabState::deleteGroup(InventoryOptionGroup group)
{
    auto run = deleteRecord(u"ajax_option_group_delete.php"_s, group.id,
                            u"Le groupe \""_s + group.nom + u"\" sera supprimé."_s, u"Supprimer ce groupe ?"_s, true);
    co_await std::move(run);
}

QCoro::Task<> InventoryOptionsTabState::deleteOption(InventoryOption option)
{
    auto run = deleteRecord(u"ajax_option_delete.php"_s, option.id,
                            u"L’option \""_s + option.nom + u"\" sera supprimée."_s, u"Supprimer cette option ?"_s,
                            false);
    co_await std::move(run);
}

QCoro::Task<> InventoryOptionsTabState::openGroupEditor(std::optional<InventoryOptionGroup> group)
{
    if (busy())
        co_return;
    QPointer self(this);
    auto shown = runInventoryGroupEditor(this, group);
    const bool saved = co_await std::move(shown);
    if (!self || !saved)
        co_return;
    auto reload = load();
    co_await std::move(reload);
}

QCoro::Task<> InventoryOptionsTabState::openOptionEditor(std::optional<InventoryOption> option)
{
    if (busy())
        co_return;
    QPointer self(this);
    // An option needs a group, so with none listed only a notice shows and no editor opens.
    if (groups.isEmpty()) {
        qvtShowNoticeFromSnackBar(m_context ? static_cast<QObject *>(m_context.data()) : this,
                                  u"Ajoutez d'abord un groupe d'options."_s);
        co_return;
    }
    std::optional<qint64> savedGroup;
    // `savedGroup` outlives the editor's await; after the reload, when it holds an id, the page
    // moves to that group's options.
    auto shown = runInventoryOptionEditor(this, option, &savedGroup);
    const bool saved = co_await std::move(shown);
    if (!self || !saved)
        co_return;
    auto reload = load();
    co_await std::move(reload);
    if (!self || !savedGroup)
        co_return;
    // The switch happens only when the saved group is still listed after the reload, and it issues
    // its own options read even if that group was already selected.
    for (const InventoryOptionGroup &g : groups) {
        if (g.id == *savedGroup) {
            auto again = switchGroup(g.id);
            co_await std::move(again);
            break;
        }
    }
}
