/*
 * Turns the backend's "due" reply into the equipment list for one temperature round. The dialog
 * draws one card per item: a photo field, a reading field and a sign button. Each card writes to
 * the state's readings and photos maps, keyed by the item's "id". save walks the due items in
 * order, refuses readings that do not parse, and sends every reading, photo, slot key and service
 * start in one "save_temperature" action. showState refreshes the error line, the save button and
 * the photo fields after each changed signal.
 */
#include "haccp/dashboard_temperature_dialog.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_entry_controls.h"
#include "haccp/hygiene_input.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Items are kept only when they are objects whose "id" is above 0; a missing or non-array "items"
// leaves the list empty.
TemperatureDue qvtTemperatureDueFromReply(const QJsonObject &reply, const QString &callerSlotKey)
{
    TemperatureDue due;
    const QJsonObject progress = asMapStatic(reply.value("progress"_L1));
    const QJsonValue items = reply.value("items"_L1);
    if (items.isArray()) {
        for (const QJsonObject &item : qvtMapList(items)) {
            if (qvtInt(item.value("id"_L1)) > 0)
                due.items.append(item);
        }
    }
    const QJsonValue total = progress.value("equipment_total"_L1);
    due.equipmentTotal = qvtInt(total, due.items.size());
    // The item count is the fallback when "equipment_total" is absent or null. With no total and 3
    // valid items the total is 3; with "equipment_total": 5 it stays 5.
    if (total.isUndefined() || total.isNull())
        due.equipmentTotal = due.items.size();
    // The slot key is taken in this order: the reply's "entry_slot_key", then the caller's trimmed
    // key, then "next_slot_key". With "" from the reply and caller " midi " it becomes "midi".
    due.slotKey = qvtString(progress.value("entry_slot_key"_L1));
    if (due.slotKey.isEmpty())
        due.slotKey = callerSlotKey.trimmed();
    if (due.slotKey.isEmpty())
        due.slotKey = qvtString(progress.value("next_slot_key"_L1));
    due.serviceStart = qvtString(progress.value("service_start_sql"_L1));
    return due;
}

DashboardTemperatureDialogState::DashboardTemperatureDialogState(QPointer<QVTMobileApiClient> client,
                                                                 TemperatureDue due, QObject *parent)
    : HygieneSaveState(parent)
    , m_client(std::move(client))
    , m_due(std::move(due))
{
}

// The cleaned text is stored even when it is empty, and returned so the field can show it in place
// of what was typed.
QString DashboardTemperatureDialogState::setReading(qint64 id, const QString &typed)
{
    const QString cleaned = sanitizeTemperatureInput(typed);
    m_readings.insert(id, cleaned);
    return cleaned;
}

// An id with no reading yet gives an empty string to toggleTemperatureSign; the result goes
// through setReading, so it is cleaned and stored.
QString DashboardTemperatureDialogState::toggleSign(qint64 id)
{
    return setReading(id, toggleTemperatureSign(m_readings.value(id)));
}

// nullopt removes the entry. changed makes the screen re-read every photo field.
void DashboardTemperatureDialogState::setPhoto(qint64 id, std::optional<QString> photo)
{
    if (photo)
        m_photos.insert(id, *photo);
    else
        m_photos.remove(id);
    Q_EMIT changed();
}

std::optional<QString> DashboardTemperatureDialogState::photo(qint64 id) const
{
    // The contains test keeps "no photo" apart from a stored empty string, which value() alone
    // could not do.
    if (!m_photos.contains(id))
        return std::nullopt;
    return m_photos.value(id);
}

QCoro::Task<> DashboardTemperatureDialogState::save()
{
    if (m_saving)
        co_return;
    QJsonArray readings;
    bool photoWithoutReading = false;
    // Only the due items are walked, in their order, so a reading stored for any other id is never
    // sent.
    for (const QJsonObject &item : std::as_const(m_due.items)) {
        const qint64 id = qvtInt(item.value("id"_L1));
        const QString value = sanitizeTemperatureInput(m_readings.value(id).trimmed());
        // An empty reading skips the item; if that item still has a photo, this is flagged and
        // refused once the loop ends.
        if (value.isEmpty()) {
            if (m_photos.contains(id))
                photoWithoutReading = true;
            continue;
        }
        // The first reading that does not parse stops the save, and the message names that
        // equipment, or "-" when it has no name.
        if (!readTemperatureInput(value)) {
            // "-" or "." alone would be stored as a reading by a lenient backend.
            m_error = u"Température invalide pour « %1 »."_s.arg(qvtString(item.value("nom_appareil"_L1), u"-"_s));
            Q_EMIT changed();
            co_return;
        }
        readings.append(QJsonObject{{u"id"_s, id}, {u"temperature"_s, value}});
    }
    // This is checked before the empty case. One photo and no reading at all gives this message,
    // not "at least one".
    if (photoWithoutReading) {
        m_error = u"Saisissez la température des équipements photographiés."_s;
        Q_EMIT changed();
        co_return;
    }
    if (readings.isEmpty()) {
        m_error = u"Saisissez au moins une température."_s;
        Q_EMIT changed();
        co_return;
    }
    // JSON object keys must be strings, so photos are keyed by the decimal form of the equipment
    // id, e.g. 12 becomes "12".
    QJsonObject extra{{u"items"_s, readings}};
    if (!m_photos.isEmpty()) {
        QJsonObject photos;
        for (auto it = m_photos.cbegin(); it != m_photos.cend(); ++it)
            photos.insert(QString::number(it.key()), it.value());
        extra.insert(u"photos"_s, photos);
    }
    // The slot key and service start are sent only when known; an empty one is left out.
    if (!m_due.slotKey.isEmpty())
        extra.insert(u"slot_key"_s, m_due.slotKey);
    if (!m_due.serviceStart.isEmpty())
        extra.insert(u"service_start_sql"_s, m_due.serviceStart);
    auto saving = runSave(
        m_client,
        [extra](QVTMobileApiClient &client) { return dashboardHygieneAction(client, u"save_temperature"_s, extra); },
        {u"Relevé enregistré."_s, u"Erreur d'enregistrement."_s, HygieneBlankRefusal::AsSent});
    co_await std::move(saving);
}

