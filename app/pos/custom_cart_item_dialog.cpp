// The custom item dialog.

#include "pos/custom_cart_item_dialog.h"

#include "client/api_exception.h"
#include "frame/modal_select.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"
#include "pos/cart_money_keypad.h"
#include "pos/product_options.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

const QRegularExpression &customPriceDraft()
{
    // The draft pattern also matches the empty string, a lone separator and a trailing one, so a
    // price can be cleared or typed one key at a time: "", ",", "12," and "12,5" match, while
    // "12345" and "1,234" do not. The pattern is built once, on the first call, and shared by the
    // field's formatter and the keypad.
    static const QRegularExpression pattern(u"^[0-9]{0,4}([.,][0-9]{0,2})?$"_s);
    return pattern;
}

const QRegularExpression &customPriceAmount()
{
    // Unlike the draft, this needs at least one digit: "12," and ",5" can be saved, but "" and ","
    // cannot. save() checks it after turning the comma into a point, so the dot branch is the one
    // that actually matches.
    static const QRegularExpression pattern(u"^([0-9]{1,4}([.,][0-9]{0,2})?|[.,][0-9]{1,2})$"_s);
    return pattern;
}

QStringList qvtCustomItemVatRates()
{
    // These are the dropdown entries in order, and setVatRate accepts nothing else, so the default
    // m_vatRate "10" has to stay in this list.
    return {u"4"_s, u"5"_s, u"5.5"_s, u"7"_s, u"10"_s, u"12"_s, u"20"_s, u"21"_s, u"22"_s, u"23"_s};
}

QString qvtCustomItemVatLabel(const QString &rate)
{
    // The copy is needed because replace changes the string in place; every point becomes a comma,
    // e.g. "5.5" gives "5,5 %".
    return QString(rate).replace(u'.', u',') + u" %"_s;
}

