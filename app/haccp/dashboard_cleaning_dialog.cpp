/*
 * Reads the server's due-cleaning list and cleaning plan out of JSON replies, and drives two
 * dialogs built on them: one for recording which elements were cleaned, with optional photos, and
 * one for setting each element's cleaning frequency. Each state object holds the user's choices
 * and emits changed after each edit. Its dialog answers by rebuilding its tiles or rows and
 * refreshing the error line and save button. The save button launches the state's save, which runs
 * through runSave with a success notice and a shared failure text. The run functions attach their
 * callbacks to the state, then show its dialog inside a WhiteSiteDialog frame through
 * qvtRunHygieneStateDialog.
 */
#include "haccp/dashboard_cleaning_dialog.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_dialog_run.h"
#include "haccp/hygiene_entry_controls.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Failure text shared by the entry save and the plan save.
const QString cleaningDialogSaveFailure = u"Impossible d'enregistrer."_s;

// A wrapped hint line in navy at 70% opacity; the object name lets a caller or test find that
// exact line.
QLabel *cleaningDialogLine(const QString &text, const QString &name, QWidget *parent)
{
    auto *line = new QLabel(text, parent);
    line->setObjectName(name);
    line->setWordWrap(true);
    line->setStyleSheet(u"color:%1;"_s.arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
    return line;
}

// Converts ids to a JSON array in the same order, keeping duplicates, for the plan_ids field of
// the dashboard action.
QJsonArray cleaningDialogIds(const QList<qint64> &ids)
{
    QJsonArray out;
    for (qint64 id : ids)
        out.append(id);
    return out;
}

} // namespace

// Reads reply.due.items; a missing or wrongly typed due or items gives an empty list rather than
// an error.
QList<CleaningDueElement> qvtCleaningDueFromReply(const QJsonObject &reply)
{
    QList<CleaningDueElement> out;
    const QJsonValue due = reply.value("due"_L1);
    if (!due.isObject())
        return out;
    const QJsonValue items = due.toObject().value("items"_L1);
    if (!items.isArray())
        return out;
    for (const QJsonObject &item : qvtMapList(items)) {
        CleaningDueElement e;
        e.element = qvtString(item.value("element"_L1));
        // An item without an element name has nothing to show or select, so it is dropped.
        if (e.element.isEmpty())
            continue;
        e.frequencyLabel = qvtString(item.value("frequency_label"_L1));
        e.planId = qvtInt(item.value("plan_id"_L1));
        out.append(e);
    }
    return out;
}

// ---- entry dialog state -------------------------------------------------------------------

CleaningEntryDialogState::CleaningEntryDialogState(QPointer<QVTMobileApiClient> client, CleaningEntryTarget target,
                                                   QList<CleaningDueElement> items, QObject *parent)
    : HygieneSaveState(parent)
    , m_client(std::move(client))
    , m_target(target)
    , m_items(std::move(items))
{
}

// Plan items are tracked by plan id and free items by name, so two plan items sharing a name are
// still told apart.
bool CleaningEntryDialogState::isSelected(const CleaningDueElement &item) const
{
    return item.inPlan() ? m_planIds.contains(item.planId) : m_names.contains(item.element);
}

void CleaningEntryDialogState::toggle(const CleaningDueElement &item)
{
    // The selection is frozen while a save is in flight, so the request and the tiles stay in
    // step.
    if (m_saving)
        return;
    m_error.clear();
    if (isSelected(item)) {
        // Unselecting an element also drops its photo, so a photo is never sent for an element
        // that was not selected.
        m_photos.remove(item.element);
        if (item.inPlan())
            m_planIds.removeAll(item.planId);
        else
            m_names.removeAll(item.element);
    } else if (item.inPlan()) {
        m_planIds.append(item.planId);
    } else {
        m_names.append(item.element);
    }
    Q_EMIT changed();
}

// Unlike toggle, this is not blocked while saving; a null photo removes the stored one.
void CleaningEntryDialogState::setPhoto(const QString &element, std::optional<QString> photo)
{
    if (photo)
        m_photos.insert(element, *photo);
    else
        m_photos.remove(element);
    Q_EMIT changed();
}

std::optional<QString> CleaningEntryDialogState::photo(const QString &element) const
{
    const auto it = m_photos.constFind(element);
    if (it == m_photos.cend())
        return std::nullopt;
    return *it;
}