// ---- screen ---------------------------------------------------------------------------------------

DashboardTemperatureDialog::DashboardTemperatureDialog(DashboardTemperatureDialogState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"temperatureDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const TemperatureDue &due = state->due();
    // With no items only one line is shown and the constructor returns early. m_save and m_error
    // then stay null and changed is not connected. Fewer than 1 in the total means no equipment;
    // otherwise the round is already complete.
    if (due.items.isEmpty()) {
        auto *line = new QLabel(due.equipmentTotal < 1 ? u"Aucun équipement à relever."_s : u"Relevé complet."_s, this);
        line->setObjectName(u"temperatureEmpty"_s);
        column->addWidget(line);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(420);
    auto *list = new QWidget;
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    QPointer<DashboardTemperatureDialogState> s(state);
    for (const QJsonObject &item : due.items) {
        const qint64 id = qvtInt(item.value("id"_L1));
        auto *card = new QFrame(list);
        card->setObjectName(u"temperatureCard"_s);
        card->setStyleSheet(u"#temperatureCard{background:%1;border-radius:8px;}"_s.arg(KitColor::paleFill.name()));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(10, 8, 10, 8);
        HygienePhotoFieldConfig photo;
        photo.compact = true;
        photo.photo = state->photo(id);
        photo.onChanged = [s, id](std::optional<QString> p) {
            if (s)
                s->setPhoto(id, std::move(p));
        };
        auto *photoField = new HygienePhotoField(photo, card);
        // The id stored on the widget lets showState find each photo field's entry in the state's
        // photos.
        photoField->setProperty("equipmentId", id);
        m_photoFields.append(photoField);
        row->addWidget(photoField);
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(qvtString(item.value("nom_appareil"_L1), u"-"_s), card);
        name->setFont(qvtFontIn(this, 14, 700));
        texts->addWidget(name);
        const QString target = qvtString(item.value("target_label"_L1));
        if (!target.isEmpty())
            texts->addWidget(new QLabel(target, card));
        row->addLayout(texts, 1);
        auto *field = new QLineEdit(card);
        field->setObjectName(u"temperatureReading"_s);
        field->setProperty("equipmentId", id);
        field->setPlaceholderText(u"-10.0"_s);
        field->setAlignment(Qt::AlignRight);
        field->setFixedWidth(96);
        // textEdited fires only for user edits, not for setText, so writing the cleaned text back
        // here does not loop.
        connect(field, &QLineEdit::textEdited, field, [s, id, field](const QString &typed) {
            if (!s)
                return;
            const QString cleaned = s->setReading(id, typed);
            if (cleaned != typed)
                field->setText(cleaned);
        });
        row->addWidget(field);
        // The state already holds the toggled value, so the button only needs to show it in the
        // field.
        auto *sign = new TemperatureSignButton([s, id, field] {
            if (s)
                field->setText(s->toggleSign(id));
        });
        row->addWidget(new TemperatureControl(sign, 0, qvtAlpha(KitColor::navy, 0.2), card));
        cards->addWidget(card);
    }
    scroll->setWidget(list);
    column->addWidget(scroll);
    const HygieneSaveFooter foot = qvtAddHygieneSaveFooter(column, this, u"temperatureError"_s, u"temperatureSave"_s);
    m_error = foot.error;
    m_save = foot.save;
    connect(state, &DashboardTemperatureDialogState::changed, this, &DashboardTemperatureDialog::showState);
    showState();
}

void DashboardTemperatureDialog::showState()
{
    // m_save is null when the list was empty, and then there is nothing to refresh.
    if (!m_state || !m_save)
        return;
    m_error->setText(m_state->error());
    m_error->setVisible(!m_state->error().isEmpty());
    QPointer<DashboardTemperatureDialogState> s(m_state);
    qvtShowHygieneSave(m_save, m_state->saving(), u"Enregistrer"_s, [s] {
        if (s)
            qvtLaunch(s->save(), "Relevé de température");
    });
    // m_photoFields holds only HygienePhotoField widgets, which makes the static_cast hold. Each
    // one is reset from the state and is locked while a save runs.
    for (QWidget *w : std::as_const(m_photoFields)) {
        auto *field = static_cast<HygienePhotoField *>(w);
        HygienePhotoFieldConfig config = field->state()->config();
        config.enabled = !m_state->saving();
        config.photo = m_state->photo(w->property("equipmentId").toLongLong());
        field->setConfig(config);
    }
}