CustomCartItemDialog::CustomCartItemDialog(CustomCartItemDialogConfig config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(u"customCartItemDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // When editing an existing line, only the note and the quantity are built, and m_name,
    // m_price, m_keypad, m_vat and m_zonesHost stay null; render() and save() test each pointer
    // before using it.
    if (m_config.item) {
        // This uses the same 1..99 bounds as setQuantity, so render's minus and plus rules hold
        // from the start; e.g. a quantity of 150 shows as 99.
        m_quantity = std::clamp<qint64>(m_config.item->quantity, 1, 99);
        WhiteField::Props note;
        note.label = u"Note"_s;
        note.hint = u"Ajouter une note pour la cuisine"_s;
        m_note = new WhiteField(std::move(note), this);
        m_note->setObjectName(u"customItemNote"_s);
        m_note->editor()->setMaxLength(200);
        m_note->setText(m_config.item->note);
        column->addWidget(m_note);
    } else {
        WhiteField::Props name;
        name.label = u"Nom de l’article"_s;
        name.hint = u"Article personnalisé"_s;
        m_name = new WhiteField(std::move(name), this);
        m_name->setObjectName(u"customItemName"_s);
        m_name->editor()->setMaxLength(60);
        column->addWidget(m_name);

        WhiteField::Props price;
        price.label = u"Prix unitaire TTC"_s;
        price.hint = u"0,00"_s;
        price.keyboardType = KeyboardKind::DecimalUnsigned;
        // A change that leaves the draft pattern is refused: the text stays.
        price.inputFormatters = {[](const TextEditValue &before, const TextEditValue &proposed) {
            // Returning the previous value refuses the edit, e.g. typing a fifth digit into "1234"
            // leaves "1234".
            return customPriceDraft().match(proposed.text).hasMatch() ? proposed : before;
        }};
        m_price = new WhiteField(std::move(price), this);
        m_price->setObjectName(u"customItemPrice"_s);
        column->addWidget(m_price);

        CartMoneyKeypad::Config keypad;
        keypad.controller = m_price->editor();
        // The keypad gets the same draft pattern, so keys pressed on it obey the same rule as
        // typing.
        keypad.pattern = customPriceDraft();
        m_keypad = new CartMoneyKeypad(std::move(keypad), this);
        column->addWidget(m_keypad);

        auto *vatLabel = new QLabel(u"TVA"_s, this);
        vatLabel->setStyleSheet(u"color: %1;"_s.arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
        column->addWidget(vatLabel);
        ModalDropdownField::Props vat;
        vat.value = m_vatRate;
        for (const QString &rate : qvtCustomItemVatRates())
            vat.items.append({rate, qvtCustomItemVatLabel(rate), {}});
        m_vat = new ModalDropdownField(std::move(vat), this);
        m_vat->setObjectName(u"customItemVat"_s);
        column->addWidget(m_vat);

        // This starts as an empty layout; renderZones puts the loading bar, retry button or zone
        // checks into it on each render.
        m_zonesHost = new QVBoxLayout;
        m_zonesHost->setContentsMargins(0, 0, 0, 0);
        column->addLayout(m_zonesHost);
    }
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(u"customItemError"_s);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(u"color: #FF6961;"_s);
    column->addWidget(m_errorLabel);
    column->addStretch(1);

    // The quantity selector and save button are created hidden. They are only shown once
    // buildFrame moves them into the footer, but render() can set their state before that.
    m_quantitySelector = new CartQuantitySelector(this);
    m_quantitySelector->hide();
    m_save = new SolidSiteBtn({}, this);
    m_save->hide();
    m_save->setObjectName(u"customItemSave"_s);
    render();
    // Zones are fetched only for a new article. An edited line never loads them, so its save is
    // enabled through m_config.item instead.
    if (!m_config.item)
        qvtLaunch(loadZones(), "zones de préparation");
}

QString CustomCartItemDialog::title() const
{
    return m_config.item ? m_config.item->name : u"Article personnalisé"_s;
}

QWidget *CustomCartItemDialog::buildFrame()
{
    auto *footer = new QWidget;
    footer->setObjectName(u"customItemFooter"_s);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Each call reparents the selector and the save button into a new footer row, then wraps this
    // widget and that footer in a WhiteSiteDialog.
    m_quantitySelector->setParent(footer);
    m_save->setParent(footer);
    m_quantitySelector->show();
    m_save->show();
    row->addWidget(m_quantitySelector);
    row->addWidget(m_save, 1);
    WhiteSiteDialog::Props props;
    props.title = title();
    props.child = this;
    props.footer = footer;
    props.maxWidth = 680;
    props.maxHeight = 640;
    props.liftFooter = true;
    return new WhiteSiteDialog(std::move(props));
}

void CustomCartItemDialog::setQuantity(qint64 quantity)
{
    m_quantity = std::clamp<qint64>(quantity, 1, 99);
    render();
}

void CustomCartItemDialog::setVatRate(const QString &rate)
{
    // A value outside the offered rates is ignored, so m_vatRate keeps its previous value.
    if (!qvtCustomItemVatRates().contains(rate))
        return;
    m_vatRate = rate;
    render();
}

void CustomCartItemDialog::toggleZone(qint64 id)
{
    // While a save is in progress the zone selection is frozen, matching the disabled zone checks.
    if (m_saving)
        return;
    // QSet::remove returns false when the id was absent, so the id is inserted instead; this
    // toggles it.
    if (!m_selectedZoneIds.remove(id))
        m_selectedZoneIds.insert(id);
    render();
}

void CustomCartItemDialog::render()
{
    const bool editable = !m_saving;
    for (WhiteField *field : {m_name, m_price, m_note})
        if (field)
            field->setEnabled(editable);
    if (m_keypad)
        m_keypad->setEnabled(editable);
    // The props are re-read and their onChanged cleared while saving, which makes the dropdown
    // inert without rebuilding it.
    if (m_vat) {
        ModalDropdownField::Props vat = m_vat->props();
        vat.value = m_vatRate;
        if (editable)
            vat.onChanged = [this](const QVariant &value) { setVatRate(value.toString()); };
        else
            vat.onChanged = {};
        m_vat->setProps(std::move(vat));
    }
    if (m_zonesHost)
        renderZones();
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());

    std::function<void()> minus;
    std::function<void()> plus;
    // At the bounds the callback stays empty: at 1 only plus is set, and at 99 only minus is set.
    if (editable && m_quantity >= 2)
        minus = [this] { setQuantity(m_quantity - 1); };
    if (editable && m_quantity <= 98)
        plus = [this] { setQuantity(m_quantity + 1); };
    m_quantitySelector->setQuantity(m_quantity, std::move(minus), std::move(plus));

    SolidSiteBtn::Props save;
    save.label = m_saving ? u"Enregistrement…"_s : u"Enregistrer"_s;
    // The save action exists only when not saving and either a line is being edited or the zones
    // have loaded (an empty list counts). While zones are loading or after a failure, the button
    // has no action.
    if (!m_saving && (m_config.item || m_zones))
        save.onTap = [this] { qvtLaunch(this->save(), "article personnalisé"); };
    m_save->setProps(std::move(save));
}

void CustomCartItemDialog::renderZones()
{
    // deleteLater defers the deletion because render can run from inside this view's own click,
    // such as the retry button or a zone toggle.
    if (m_zonesView)
        m_zonesView->deleteLater();
    QWidget *view = nullptr;
    // There are four outcomes: a failed load shows a retry button, an unset list shows a busy bar,
    // a non-empty list shows the checks, and an empty list shows nothing.
    if (m_zonesLoadFailed) {
        auto *retry = new QPushButton(u"Réessayer de charger les zones"_s);
        retry->setObjectName(u"customItemRetryZones"_s);
        retry->setFlat(true);
        connect(retry, &QPushButton::clicked, this, [this] { qvtLaunch(loadZones(), "zones de préparation"); });
        view = retry;
    } else if (!m_zones) {
        auto *bar = new QProgressBar;
        bar->setObjectName(u"customItemZonesLoading"_s);
        // A range of 0..0 makes QProgressBar show a busy indicator instead of a percentage.
        bar->setRange(0, 0);
        bar->setFixedHeight(3);
        bar->setTextVisible(false);
        view = bar;
    } else if (!m_zones->isEmpty()) {
        ArticlePreparationZoneChecks::Props props;
        props.zones = *m_zones;
        props.selectedIds = m_selectedZoneIds;
        props.onToggle = [this](qint64 id) { toggleZone(id); };
        view = new ArticlePreparationZoneChecks(std::move(props));
        view->setObjectName(u"customItemZones"_s);
        view->setEnabled(!m_saving);
    }
    m_zonesView = view;
    if (view)
        m_zonesHost->addWidget(view);
}

QCoro::Task<> CustomCartItemDialog::loadZones()
{
    // Without a loader, m_zones stays unset, so a new article never gets a save action.
    if (!m_config.loadZones)
        co_return;
    QPointer<CustomCartItemDialog> self(this);
    // On a retry, the flag is cleared and the view re-rendered, so the busy bar replaces the retry
    // button while the request runs.
    if (m_zonesLoadFailed) {
        m_zonesLoadFailed = false;
        render();
    }
    // The loader is copied so the callable outlives the dialog if the dialog is destroyed during
    // the wait; self is checked after it.
    const auto load = m_config.loadZones;
    std::optional<QList<PreparationZone>> zones;
    try {
        // Any exception is swallowed and leaves zones empty, which is handled as a failed load.
        zones = co_await load();
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!zones) {
        m_zonesLoadFailed = true;
        render();
        co_return;
    }
    m_zones = *zones;
    // The first zone is preselected. With no zones, nothing is selected and save() skips the zone
    // check.
    if (!zones->isEmpty())
        m_selectedZoneIds.insert(zones->first().id);
    render();
}

QCoro::Task<> CustomCartItemDialog::save()
{
    // Nothing happens during a save in progress, or for a new article whose zones are not loaded
    // yet.
    if (m_saving || (!m_config.item && !m_zones))
        co_return;
    // The price is trimmed and its comma turned into a point, e.g. " 8,5 " gives "8.5", which is
    // the form onSave receives; an edited line sends an empty price.
    const QString price = m_price ? m_price->text().trimmed().replace(u',', u'.') : QString();
    if (!m_config.item) {
        if (!customPriceAmount().match(price).hasMatch()) {
            m_error = u"Saisissez un prix entre 0 et 9 999,99 € avec deux décimales maximum."_s;
            render();
            co_return;
        }
        // A zone is required only when there are zones to choose from.
        if (!m_zones->isEmpty() && m_selectedZoneIds.isEmpty()) {
            m_error = u"Choisissez au moins une zone de préparation."_s;
            render();
            co_return;
        }
    }
    QPointer<CustomCartItemDialog> self(this);
    m_saving = true;
    m_error.reset();
    render();
    // Ids are collected in the order of m_zones rather than in the set's order, so the list sent
    // is stable.
    QList<qint64> zoneIds;
    if (m_zones)
        for (const PreparationZone &zone : std::as_const(*m_zones))
            if (m_selectedZoneIds.contains(zone.id))
                zoneIds.append(zone.id);
    // All inputs are copied to locals before the wait, so the request does not depend on the
    // dialog staying alive.
    const auto onSave = m_config.onSave;
    const QString name = m_name ? m_name->text() : QString();
    const QString note = m_note ? m_note->text() : QString();
    const QString vatRate = m_vatRate;
    const qint64 quantity = m_quantity;
    std::optional<QString> error;
    try {
        if (onSave)
            co_await onSave(name, price, vatRate, quantity, note, zoneIds);
    } catch (const QVTApiException &e) {
        // A backend refusal shows its own message; any other failure shows a generic one.
        error = e.message;
    } catch (...) {
        error = u"Impossible d’enregistrer cet article."_s;
    }
    if (!self)
        co_return;
    m_saving = false;
    if (!error) {
        // On success the route is popped only when it is the current one. Otherwise the dialog
        // stays and re-renders with saving cleared.
        DialogRoute *route = DialogRoute::of(this);
        if (route && DialogRoute::current() == route)
            route->pop();
        else
            render();
        co_return;
    }
    m_error = error;
    render();
}

QCoro::Task<> qvtShowCustomCartItemDialog(QWidget *context, CustomCartItemDialogConfig config)
{
    // Each build creates a fresh dialog from a copy of config and returns its frame as the
    // dialog's content.
    auto builder = [config](DialogRoute *) -> QWidget * { return (new CustomCartItemDialog(config))->buildFrame(); };
    BlurDialogOptions options;
    co_await qvtShowBlurDialog(context, std::move(builder), options);
}
