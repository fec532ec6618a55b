// The "Zones" settings card and the zone dialog.

#include "kitchen/preparation_zones_settings.h"

#include "client/mobile_api_client.h"
#include "client/mobile_api_client_zones.h"
#include "client/notices.h"
#include "frame/icons.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;


namespace {

// zonesRed colours the delete icon, the error texts and the delete button; zonesInk fills the add
// and save button.
const QColor zonesRed{0xFF, 0x69, 0x61};
const QColor zonesInk{0x11, 0x19, 0x29};

// A small outlined square with an icon in a colour, and a tooltip.
class ZoneIconButton : public TapWidget
{
public:
    // The tooltip text also becomes the accessible name, so the icon-only button has a label for
    // screen readers. The 8-pixel ripple radius matches the 8-pixel corner of the border drawn in
    // paintEvent.
    ZoneIconButton(const QString &icon, const QColor &color, const QString &tip, std::function<void()> onTap,
                   QWidget *parent)
        : TapWidget(parent)
        , m_icon(icon)
        , m_color(color)
    {
        setToolTip(tip);
        setAccessibleName(tip);
        setTapAction(std::move(onTap));
        setFixedSize(32, 30);
        setRippleRadius(8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(qvtThemeAt(this).border, 1));
        p.setBrush(Qt::NoBrush);
        // Insetting by half a pixel puts the 1-pixel pen on whole pixel rows, so the antialiased
        // border stays sharp and is not clipped at the widget edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // The 16×16 icon sits centred in the 32×30 button: (32−16)/2 = 8 and (30−16)/2 = 7.
        qvtPaintIcon(p, QRectF(8, 7, 16, 16), m_icon, m_color);
        // The ripple is painted last so it covers both the border and the icon.
        paintRipple(p, QRectF(rect()));
    }

private:
    QString m_icon;
    QColor m_color;
};

// Word-wrapped label whose text colour is set through the WindowText palette role, which affects
// only this label.
QLabel *zonesLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

} // namespace

// ---- card state ---------------------------------------------------------------------------

PreparationZonesSettingsState::PreparationZonesSettingsState(PreparationZonesSettingsConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
}

// Adding is offered only to editors, after a successful load, and below the limit. For example,
// with kPreparationZonesMax at 10 and 10 zones, 10 < 10 fails and the add button gets no action.
bool PreparationZonesSettingsState::canAdd() const
{
    return m_config.canEdit && !loading && error.isEmpty() && zones.size() < kPreparationZonesMax;
}

QCoro::Task<> PreparationZonesSettingsState::load()
{
    // Each await can outlive the state, so members are touched again only after the self check
    // below.
    QPointer self(this);
    std::optional<QList<PreparationZone>> list;
    qint64 stored = 0;
    try {
        if (!m_config.apiClient)
            throw std::runtime_error("no client");
        // The client is re-checked after the first await because it may be destroyed while the
        // list request is pending. A missing client is thrown so it takes the same failure path as
        // a request error.
        QPointer<QVTMobileApiClient> client = m_config.apiClient;
        list = co_await preparationZones(*client);
        if (!client)
            throw std::runtime_error("no client");
        stored = co_await devicePreparationZone(*client);
    } catch (...) {
        // A failure in either request discards the list, so a half-finished load is reported as an
        // error rather than shown.
        list.reset();
    }
    if (!self)
        co_return;
    // On failure, loading ends with an error text; render then shows the message and the retry
    // button instead of the zones.
    if (!list) {
        loading = false;
        error = u"Impossible de charger les zones."_s;
        Q_EMIT changed();
        co_return;
    }
    zones = *list;
    // The stored device zone and the fresh list go to PreparationZone::deviceSelection, which
    // yields the id the select shows.
    deviceZoneId = PreparationZone::deviceSelection(zones, stored);
    loading = false;
    error.clear();
    Q_EMIT changed();
    // The callback runs only after a successful load, with the same list the card displays.
    if (m_config.onZonesChanged)
        m_config.onZonesChanged(zones);
}

