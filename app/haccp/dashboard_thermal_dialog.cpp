/*
 * One dialog for three timed temperature records, chosen by the kind string: "decongelation"
 * (thawing), "refroidissement" (cooling), and any other kind gives reheating. The state holds the
 * product, equipment, two times and two temperatures. Each setter cleans its input, emits changed
 * and returns the cleaned text, and the screen writes that text back into the editor. showState
 * turns the conformity message into a green, amber or red display and refreshes the save button.
 * save checks the fields, sends them with hygieneSaveThermal, and emits saved with the reply. The
 * dialog then pops with that reply, which qvtOpenThermalDialog returns to its caller.
 */
#include "haccp/dashboard_thermal_dialog.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/badges.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_entry_controls.h"
#include "haccp/hygiene_input.h"
#include "haccp/hygiene_save.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

#include <tuple>

using namespace Qt::Literals::StringLiterals;

// The list always starts with the empty "Aucun équipement" choice. Names are repaired, then empty
// ones and case-insensitive repeats are dropped, keeping the first spelling: "Four", "four", ""
// gives [("", "Aucun équipement"), ("Four", "Four")].
QList<std::pair<QString, QString>> qvtThermalEquipmentChoices(const QList<QJsonObject> &items)
{
    QList<std::pair<QString, QString>> choices{{QString(), u"Aucun équipement"_s}};
    QSet<QString> seen;
    for (const QJsonObject &item : items) {
        const QString name = repairMojibake(qvtString(item.value("nom_appareil"_L1)));
        if (name.isEmpty() || seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        choices.append({name, name});
    }
    return choices;
}

// ---- state ---------------------------------------------------------------------------------------

DashboardThermalDialogState::DashboardThermalDialogState(QPointer<QVTMobileApiClient> client, QString kind,
                                                         QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_kind(kind.trimmed().toLower())
{
}

// The kind was trimmed and lowercased in the constructor, so " Refroidissement " matches here; any
// kind other than the first two gets the reheating title.
QString DashboardThermalDialogState::title() const
{
    if (m_kind == "decongelation"_L1)
        return u"Nouvelle décongélation"_s;
    if (m_kind == "refroidissement"_L1)
        return u"Nouveau refroidissement"_s;
    return u"Nouveau réchauffement"_s;
}

QString DashboardThermalDialogState::startLabel() const
{
    return m_kind == "decongelation"_L1 ? u"Température initiale"_s : u"Température"_s;
}

QString DashboardThermalDialogState::startHint() const
{
    return m_kind == "decongelation"_L1 ? u"Ex: -18.0"_s : u"Ex: 12.0"_s;
}

QString DashboardThermalDialogState::endLabel() const
{
    return m_kind == "decongelation"_L1 ? u"Température finale"_s : u"Température"_s;
}

// For kinds other than thawing and cooling, the example end temperature is the hot one.
QString DashboardThermalDialogState::endHint() const
{
    if (m_kind == "decongelation"_L1)
        return u"Ex: 4.0"_s;
    return m_kind == "refroidissement"_L1 ? u"Ex: 8.0"_s : u"Ex: 68.0"_s;
}

// Each setter emits changed, so the conformity display follows every keystroke, not only saves.
QString DashboardThermalDialogState::setStartTime(const QString &typed)
{
    startTime = maskHmInput(typed);
    Q_EMIT changed();
    return startTime;
}

QString DashboardThermalDialogState::setEndTime(const QString &typed)
{
    endTime = maskHmInput(typed);
    Q_EMIT changed();
    return endTime;
}

QString DashboardThermalDialogState::setStartTemp(const QString &typed)
{
    startTemp = sanitizeTemperatureInput(typed);
    Q_EMIT changed();
    return startTemp;
}

QString DashboardThermalDialogState::setEndTemp(const QString &typed)
{
    endTemp = sanitizeTemperatureInput(typed);
    Q_EMIT changed();
    return endTemp;
}

// The message is built from the raw typed fields, so it can change while a field is half typed.
QString DashboardThermalDialogState::conformityMessage() const
{
    return thermalConformityMessage(m_kind, startTime, endTime, startTemp, endTemp);
}

// Green is shown only for thawing, with no conformity message and both temperatures parsing as
// numbers.
bool DashboardThermalDialogState::showsThawingOk() const
{
    return m_kind == "decongelation"_L1 && conformityMessage().isEmpty() && readTemperatureInput(startTemp)
           && readTemperatureInput(endTemp);
}

QCoro::Task<> DashboardThermalDialogState::save()
{
    if (m_saving)
        co_return;
    // The product is trimmed only here, since the editor stores it raw. An empty normalized time
    // is treated as an invalid format.
    const QString name = product.trimmed();
    const QString start = normalizeHmInput(startTime);
    const QString end = normalizeHmInput(endTime);
    const QString from = sanitizeTemperatureInput(startTemp.trimmed());
    const QString to = sanitizeTemperatureInput(endTemp.trimmed());
    // The checks run in this order and the first failure wins; when all pass, the earlier error is
    // cleared.
    if (name.isEmpty()) {
        m_error = u"Nom du produit obligatoire."_s;
    } else if (start.isEmpty() || end.isEmpty()) {
        m_error = u"Format heure invalide. Utilisez HH:MM (ex: 12:00)."_s;
    } else if (!readTemperatureInput(from) || !readTemperatureInput(to)) {
        m_error = u"Températures de début et de fin obligatoires."_s;
    } else {
        m_error.clear();
    }
    if (!m_error.isEmpty()) {
        Q_EMIT changed();
        co_return;
    }
    // The state belongs to the dialog, which can be destroyed during the await, so the saved
    // signal is emitted only if it still exists.
    QPointer self(this);
    // m_saving and m_error are handed to qvtHygieneSaveRun by reference. The lambda sends the
    // checked and normalized values, and the equipment trimmed.
    auto sending = qvtHygieneSaveRun(
        this, m_saving, m_error, m_client,
        [&](QVTMobileApiClient &client) {
            return hygieneSaveThermal(client, m_kind, name, start, end, from, to, equipment.trimmed());
        },
        u"Erreur d'enregistrement."_s, HygieneBlankRefusal::AsSent);
    const std::optional<QJsonObject> reply = co_await std::move(sending);
    // A nullopt reply means the save did not go through; the dialog then stays open with whatever
    // error was set.
    if (!self || !reply)
        co_return;
    Q_EMIT saved(*reply);
}

// ---- screen --------------------------------------------------------------------------------------

namespace {

// Builds a labelled field with an optional sign button placed beside its editor.
WhiteField *thermalDialogField(const QString &label, const QString &hint, const QString &name, QWidget *parent,
                               QWidget *sign = nullptr)
{
    WhiteField::Props props;
    props.label = label;
    props.hint = hint;
    props.signButton = sign;
    auto *field = new WhiteField(props, parent);
    field->setObjectName(name);
    return field;
}

// Follows a field's typing through a clean-up: the cleaned text replaces
// what was typed when they differ.
void thermalDialogBind(WhiteField *field, std::function<QString(const QString &)> clean)
{
    // Only user edits trigger this. The cleaner also stores the value in the state, and the field
    // is rewritten only when cleaning changed it.
    QObject::connect(field->editor(), &QLineEdit::textEdited, field, [field, clean](const QString &typed) {
        const QString cleaned = clean(typed);
        if (cleaned != typed)
            field->setText(cleaned);
    });
}

} // namespace

DashboardThermalDialog::DashboardThermalDialog(QPointer<QVTMobileApiClient> client, QString kind,
                                               QList<std::pair<QString, QString>> equipmentChoices, QWidget *parent)
    : QWidget(parent)
    , m_state(new DashboardThermalDialogState(std::move(client), std::move(kind), this))
{
    setObjectName(u"thermalDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QPointer<DashboardThermalDialogState> state(m_state);

    m_product = thermalDialogField(u"Nom du produit"_s, u"Ex: Sauce tomate"_s, u"thermalProduct"_s, this);
    // The product is stored exactly as typed, with no cleaning and no changed signal.
    connect(m_product->editor(), &QLineEdit::textEdited, this, [state](const QString &t) {
        if (state)
            state->product = t;
    });
    column->addWidget(m_product);

    auto *equipmentLabel = new QLabel(u"Équipement (optionnel)"_s, this);
    equipmentLabel->setObjectName(u"thermalEquipmentCaption"_s);
    equipmentLabel->setStyleSheet(u"color:%1;"_s.arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
    column->addWidget(equipmentLabel);
    ModalDropdownField::Props equipment;
    // The empty value matches the "Aucun équipement" entry that qvtThermalEquipmentChoices puts
    // first.
    equipment.value = QString();
    for (const auto &[value, label] : equipmentChoices)
        equipment.items.append(DropdownEntry{value, label, {}});
    QPointer<DashboardThermalDialog> self(this);
    // Besides storing the choice in the state, the picked value is written back into the
    // dropdown's props so it shows what was picked.
    equipment.onChanged = [self](const QVariant &value) {
        if (!self)
            return;
        self->m_state->equipment = value.toString();
        ModalDropdownField::Props props = self->m_equipment->props();
        props.value = value;
        self->m_equipment->setProps(props);
    };
    m_equipment = new ModalDropdownField(equipment, this);
    m_equipment->setObjectName(u"thermalEquipment"_s);
    column->addWidget(m_equipment);

    // Each reading stands beside its own time: the start row, then the end row.
    auto *startSign = new TemperatureSignButton([self] {
        if (self)
            self->m_startTemp->setText(self->m_state->setStartTemp(toggleTemperatureSign(self->m_state->startTemp)));
    });
    auto *endSign = new TemperatureSignButton([self] {
        if (self)
            self->m_endTemp->setText(self->m_state->setEndTemp(toggleTemperatureSign(self->m_state->endTemp)));
    });
    m_startTime = thermalDialogField(u"Commencé à"_s, u"HH:MM"_s, u"thermalStartTime"_s, this);
    m_startTemp = thermalDialogField(m_state->startLabel(), m_state->startHint(), u"thermalStartTemp"_s, this, startSign);
    m_endTime = thermalDialogField(u"Terminé à"_s, u"HH:MM"_s, u"thermalEndTime"_s, this);
    m_endTemp = thermalDialogField(m_state->endLabel(), m_state->endHint(), u"thermalEndTemp"_s, this, endSign);
    // Each row pairs a time and its reading at equal stretch: start row first, then end row.
    for (const auto &[time, temp, name] : {std::tuple{m_startTime, m_startTemp, u"thermalStartRow"_s},
                                           std::tuple{m_endTime, m_endTemp, u"thermalEndRow"_s}}) {
        auto *row = new QWidget(this);
        row->setObjectName(name);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(time, 1);
        line->addWidget(temp, 1);
        column->addWidget(row);
    }
    // Once the state is gone the typed text passes through unchanged.
    thermalDialogBind(m_startTime, [state](const QString &t) { return state ? state->setStartTime(t) : t; });
    thermalDialogBind(m_endTime, [state](const QString &t) { return state ? state->setEndTime(t) : t; });
    thermalDialogBind(m_startTemp, [state](const QString &t) { return state ? state->setStartTemp(t) : t; });
    thermalDialogBind(m_endTemp, [state](const QString &t) { return state ? state->setEndTemp(t) : t; });

    m_conformity = new QLabel(this);
    m_conformity->setObjectName(u"thermalConformity"_s);
    m_conformity->setWordWrap(true);
    column->addWidget(m_conformity);
    // The banner starts hidden; showState shows it only for thawing when there is a message.
    m_thawingAlert = new ModalAlertBanner({}, this);
    m_thawingAlert->setObjectName(u"thermalThawingAlert"_s);
    m_thawingAlert->hide();
    column->addWidget(m_thawingAlert);
    const HygieneSaveFooter foot = qvtAddHygieneSaveFooter(column, this, u"thermalError"_s, u"thermalSave"_s);
    m_error = foot.error;
    m_save = foot.save;

    connect(m_state, &DashboardThermalDialogState::changed, this, &DashboardThermalDialog::showState);
    // The reply travels in the pop result as a QVariant, which qvtOpenThermalDialog converts back
    // to an object.
    connect(m_state, &DashboardThermalDialogState::saved, this,
            [this](const QJsonObject &reply) { qvtPopDialog(this, QVariant(reply)); });
    showState();
}

void DashboardThermalDialog::showState()
{
    const QString message = m_state->conformityMessage();
    const bool thawing = m_state->kind() == "decongelation"_L1;
    // A thawing above the limit: the red alert banner; the other kinds'
    // reports in amber; a thawing within the limit in green.
    QString boxText;
    QColor tone;
    // Four outcomes: thawing with no message and both readings parsing shows the green line;
    // another kind with a message shows it in amber; thawing with a message shows the red banner
    // below; otherwise nothing is shown.
    if (m_state->showsThawingOk()) {
        tone = KitColor::green;
        boxText = u"Températures relevées dans la limite de +4 °C."_s;
    } else if (!message.isEmpty() && !thawing) {
        tone = KitColor::amber;
        boxText = message;
    }
    m_conformity->setText(boxText);
    m_conformity->setVisible(!boxText.isEmpty());
    if (!boxText.isEmpty())
        m_conformity->setStyleSheet(u"QLabel{background:%1;color:%2;border-radius:8px;padding:8px;}"_s.arg(
            qvtAlpha(tone, 0.10).name(QColor::HexArgb), tone.name()));
    // warning set to false gives the banner its non-warning style, the red one per the comment
    // above.
    const bool alert = thawing && !message.isEmpty();
    if (alert) {
        ModalAlertBanner::Props banner = m_thawingAlert->props();
        banner.text = message;
        banner.warning = false;
        m_thawingAlert->setProps(banner);
    }
    m_thawingAlert->setVisible(alert);
    qvtShowHygieneError(m_error, m_state->error());
    QPointer<DashboardThermalDialogState> state(m_state);
    qvtShowHygieneSave(m_save, m_state->saving(), u"Enregistrer"_s, [state] {
        if (state)
            qvtLaunch(state->save(), "Enregistrement thermique");
    });
}

QString DashboardThermalDialog::conformityText() const
{
    // isHidden is used rather than isVisible so the text can be read even while the dialog itself
    // is not shown.
    if (!m_thawingAlert->isHidden())
        return m_thawingAlert->props().text;
    return m_conformity->isHidden() ? QString() : m_conformity->text();
}

QCoro::Task<std::optional<QJsonObject>> qvtOpenThermalDialog(QWidget *context, QPointer<QVTMobileApiClient> client,
                                                            QString kind,
                                                            QList<std::pair<QString, QString>> equipmentChoices)
{
    // The context may be destroyed before the dialog opens, so it is held by a QPointer.
    QPointer<QWidget> where(context);
    if (!where)
        co_return std::nullopt;
    // A state with no client is built only to compute the title; it sends nothing.
    DashboardThermalDialogState titleOnly(nullptr, kind);
    const QString title = titleOnly.title();
    // The factory builds a fresh dialog for the route, with its own state, from the captured
    // copies.
    auto pending = qvtShowBlurDialog(where, [client, kind, equipmentChoices, title](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = title;
        props.maxWidth = 680;
        props.maxHeight = 760;
        props.child = new DashboardThermalDialog(client, kind, equipmentChoices);
        return new WhiteSiteDialog(props, route);
    });
    const std::optional<QVariant> result = co_await std::move(pending);
    // Closing without saving gives no result or a non-object result, and either one is reported as
    // nullopt.
    if (!result || !result->canConvert<QJsonObject>())
        co_return std::nullopt;
    co_return result->value<QJsonObject>();
}