// Returns only those names that have a photo; a name without one is left out rather than mapped to
// an empty value.
QMap<QString, QString> CleaningEntryDialogState::photosOf(const QStringList &names) const
{
    QMap<QString, QString> out;
    for (const QString &name : names) {
        const auto it = m_photos.constFind(name);
        if (it != m_photos.cend())
            out.insert(name, *it);
    }
    return out;
}

QCoro::Task<QJsonObject> CleaningEntryDialogState::sendToDashboard()
{
    // The dashboard takes everything in one action: plan ids, free element names under items, and
    // photos keyed by element name, with photos added only when at least one exists.
    QJsonObject extra{{u"plan_ids"_s, cleaningDialogIds(m_planIds)}};
    if (!m_photos.isEmpty()) {
        QJsonObject photos;
        for (auto it = m_photos.cbegin(); it != m_photos.cend(); ++it)
            photos.insert(it.key(), it.value());
        extra.insert(u"photos"_s, photos);
    }
    extra.insert(u"items"_s, QJsonArray::fromStringList(m_names));
    auto pending = dashboardHygieneAction(*m_client, u"save_cleaning"_s, std::move(extra));
    co_return co_await std::move(pending);
}

QCoro::Task<QJsonObject> CleaningEntryDialogState::sendToCleaningPage()
{
    // The gateway takes either plan ids or names in one call: with both
    // selected the plan part goes first, then the free elements.
    if (m_planIds.isEmpty()) {
        auto pending = hygieneSaveCleaningEntries(*m_client, m_names, photosOf(m_names), {});
        co_return co_await std::move(pending);
    }
    // The plan call needs the photos of the selected plan elements, found by name through m_items;
    // a name shared by two plan items is listed once.
    QStringList planNames;
    for (const CleaningDueElement &item : std::as_const(m_items)) {
        if (item.inPlan() && m_planIds.contains(item.planId) && !planNames.contains(item.element))
            planNames.append(item.element);
    }
    QPointer self(this);
    auto planPart = hygieneSaveCleaningEntries(*m_client, {}, photosOf(planNames), m_planIds);
    const QJsonObject first = co_await std::move(planPart);
    // If the state was destroyed during the call, no member may be touched, so the first reply is
    // returned as is.
    if (!self)
        co_return first;
    // The plan part is recorded: it leaves the selection, so a retry sends
    // only what is left.
    m_planIds.clear();
    // A photo stays only if a free element with the same name still needs it. For example, with
    // plan item "Four" and free item "Four" both selected, the photo is kept for the second call.
    for (const QString &name : std::as_const(planNames)) {
        if (!m_names.contains(name))
            m_photos.remove(name);
    }
    // Only plan items were selected, so the first reply is the whole result.
    if (m_names.isEmpty())
        co_return first;
    QJsonObject last;
    try {
        // A client that went away during the first call counts as a failure here, so partlySaved
        // is still told that the plan part went through.
        if (!m_client)
            throw std::runtime_error("client closed");
        auto freePart = hygieneSaveCleaningEntries(*m_client, m_names, photosOf(m_names), {});
        last = co_await std::move(freePart);
    } catch (...) {
        // The plan part is already recorded and cleared from the selection, so the caller is
        // warned of a partial save before the error goes up to runSave.
        if (self && partlySaved)
            partlySaved();
        throw;
    }
    // One notice for both parts.
    if (qvtString(last.value("message"_L1)).isEmpty())
        last.insert(u"message"_s, first.value("message"_L1));
    co_return last;
}

QCoro::Task<> CleaningEntryDialogState::save()
{
    // A second press while a save runs is ignored.
    if (m_saving)
        co_return;
    // An empty selection never reaches the server; the error is shown through changed.
    if (m_planIds.isEmpty() && m_names.isEmpty()) {
        m_error = u"Sélectionnez au moins un élément nettoyé."_s;
        Q_EMIT changed();
        co_return;
    }
    auto saving = runSave(
        m_client,
        [this](QVTMobileApiClient &) {
            // The target chosen when the state was built picks the request path: one dashboard
            // action, or up to two calls to the cleaning gateway.
            return m_target == CleaningEntryTarget::Dashboard ? sendToDashboard() : sendToCleaningPage();
        },
        {u"Nettoyage enregistré."_s, cleaningDialogSaveFailure});
    co_await std::move(saving);
}

// ---- entry dialog ----------------------------------------------------------------------------