QCoro::Task<> PreparationZonesSettingsState::assign(QString value)
{
    QPointer self(this);
    // QString::toLongLong gives 0 for text that is not a number. For example, " 12 " trims to 12,
    // and "x" gives 0.
    const qint64 id = value.trimmed().toLongLong();
    bool ok = false;
    try {
        if (!m_config.apiClient)
            throw std::runtime_error("no client");
        co_await assignDevicePreparationZone(*m_config.apiClient, id);
        ok = true;
    } catch (...) {
    }
    // If the state was destroyed during the request, nothing more happens, not even a notice.
    if (!self)
        co_return;
    // On failure, deviceZoneId keeps its previous value and changed() is not emitted; only the
    // danger notice appears.
    if (!ok) {
        qvtShowNotice(noticeContext(), u"Impossible d’enregistrer la zone de cet appareil."_s, QVTNoticeTone::danger);
        co_return;
    }
    // The id is stored and the card redrawn only after the request succeeded.
    deviceZoneId = id;
    Q_EMIT changed();
    qvtShowNotice(noticeContext(), u"Zone de cet appareil enregistrée."_s, QVTNoticeTone::success);
}

void PreparationZonesSettingsState::adoptDialogResult(const QList<PreparationZone> &list,
                                                      const std::optional<PreparationZone> &zone, bool deleting)
{
    // The device selection is recomputed from the returned list and the current id. It is finished
    // before changed() reaches render.
    deviceZoneId = PreparationZone::deviceSelection(list, deviceZoneId);
    zones = list;
    // Clearing the error lets the card show the returned list even if an earlier load had failed.
    error.clear();
    Q_EMIT changed();
    if (m_config.onZonesChanged)
        m_config.onZonesChanged(zones);
    // zone is the one the dialog was opened with. No zone means an add; with a zone, deleting
    // picks the deletion text and otherwise the rename text. For example, openZoneDialog(zone,
    // true) gives "Zone supprimée.".
    const QString text = deleting && zone ? u"Zone supprimée."_s : (!zone ? u"Zone ajoutée."_s : u"Zone renommée."_s);
    qvtShowNotice(noticeContext(), text, QVTNoticeTone::success);
}

// ---- card ------------------------------------------------------------------------------------

PreparationZonesSettings::PreparationZonesSettings(Config config, QWidget *parent, bool loadNow)
    : QWidget(parent)
    , m_state(new PreparationZonesSettingsState(std::move(config), this))
{
    setObjectName(u"preparationZonesSettings"_s);
    // Notices from the state show on this card rather than on the bare QObject.
    m_state->context = this;
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The rebuild is queued, so it runs after the emitting code has returned rather than inside
    // it. render destroys every child widget, including a select or retry button whose callback
    // may have caused the change.
    connect(m_state, &PreparationZonesSettingsState::changed, this, [this] {
        QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
    });
    // The first render happens while loading is still true, so the card shows only its title and,
    // for editors, the add button.
    render();
    if (loadNow)
        qvtLaunch(m_state->load(), "zones de préparation");
}

void PreparationZonesSettings::render()
{
    // Old widgets are hidden at once but deleted with deleteLater, so none is destroyed while an
    // event involving it is still being handled.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const ThemePalette &palette = qvtThemeAt(this);
    const bool canEdit = m_state->config().canEdit;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The zones and the device select appear only after a successful load; while loading, the body
    // is empty.
    if (!m_state->loading && m_state->error.isEmpty()) {
        if (m_state->zones.isEmpty()) {
            auto *empty = zonesLabel(u"Aucune zone créée."_s, qvtFont(14, 400), palette.textMuted, body);
            empty->setObjectName(u"zonesEmpty"_s);
            column->addWidget(empty);
        }
        for (const PreparationZone &zone : std::as_const(m_state->zones)) {
            auto *row = new QHBoxLayout;
            auto *name = zonesLabel(zone.name, qvtFont(15, 600), palette.text, body);
            name->setObjectName(u"zoneName"_s);
            row->addWidget(name, 1);
            if (canEdit) {
                row->addWidget(new ZoneIconButton(u"edit-2"_s, palette.text, u"Renommer la zone"_s,
                                                  [this, zone] { openZoneDialog(zone, false); }, body));
                row->addWidget(new ZoneIconButton(u"trash-2"_s, zonesRed, u"Supprimer la zone"_s,
                                                  [this, zone] { openZoneDialog(zone, true); }, body));
            }
            column->addLayout(row);
        }
        // The device select exists only when there is at least one zone. Each item's value is the
        // zone id as text, and its label is the name.
        if (!m_state->zones.isEmpty()) {
            QList<QVTModalSelectItem> items;
            for (const PreparationZone &zone : std::as_const(m_state->zones))
                items.append({QString::number(zone.id), zone.name, {}});
            // The callback holds a QPointer to the state rather than this, so a late call after
            // the state is gone does nothing.
            QPointer<PreparationZonesSettingsState> state = m_state;
            auto *select = new SettingsSelect({.label = u"Zone de cet appareil"_s,
                                               .value = QString::number(m_state->deviceZoneId),
                                               .height = 36,
                                               .items = items,
                                               .onChanged =
                                                   [state](const QString &value) {
                                                       if (state)
                                                           qvtLaunch(state->assign(value), "zone de cet appareil");
                                                   }},
                                              body);
            select->setObjectName(u"deviceZoneSelect"_s);
            column->addWidget(select);
        }
    }
    // load does not reset loading or error before awaiting, so after a retry tap this message
    // stays until the new load ends.
    if (!m_state->error.isEmpty()) {
        auto *error = zonesLabel(m_state->error, qvtFont(14, 500), zonesRed, body);
        error->setObjectName(u"zonesError"_s);
        column->addWidget(error);
        QPointer<PreparationZonesSettingsState> state = m_state;
        auto *retry = new QVTCardActionButton({.onPressed = [state] {
                                                   if (state)
                                                       qvtLaunch(state->load(), "zones de préparation");
                                               },
                                               .label = u"Réessayer"_s,
                                               .style = {.foreground = palette.text,
                                                         .border = qvtAlpha(palette.text, 0.2)}},
                                              body);
        retry->setAccessibleName(u"Réessayer"_s);
        column->addWidget(retry, 0, Qt::AlignLeft);
    }
    QWidget *trailing = nullptr;
    if (canEdit) {
        // When canAdd() is false, onAdd stays an empty std::function handed to the button.
        std::function<void()> onAdd;
        if (m_state->canAdd())
            onAdd = [this] { openZoneDialog(); };
        auto *add = new SettingsAddButton({.onTap = onAdd});
        add->setObjectName(u"zonesAdd"_s);
        trailing = add;
    }
    // Each render adds one fresh card, the only item in m_layout.
    m_layout->addWidget(new SettingsSectionCard({.title = u"Zones"_s, .child = body, .trailing = trailing}, this));
}

void PreparationZonesSettings::openZoneDialog(std::optional<PreparationZone> zone, bool deleting)
{
    QPointer<PreparationZonesSettings> self(this);
    QPointer<QVTMobileApiClient> client = m_state->config().apiClient;
    // The coroutine lambda has no captures and takes everything as parameters. Its frame therefore
    // holds its own copies, not references into the lambda object, which is gone once flow(...)
    // returns. The card and client are held as QPointer because the dialog can stay open while
    // either is destroyed.
    auto flow = [](QPointer<PreparationZonesSettings> self, QPointer<QVTMobileApiClient> client,
                   std::optional<PreparationZone> zone, bool deleting) -> QCoro::Task<> {
        QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(self, [client, zone, deleting](DialogRoute *) {
            auto *body = new PreparationZoneDialog(client, zone, deleting);
            return new WhiteSiteDialog({.title = body->title(),
                                        .child = body,
                                        .maxWidth = 540,
                                        .maxHeight = 640,
                                        .fitToScreen = true});
        });
        // The flow ends without touching the card in three cases: the dialog closed with no value,
        // the card is gone, or the value is not a zone list.
        const std::optional<QVariant> result = co_await std::move(shown);
        if (!self || !result || !result->canConvert<QList<PreparationZone>>())
            co_return;
        // The original zone and deleting flag are passed on so the notice can say what was done.
        self->state()->adoptDialogResult(result->value<QList<PreparationZone>>(), zone, deleting);
    };
    qvtLaunch(flow(self, client, std::move(zone), deleting), "zone de préparation");
}