CleaningEntryDialog::CleaningEntryDialog(CleaningEntryDialogState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"cleaningDialog"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_column->addWidget(cleaningDialogLine(u"Sélectionnez les éléments nettoyés."_s, u"cleaningIntro"_s, this));
    // With nothing to clean there is no footer, and m_save stays null, so showState does nothing
    // and no save can be started.
    if (state->items().isEmpty()) {
        m_column->addWidget(cleaningDialogLine(u"Aucun élément à nettoyer pour le moment."_s, u"cleaningEmpty"_s, this));
        return;
    }
    const HygieneSaveFooter foot = qvtAddHygieneSaveFooter(m_column, this, u"cleaningError"_s, u"cleaningSave"_s);
    m_error = foot.error;
    m_save = foot.save;
    connect(state, &CleaningEntryDialogState::changed, this, &CleaningEntryDialog::showState);
    showState();
}

QString CleaningEntryDialog::errorText() const
{
    // Empty when there is no footer or the error line is hidden.
    return m_error && !m_error->isHidden() ? m_error->text() : QString();
}

void CleaningEntryDialog::rebuildTiles()
{
    // A tile's tap or photo change lands here from inside that tile: the old
    // grid goes once the event has ended.
    if (m_grid) {
        // Hidden at once so the old and new grids never show together until deleteLater removes
        // the old one.
        m_grid->hide();
        m_grid->deleteLater();
    }
    m_tiles.clear();
    m_grid = new QWidget(this);
    m_grid->setObjectName(u"cleaningTiles"_s);
    auto *grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Tiles hold only a guarded pointer, so a tap after the state is gone does nothing.
    QPointer<CleaningEntryDialogState> s(m_state);
    const QList<CleaningDueElement> &items = m_state->items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Copied by value, because onTap keeps the item after the list may have changed.
        const CleaningDueElement item = items.at(i);
        CleaningEquipmentTile::Props props;
        props.label = item.element;
        props.frequencyLabel = item.frequencyLabel;
        props.selected = m_state->isSelected(item);
        props.enabled = !m_state->saving();
        props.photo = m_state->photo(item.element);
        props.onTap = [s, item] {
            if (s)
                s->toggle(item);
        };
        props.onPhotoChanged = [s, name = item.element](std::optional<QString> photo) {
            if (s)
                s->setPhoto(name, std::move(photo));
        };
        auto *tile = new CleaningEquipmentTile(props, m_grid);
        tile->setProperty("cleaningIndex", i);
        // Two columns filled row by row: index 3 goes to row 1, column 1; index 4 starts row 2 in
        // column 0.
        grid->addWidget(tile, int(i / 2), int(i % 2));
        m_tiles.append(tile);
    }
    // Index 1 puts the grid right under the intro line and above the footer that
    // qvtAddHygieneSaveFooter added.
    m_column->insertWidget(1, m_grid);
}

void CleaningEntryDialog::showState()
{
    if (!m_state || !m_save)
        return;
    // Every change rebuilds all tiles, so each tile's selected, enabled and photo state comes
    // fresh from the state.
    rebuildTiles();
    qvtShowHygieneError(m_error, m_state->error());
    QPointer<CleaningEntryDialogState> s(m_state);
    qvtShowHygieneSave(m_save, m_state->saving(), u"Enregistrer"_s, [s] {
        if (s)
            qvtLaunch(s->save(), "Plan de nettoyage");
    });
}

QCoro::Task<> qvtRunCleaningEntryDialog(QWidget *context, std::unique_ptr<CleaningEntryDialogState> state,
                                        std::function<void(const QString &)> notify,
                                        std::function<QCoro::Task<>()> afterSave,
                                        std::function<void()> partlySaved)
{
    // The callbacks are fixed on the state before the dialog opens; a null state is passed on
    // untouched.
    if (state) {
        state->afterSave = std::move(afterSave);
        state->partlySaved = std::move(partlySaved);
    }
    WhiteSiteDialog::Props props;
    props.title = u"Plan de nettoyage"_s;
    props.maxWidth = 640;
    props.maxHeight = 640;
    return qvtRunHygieneStateDialog<CleaningEntryDialog>(context, std::move(state), props, std::move(notify));
}

// ---- plan settings -----------------------------------------------------------------------------

CleaningPlan qvtCleaningPlanFromReply(const QJsonObject &reply)
{
    CleaningPlan plan;
    const QJsonValue items = reply.value("items"_L1);
    if (items.isArray()) {
        for (const QJsonObject &item : qvtMapList(items)) {
            CleaningPlanElement e;
            e.element = qvtString(item.value("element"_L1));
            if (e.element.isEmpty())
                continue;
            e.frequencyMinutes = qvtInt(item.value("frequency_minutes"_L1));
            e.frequencyLabel = qvtString(item.value("frequency_label"_L1));
            plan.elements.append(e);
        }
    }
    // Options are merged by minutes: a repeated value keeps its first position but takes the later
    // label.
    for (const QJsonObject &option : qvtMapList(reply.value("frequency_options"_L1))) {
        const qint64 minutes = qvtInt(option.value("minutes"_L1));
        const QString label = qvtString(option.value("label"_L1));
        auto known = std::find_if(plan.labelsByMinutes.begin(), plan.labelsByMinutes.end(),
                                  [minutes](const auto &entry) { return entry.first == minutes; });
        if (known != plan.labelsByMinutes.end())
            known->second = label;
        else
            plan.labelsByMinutes.append({minutes, label});
    }
    return plan;
}

QMap<QString, qint64> qvtCleaningMinutesByElement(const QList<CleaningPlanElement> &elements)
{
    QMap<QString, qint64> out;
    // A name that appears twice keeps the minutes of its last entry.
    for (const CleaningPlanElement &e : elements)
        out.insert(e.element, e.frequencyMinutes);
    return out;
}

CleaningFrequencyLabels qvtCleaningPlanChoices(const CleaningPlanElement &element,
                                               const QMap<QString, qint64> &minutesByElement,
                                               const CleaningFrequencyLabels &labelsByMinutes)
{
    CleaningFrequencyLabels choices = labelsByMinutes;
    // A missing element falls back to 0 minutes, compared like any other value.
    const qint64 minutes = minutesByElement.value(element.element, 0);
    const bool listed = std::any_of(choices.cbegin(), choices.cend(),
                                    [minutes](const auto &entry) { return entry.first == minutes; });
    // The current frequency is added when the known options lack it, so the drop-down can still
    // show it. For example, options 60 and 1440 with an element at 720 give three choices, the
    // last labelled with the element's own frequencyLabel.
    if (!listed)
        choices.append({minutes, element.frequencyLabel});
    return choices;
}

QWidget *qvtCleanPlanSettingRow(const CleaningPlanElement &element, const QMap<QString, qint64> &minutesByElement,
                                const CleaningFrequencyLabels &labelsByMinutes,
                                std::function<void(const QString &element, qint64 minutes)> onChange, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"cleaningPlanRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *name = new QLabel(row);
    name->setObjectName(u"cleaningPlanName"_s);
    name->setWordWrap(true);
    name->setFont(qvtFontIn(row, 14, 600));
    name->setStyleSheet(u"color:%1;"_s.arg(KitColor::navy.name()));
    // Two lines at most, the rest cut with an ellipsis.
    const QFontMetrics metrics(name->font());
    // Two line spacings plus 2 pixels of slack cap the label's height.
    name->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
    name->setText(element.element);
    name->setToolTip(element.element);
    line->addWidget(name, 1);

    ModalDropdownField::Props props;
    props.value = minutesByElement.value(element.element, 0);
    for (const auto &[minutes, label] : qvtCleaningPlanChoices(element, minutesByElement, labelsByMinutes))
        props.items.append(DropdownEntry{minutes, label, {}});
    if (onChange) {
        // The element name is captured by value, so the row reports its own element even after the
        // plan list is rebuilt.
        props.onChanged = [onChange, key = element.element](const QVariant &value) {
            onChange(key, value.toLongLong());
        };
    }
    auto *dropdown = new ModalDropdownField(props, row);
    dropdown->setObjectName(u"cleaningPlanFrequency"_s);
    dropdown->setFixedWidth(150);
    // Without a handler, which is the case while saving, the drop-down is shown but cannot be
    // changed.
    dropdown->setEnabled(bool(onChange));
    dropdown->setAccessibleName(u"Fréquence de "_s + element.element);
    line->addWidget(dropdown);
    return row;
}

// m_minutes starts from the plan's own frequencies, so an unchanged plan saves the values it was
// loaded with.
CleaningPlanSettingsState::CleaningPlanSettingsState(QPointer<QVTMobileApiClient> client, CleaningPlan plan,
                                                     QObject *parent)
    : HygieneSaveState(parent)
    , m_client(std::move(client))
    , m_plan(std::move(plan))
    , m_minutes(qvtCleaningMinutesByElement(m_plan.elements))
{
}

void CleaningPlanSettingsState::setMinutes(const QString &element, qint64 minutes)
{
    // Edits are refused during a save, as the rows are also disabled then.
    if (m_saving)
        return;
    m_minutes.insert(element, minutes);
    Q_EMIT changed();
}