// ---- dialog -------------------------------------------------------------------------------------

PreparationZoneDialogState::PreparationZoneDialogState(QVTMobileApiClient *client, std::optional<PreparationZone> zone,
                                                       bool deleting, QObject *parent)
    : QObject(parent)
    , name(zone ? zone->name : QString())
    , m_client(client)
    , m_zone(std::move(zone))
    , m_deleting(deleting)
{
}

QCoro::Task<> PreparationZoneDialogState::submit()
{
    const QString trimmed = name.trimmed();
    // Taps are ignored while a request runs. An add or rename with a blank name is ignored too: "
    // " trims to "" and nothing is sent. A delete needs no name.
    if (busy || (!deleting() && trimmed.isEmpty()))
        co_return;
    QPointer self(this);
    busy = true;
    dialogError.clear();
    Q_EMIT changed();
    // deleting() requires m_zone, so both dereferences have a zone; without a zone the change is a
    // create.
    const QJsonObject change = deleting() ? PreparationZone::deleteChange(m_zone->id)
                               : m_zone   ? PreparationZone::renameChange(m_zone->id, trimmed)
                                          : PreparationZone::createChange(trimmed);
    std::optional<QList<PreparationZone>> list;
    QString failure;
    try {
        if (!m_client)
            throw std::runtime_error("no client");
        list = co_await preparationZones(*m_client, change);
    } catch (const QVTApiException &e) {
        // The server's message is shown unless it is blank, in which case the generic text is
        // used.
        failure = e.message.trimmed().isEmpty() ? u"Impossible d’enregistrer la zone."_s : e.message;
    } catch (...) {
        failure = u"Impossible d’enregistrer la zone."_s;
    }
    if (!self)
        co_return;
    // On success, busy stays true and the button keeps loading until finished closes the dialog.
    if (list) {
        Q_EMIT finished(*list);
        co_return;
    }
    // On failure, busy is cleared and the error shown, so the user can edit and submit again.
    busy = false;
    dialogError = failure;
    Q_EMIT changed();
}