QCoro::Task<> CleaningPlanSettingsState::save()
{
    if (m_saving)
        co_return;
    // The whole element-to-minutes map is sent, changed or not; there is no empty check, because
    // an unchanged plan can still be saved.
    auto saving = runSave(
        m_client, [this](QVTMobileApiClient &client) { return hygieneSaveCleaningPlan(client, m_minutes); },
        {u"Plan de nettoyage enregistré."_s, cleaningDialogSaveFailure});
    co_await std::move(saving);
}

CleaningPlanSettingsDialog::CleaningPlanSettingsDialog(CleaningPlanSettingsState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"cleaningPlanDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(cleaningDialogLine(u"Fréquence de nettoyage par équipement."_s, u"cleaningPlanIntro"_s, this));
    // With no elements there is no row column; showState then refreshes only the error and the
    // save button, which are still built.
    if (state->plan().elements.isEmpty()) {
        column->addWidget(cleaningDialogLine(u"Aucun élément disponible."_s, u"cleaningPlanEmpty"_s, this));
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(u"cleaningPlanScroll"_s);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The list is capped at 430 pixels and scrolls beyond it.
        scroll->setMaximumHeight(430);
        // Built without a parent; setWidget below hands it to the scroll area.
        m_rows = new QWidget;
        m_rowsColumn = new QVBoxLayout(m_rows);
        m_rowsColumn->setContentsMargins(0, 0, 0, 0);
        m_rowsColumn->setSpacing(8);
        scroll->setWidget(m_rows);
        column->addWidget(scroll);
    }
    const HygieneSaveFooter foot = qvtAddHygieneSaveFooter(column, this, u"cleaningPlanError"_s, u"cleaningPlanSave"_s);
    m_error = foot.error;
    m_save = foot.save;
    connect(state, &CleaningPlanSettingsState::changed, this, &CleaningPlanSettingsDialog::showState);
    showState();
}

// Found through the rows in the layout, so rows already taken out by showState are not counted.
QList<ModalDropdownField *> CleaningPlanSettingsDialog::dropdowns() const
{
    QList<ModalDropdownField *> out;
    if (!m_rowsColumn)
        return out;
    for (int i = 0; i < m_rowsColumn->count(); ++i) {
        if (QWidget *row = m_rowsColumn->itemAt(i)->widget())
            out.append(row->findChild<ModalDropdownField *>());
    }
    return out;
}

QString CleaningPlanSettingsDialog::errorText() const
{
    // No null check is needed here, because the constructor always builds the footer.
    return m_error->isHidden() ? QString() : m_error->text();
}

void CleaningPlanSettingsDialog::showState()
{
    if (!m_state)
        return;
    if (m_rowsColumn) {
        // A choice lands here from inside its drop-down: old rows go later.
        while (QLayoutItem *item = m_rowsColumn->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        QPointer<CleaningPlanSettingsState> s(m_state);
        std::function<void(const QString &, qint64)> onChange;
        // While saving, the handler stays empty, so every rebuilt row gets a disabled drop-down.
        if (!m_state->saving()) {
            onChange = [s](const QString &element, qint64 minutes) {
                if (s)
                    s->setMinutes(element, minutes);
            };
        }
        for (const CleaningPlanElement &element : m_state->plan().elements) {
            m_rowsColumn->addWidget(qvtCleanPlanSettingRow(element, m_state->minutesByElement(),
                                                           m_state->plan().labelsByMinutes, onChange, m_rows));
        }
    }
    qvtShowHygieneError(m_error, m_state->error());
    QPointer<CleaningPlanSettingsState> s(m_state);
    qvtShowHygieneSave(m_save, m_state->saving(), u"Enregistrer"_s, [s] {
        if (s)
            qvtLaunch(s->save(), "Plan de nettoyage");
    });
}

QCoro::Task<> qvtRunCleaningPlanSettingsDialog(QWidget *context, std::unique_ptr<CleaningPlanSettingsState> state,
                                               std::function<void(const QString &)> notify,
                                               std::function<QCoro::Task<>()> afterSave)
{
    // Only afterSave is set; this dialog has no partial-save case.
    if (state)
        state->afterSave = std::move(afterSave);
    WhiteSiteDialog::Props props;
    props.title = u"Paramètres du plan de nettoyage"_s;
    props.maxWidth = 680;
    props.maxHeight = 700;
    return qvtRunHygieneStateDialog<CleaningPlanSettingsDialog>(context, std::move(state), props, std::move(notify));
}