PreparationZoneDialog::PreparationZoneDialog(QVTMobileApiClient *client, std::optional<PreparationZone> zone,
                                             bool deleting, QWidget *parent)
    : QWidget(parent)
    , m_state(new PreparationZoneDialogState(client, std::move(zone), deleting, this))
{
    setObjectName(u"preparationZoneDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QPointer<PreparationZoneDialogState> state = m_state;
    // A delete shows a question naming the zone; add and rename show the name field instead.
    if (m_state->deleting()) {
        column->addWidget(zonesLabel(u"Supprimer « "_s + m_state->zone()->name
                                         + u" » et retirer ses associations aux articles, imprimantes et appareils ?"_s,
                                     qvtFont(15, 500), KitColor::navy, this));
    } else {
        m_field = new WhiteField({.label = u"Nom de la zone"_s,
                                  .onChanged = [state](const QString &text) {
                                      if (state)
                                          state->name = text;
                                  },
                                  .onSubmitted = [state](const QString &) {
                                      if (state)
                                          qvtLaunch(state->submit(), "zone de préparation");
                                  }},
                                 this);
        m_field->setObjectName(u"zoneNameField"_s);
        m_field->editor()->setMaxLength(60);
        m_field->setText(m_state->name);
        column->addWidget(m_field);
    }
    // The error label always exists; render hides it while dialogError is empty.
    auto *error = zonesLabel(QString(), qvtFont(14, 500), zonesRed, this);
    error->setObjectName(u"zoneDialogError"_s);
    error->setAutoFillBackground(true);
    QPalette pal = error->palette();
    pal.setColor(QPalette::Window, qvtAlpha(zonesRed, 0.1));
    error->setPalette(pal);
    error->setContentsMargins(8, 6, 8, 6);
    error->setAccessibleDescription(u"live"_s);
    m_error = error;
    column->addWidget(error);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    // One submit action is shared by the main button, and the field's Enter goes to the same
    // state->submit.
    const auto submit = [state] {
        if (state)
            qvtLaunch(state->submit(), "zone de préparation");
    };
    if (m_state->deleting()) {
        // Cancel exists only for deletes and does nothing while busy, so a running delete is not
        // left without its dialog.
        auto *cancel = new OutlineSiteBtn({.label = u"Annuler"_s, .onTap = [this] {
                                               if (!m_state->busy)
                                                   qvtPopDialog(this);
                                           }},
                                          this);
        cancel->setAccessibleName(u"Annuler"_s);
        footer->addWidget(cancel, 1);
    }
    // For example: a delete shows "Supprimer", a rename "Enregistrer", and an add "Ajouter".
    const QString mainLabel = m_state->deleting() ? u"Supprimer"_s : (m_state->zone() ? u"Enregistrer"_s : u"Ajouter"_s);
    auto *main = new SolidSiteBtn({.label = mainLabel,
                                   .onTap = submit,
                                   .background = m_state->deleting() ? zonesRed : zonesInk,
                                   .textColor = QColor(0xF8, 0xFA, 0xFC)},
                                  this);
    main->setObjectName(u"zoneDialogSubmit"_s);
    main->setAccessibleName(mainLabel);
    m_main = main;
    footer->addWidget(main, 1);
    column->addLayout(footer);

    // Here render only updates existing widgets, so it runs directly instead of being queued.
    connect(m_state, &PreparationZoneDialogState::changed, this, [this] { render(); });
    connect(m_state, &PreparationZoneDialogState::finished, this, [this](const QList<PreparationZone> &zones) {
        // The route is popped with the list only when this dialog's route is the current one, so a
        // result never closes another dialog stacked above it.
        if (DialogRoute *route = DialogRoute::of(this); route && route == DialogRoute::current())
            route->pop(QVariant::fromValue(zones));
    });
    render();
}

QString PreparationZoneDialog::title() const
{
    if (m_state->deleting())
        return u"Supprimer la zone"_s;
    return m_state->zone() ? u"Renommer la zone"_s : u"Ajouter une zone"_s;
}

void PreparationZoneDialog::render()
{
    // m_field is null in delete mode, where there is no name field.
    if (m_field)
        m_field->setEnabled(!m_state->busy);
    // m_error is always the QLabel built in the constructor.
    static_cast<QLabel *>(m_error)->setText(m_state->dialogError);
    m_error->setVisible(!m_state->dialogError.isEmpty());
    auto *main = static_cast<SolidSiteBtn *>(m_main);
    // The props are copied, changed and set back, so the label and colours are kept and only the
    // loading flag changes.
    SolidSiteBtn::Props props = main->props();
    props.loading = m_state->busy;
    main->setProps(props);
}

QWidget *qvtPreparationZonesSettingsCard(QVTMobileApiClient *client, bool canEdit,
                                         std::function<void(const QList<PreparationZone> &)> onZonesChanged,
                                         QWidget *parent)
{
    PreparationZonesSettingsConfig config;
    config.apiClient = client;
    config.canEdit = canEdit;
    config.onZonesChanged = std::move(onZonesChanged);
    // The card is built with loadNow left at its default, so the zones start loading at once.
    return new PreparationZonesSettings(std::move(config), parent);
}
