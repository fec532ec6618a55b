/*
 * Builds the business settings page as a grid of cards: information, service, delivery fees,
 * preparation zones, printing, ticket appearance, establishments, support and HACCP. Every card
 * draws from one SettingsBusinessTabState and writes edits back into it. render works in two
 * steps. rebuildGrid makes the card frames again only when the set of cards or their add-button
 * actions change. fill then rebuilds one card's body only when a key string, made from the values
 * that card shows, differs from its last key. Typed fields write into the state silently. Selects,
 * checks and zone buttons emit changed() to get a new render. Save buttons launch the state's save
 * for their section as a task.
 */
#include "settings/settings_business_tab.h"

#include "backoffice/support_code.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/badges.h"
#include "frame/company_badge.h"
#include "frame/icons.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "kitchen/preparation_zones_settings.h"
#include "platform/task_launch.h"
#include "platform/url_opener.h"
#include "printing/company_printer_dialog.h"
#include "printing/ticket_appearance_editor.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// ---- rules --------------------------------------------------------------------------

QString settingsDelayLabel(int seconds)
{
    // Minutes, then "m", then the remaining seconds padded to two digits: 90 gives "1m30" and 600
    // gives "10m00". The same text labels both the grid entries and an off-grid stored value.
    return QString::number(seconds / 60) + u'm' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Builds the delay choices for one select. current is the stored value as text and is compared as
// text against the grid values, so the select can show what is stored.
QList<QVTModalSelectItem> settingsDelayOptions(const QString &current)
{
    QList<QVTModalSelectItem> items;
    bool onGrid = false;
    // The grid runs from 60 to 1200 seconds in steps of 30, which gives 39 entries from "1m00" to
    // "20m00". onGrid records whether any entry's text equals current.
    for (int s = 60; s <= 1200; s += 30) {
        const QString value = QString::number(s);
        onGrid = onGrid || value == current;
        items.append({value, settingsDelayLabel(s), QString()});
    }
    bool number = false;
    const int stored = current.toInt(&number);
    // A stored value off the grid, such as "45", goes first as an extra entry labelled "0m45", so
    // the select still shows it. An empty, non-numeric or negative current adds nothing.
    if (!onGrid && number && stored >= 0)
        items.prepend({current, settingsDelayLabel(stored), QString()});
    return items;
}

QString settingsSupportTimerLabel(int seconds)
{
    // Negative counts show as zero. Minutes and seconds are both padded to two digits: 125 gives
    // "Temps restant : 02:05", and 6000 gives "100:00" because the padding is only a minimum
    // width.
    const int s = std::max(0, seconds);
    return u"Temps restant : "_s + QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Keeps only digits and plus signs, wherever they stand, for a tel: link: "+33 1 23-45" becomes
// "+3312345". A text with no digit gives an empty string, which callSupport treats as no number.
QString settingsSupportTel(const QString &phone)
{
    QString out;
    for (const QChar c : phone) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            out += c;
    }
    return out;
}

// Names how a printer prints, keyed by its method code. Any other code, an empty one included,
// gives an empty string, so the card shows a blank line under the printer's name.
QString settingsPrinterMethodLine(const QString &method)
{
    if (method == "default"_L1)
        return u"Impression par défaut (navigateur)"_s;
    if (method == "expedy"_L1)
        return u"Impression via Expedy"_s;
    if (method == "agent"_L1)
        return u"Impression via le logiciel QUORVANTE"_s;
    if (method == "ip"_L1)
        return u"Impression via adresse IP"_s;
    return {};
}

// ---- helpers ---------------------------------------------------------------------------

namespace {

// Turns (value, label) pairs of UTF-8 literals into select items whose third text is empty.
QList<QVTModalSelectItem> businessItems(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    QList<QVTModalSelectItem> items;
    for (const auto &p : pairs)
        items.append({QString::fromUtf8(p.first), QString::fromUtf8(p.second), QString()});
    return items;
}

// An input formatter that keeps or refuses a whole edit. It returns the text from before the edit
// when any character of the proposed text is outside allowed, or when the text is longer than
// maxLength. An empty allowed admits every character, and a maxLength of 0 sets no limit. With
// digits and 14, pasting "123 456" is refused because of the space, and a fifteenth digit is
// refused too.
InputFormatter businessAllowed(const QString &allowed, int maxLength)
{
    return [allowed, maxLength](const TextEditValue &before, const TextEditValue &proposed) {
        for (const QChar c : proposed.text) {
            if (!allowed.isEmpty() && !allowed.contains(c))
                return before;
        }
        // The length test runs on the whole proposed text, so a paste that would overflow is
        // refused entirely rather than cut short.
        if (maxLength > 0 && proposed.text.size() > maxLength)
            return before;
        return proposed;
    };
}

// The allowed set for digit-only fields: phone, SIRET, postal code, delivery delay and
// profitability.
const QString businessDigits = u"0123456789"_s;

// A rounded box of the cards (a printer, an establishment, the support
// identifier and code), its content laid out by the caller.
QFrame *businessBox(const QString &name, const ThemePalette &theme)
{
    // The name serves as both the object name and the style-sheet selector, so the rounded border
    // applies to the frame alone and not to the labels and buttons inside it. Several boxes may
    // share one name, as every printer box does.
    auto *box = new QFrame;
    box->setObjectName(name);
    box->setStyleSheet(u"QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }"_s.arg(
        name, theme.background.name(QColor::HexArgb), theme.border.name(QColor::HexArgb))
                           .arg(ThemeMetrics::settingsRadius));
    return box;
}

// A code read out over the telephone: semi-bold, its letters spaced.
QLabel *businessSpacedCode(const QString &text, qreal size, const ThemePalette &theme)
{
    // Built on the common card text at weight 600. The absolute spacing of 2 pixels sets the
    // letters apart, and mouse selection lets the code be copied by hand.
    QLabel *label = settingsCardText(text, size, 600, theme.text);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A text button of the cards: the label in the text colour on no fill.
void businessTextButton(QPushButton *button, const ThemePalette &theme)
{
    // Flat with a transparent background, the button shows only its label in the text colour.
    // While pressed it takes the border colour as its background.
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { background: transparent; color: %1; padding: 4px 2px; }"
                          u" QPushButton:pressed { background: %2; }"_s.arg(theme.text.name(QColor::HexArgb),
                                                                              theme.border.name(QColor::HexArgb)));
}

} // namespace

// One shared factory for the ticket appearance card, built on the first call. Callers get it by
// reference, so assigning to it changes what every later grid build inserts for administrators.
std::function<QWidget *(QVTMobileApiClient *, QWidget *)> &SettingsBusinessTab::ticketEditorFactory()
{
    static std::function<QWidget *(QVTMobileApiClient *, QWidget *)> factory =
        [](QVTMobileApiClient *client, QWidget *parent) -> QWidget * { return new TicketAppearanceEditor(client, parent); };
    return factory;
}

// ---- page ----------------------------------------------------------------------------------

SettingsBusinessTab::SettingsBusinessTab(SettingsBusinessTabInputs inputs, QWidget *parent, bool startNow)
    : SettingsCardPage(parent)
{
    // The state is created with the page as its parent, so it lives as long as the page. bindState
    // receives render, the error widget's name and the page title, and startNow is passed on
    // unchanged.
    setObjectName(u"settingsBusinessTab"_s);
    m_state = new SettingsBusinessTabState(std::move(inputs), this);
    bindState(m_state, &SettingsBusinessTab::render, {.errorName = u"businessError"_s}, "Paramètres entreprise",
              startNow);
}

// Redraws the page from the state. Fields that are typed into are left out of every key, so typing
// never rebuilds the card that holds the field being edited.
void SettingsBusinessTab::render()
{
    SettingsBusinessTabState *s = m_state;
    // Nothing is drawn while loading or while an error is shown; showCards decides which.
    if (!showCards(s->loading, s->error))
        return;
    rebuildGrid();
    const QString busy = s->saving ? u"1"_s : u"0"_s;
    // The information, service, delivery, print and HACCP keys start with the applied value
    // followed by 1 while saving and 0 otherwise. The start and the end of a save therefore
    // rebuild those cards, so their save buttons show busy and the pointage and priority checks
    // lock.
    const QString applied = QString::number(s->applied) + busy;
    // The logo tile shows the picture a save would send: a further pick
    // builds the card again.
    fill(u"Informations"_s, applied + (s->logoBase64.isEmpty() ? u"-"_s : QString::number(qHash(s->logoBase64), 16)),
         [this](QVBoxLayout *l) { infoCard(l); });
    // The pointage authorisation enters the key twice, as a value and as presence, so an unknown
    // authorisation ("00") and a refused one ("01") give different keys. A missing mode shows as
    // "~".
    fill(u"Caisse & Service"_s,
         applied + s->pointageMode.value_or(u"~"_s) + QString::number(s->pointageDeviceAuthorized.value_or(false))
             + QString::number(s->pointageDeviceAuthorized.has_value()) + s->pointageError
             + QString::number(s->pointageLoading) + s->dureePreparationNormal + s->dureePreparationRetard
             + s->referenceMode + QString::number(s->referenceTablePriority) + s->affichageRayonProduit
             + s->affichageRayons + s->verouillage + s->ouverture + s->cloture,
         [this](QVBoxLayout *l) { serviceCard(l); });
    // Only the number of zones is in the key. Adding or removing a zone rebuilds the card; typing
    // in a zone's fields does not.
    fill(u"Frais de livraison"_s, applied + QString::number(s->deliveryZones.size()),
         [this](QVBoxLayout *l) { deliveryCard(l); });
    QString printersKey = applied + s->printersError + QString::number(s->printersLoaded) + s->printOnPreparation
                          + s->preparationTicketType;
    // Each printer enters the key as compact JSON, so any change to any printer, whether name,
    // method or types, rebuilds the card.
    for (const QJsonObject &p : s->printers)
        printersKey += QString::fromUtf8(QJsonDocument(p).toJson(QJsonDocument::Compact));
    fill(u"Impression"_s, printersKey, [this](QVBoxLayout *l) { printCard(l); });
    QString establishmentsKey = s->establishmentCode + s->establishmentEmail + s->establishmentCodeError
                                + QString::number(s->generatingCode) + QString::number(bool(s->inputs().onResumeOnboarding));
    // Establishments also enter the key as compact JSON. This key has no applied prefix, so saves
    // leave this card alone.
    for (const QJsonObject &e : s->inputs().establishments)
        establishmentsKey += QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
    fill(u"Ajouter un établissement"_s, establishmentsKey, [this](QVBoxLayout *l) { establishmentCard(l); });
    // The support key holds the code, the seconds left and the whole support reply, so each change
    // of the countdown rebuilds the card.
    fill(u"Support"_s,
         s->supportCode + u'/' + QString::number(s->supportSeconds)
             + QString::fromUtf8(QJsonDocument(qvtMap(s->lastReply.value("support"_L1))).toJson())
             + qvtString(s->business.value("identifiant_support"_L1)),
         [this](QVBoxLayout *l) { supportCard(l); });
    // Only the oil-change choice is in the HACCP key; the three reading times are typed fields.
    fill(u"Hygiène & HACCP"_s, applied + s->haccpHuileChangement, [this](QVBoxLayout *l) { haccpCard(l); });
}

// Makes the card frames again, in a fixed order, when anything has changed that decides which
// cards exist or what their add buttons do.
void SettingsBusinessTab::rebuildGrid()
{
    SettingsBusinessTabState *s = m_state;
    const bool admin = s->isAdmin();
    const bool establishments = bool(s->inputs().onAddEstablishment);
    // The add buttons take their action when built: their state is part of the key.
    const bool canAddPrinter = s->printersLoaded && s->printersError.isEmpty() && s->printers.size() < 10;
    // The key is four 0/1 digits: for example "1110" for an administrator with establishments,
    // room for a printer and no code being generated.
    const QString key = QString::number(admin) + QString::number(establishments) + QString::number(canAddPrinter)
                        + QString::number(s->generatingCode);
    if (!gridKeyChanged(key))
        return;
    // m_trailing maps each card title to the widget shown at the right of its header. It is
    // emptied here and filled again as the cards are made.
    m_trailing.clear();
    QList<QWidget *> cards;
    auto card = [&](const QString &title, QWidget *trailing = nullptr, QWidget *body = nullptr) {
        if (trailing)
            m_trailing.insert(title, trailing);
        cards.append(addCard(title, u"businessCardBody"_s, trailing, body));
    };
    // The button actions may run after the page is gone, so each one tests this pointer before
    // use.
    QPointer<SettingsBusinessTab> self(this);
    card(u"Informations"_s);
    card(u"Caisse & Service"_s);
    card(u"Frais de livraison"_s, new SettingsAddButton({.onTap = [self] {
                                                             if (self)
                                                                 self->addZone();
                                                         },
                                                         .label = u"ajouter"_s}));
    // The preparation zones card is built apart and added as it stands. Each list it reports is
    // kept in m_zones, which is later handed to the printer dialog.
    QWidget *zones = qvtPreparationZonesSettingsCard(
        s->inputs().client, admin,
        [self](const QList<PreparationZone> &list) {
            if (self)
                self->m_zones = list;
        });
    cards.append(zones);
    QPointer<SettingsBusinessTabState> st(s);
    // With no room for a printer, the add button gets an empty action.
    card(u"Impression"_s, new SettingsAddButton({.onTap = canAddPrinter ? std::function<void()>([self] {
                                                     if (self)
                                                         qvtLaunch(self->editCompanyPrinter(std::nullopt), "Imprimante");
                                                 })
                                                                         : std::function<void()>()}));
    // The ticket editor card exists only for administrators and is built by the shared factory.
    if (admin)
        card(u"Personnaliser les tickets"_s, nullptr, ticketEditorFactory()(s->inputs().client, nullptr));
    if (establishments)
        card(u"Ajouter un établissement"_s,
             new SettingsAddButton({.onTap = s->generatingCode ? std::function<void()>() : std::function<void()>([st] {
                                        if (st)
                                            qvtLaunch(st->generateEstablishmentCode(), "Code établissement");
                                    })}));
    card(u"Support"_s);
    card(u"Hygiène & HACCP"_s);
    installGrid(cards);
}

void SettingsBusinessTab::fill(const QString &title, const QString &key, const std::function<void(QVBoxLayout *)> &build)
{
    // refill gives a layout only for a card whose key changed, and build runs only then.
    if (QVBoxLayout *l = refill(title, key))
        build(l);
}

// The data function runs when the button is pressed, not when it is built, so text typed after the
// card was drawn is sent. Presses during a save, or after the state is gone, do nothing. busy
// reflects saving at build time, and render's keys keep that current.
QWidget *SettingsBusinessTab::saveButton(const QString &section, std::function<QJsonObject()> data)
{
    QPointer<SettingsBusinessTabState> st(m_state);
    auto *button = new SettingsSaveButton({.busy = m_state->saving, .onPressed = [st, section, data] {
                                               if (st && !st->saving)
                                                   qvtLaunch(st->save(section, data()), "Enregistrement");
                                           }});
    // One object name per section, for example "businessSave_info".
    button->setObjectName(u"businessSave_"_s + section);
    return button;
}

// ---- cards -------------------------------------------------------------------------------------

namespace {

SettingsSelect *businessSelect(const QString &label, const QString &value, QList<QVTModalSelectItem> items,
                               std::function<void(const QString &)> onChanged)
{
    // Gathers a select's label, current value, choices and change handler into one control.
    return new SettingsSelect({.label = label, .value = value, .items = std::move(items), .onChanged = std::move(onChanged)});
}

} // namespace

// Lays out the logo tile beside the name and email fields, then legal name, phone, SIRET and VAT,
// address, postal code, town and country, and the save button for the "info" section.
void SettingsBusinessTab::infoCard(QVBoxLayout *l)
{
    SettingsBusinessTabState *s = m_state;
    QPointer<SettingsBusinessTabState> st(s);
    const ThemePalette &theme = qvtThemeAt(this);
    auto *logoBox = new QWidget;
    auto *lb = new QVBoxLayout(logoBox);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->addWidget(settingsCardText(u"Logo"_s, 12, 600, theme.textMuted));
    auto *tile = new QPushButton;
    tile->setObjectName(u"businessLogo"_s);
    tile->setFixedSize(92, 92);
    tile->setIconSize(QSize(88, 88));
    tile->setStyleSheet(u"QPushButton { background: transparent; border: 1.5px solid %1; border-radius: 12px; }"_s
                            .arg(theme.border.name(QColor::HexArgb)));
    QImage logo;
    // A picked logo wins over the stored URL. Otherwise the tile shows the image cached for the
    // URL at size 176, if there is one, or a placeholder icon.
    if (s->logoBytes)
        logo = QImage::fromData(*s->logoBytes);
    else if (const auto source = articleNetworkImage(qvtString(s->business.value("logo_url"_L1)), 176))
        logo = NetworkImageLoader::instance()->cached(source->key());
    tile->setIcon(logo.isNull() ? QIcon(qvtIconPixmap(u"image"_s, theme.textMuted, 28)) : QIcon(QPixmap::fromImage(logo)));
    // With no picked logo, the tile listens for the loader's finished signal for its own key and
    // then shows the cached image. Using the tile as context ends the connection along with the
    // tile. The connection is made before the request, so an immediate answer is not missed.
    if (!s->logoBytes) {
        if (const auto source = articleNetworkImage(qvtString(s->business.value("logo_url"_L1)), 176)) {
            QPointer<QPushButton> t(tile);
            const QString key = source->key();
            connect(NetworkImageLoader::instance(), &NetworkImageLoader::finished, tile, [t, key](const QString &done, bool ok) {
                if (t && ok && done == key)
                    t->setIcon(QIcon(QPixmap::fromImage(NetworkImageLoader::instance()->cached(key))));
            });
            NetworkImageLoader::instance()->request(*source);
        }
    }
    connect(tile, &QPushButton::clicked, this, [st] {
        if (st)
            qvtLaunch(st->pickLogo(), "Logo");
    });
    lb->addWidget(tile);
    auto *names = new QWidget;
    auto *nl = new QVBoxLayout(names);
    nl->setContentsMargins(0, 0, 0, 0);
    // These fields only write into the state and emit nothing, so no render follows a keystroke;
    // the save reads the values when pressed.
    nl->addWidget(settingsCardField(u"Nom de l'entreprise"_s, s->nom, [st](const QString &t) { if (st) st->nom = t; }));
    nl->addWidget(settingsCardField(u"Email de contact"_s, s->contactEmail, [st](const QString &t) { if (st) st->contactEmail = t; }));
    l->addWidget(settingsCardRow({{logoBox, 0}, {names, 1}}));
    // Legal name: any characters, up to 190.
    l->addWidget(settingsCardField(u"Dénomination juridique"_s, s->denominationJuridique,
                               [st](const QString &t) { if (st) st->denominationJuridique = t; },
                               {businessAllowed(QString(), 190)}));
    // Phone: digits only, with no length limit, so "+" and spaces are refused.
    l->addWidget(settingsCardField(u"Téléphone de contact"_s, s->contactPhone, [st](const QString &t) { if (st) st->contactPhone = t; },
                               {businessAllowed(businessDigits, 0)}, KeyboardKind::Number));
    // SIRET takes up to 14 digits; VAT is free text.
    l->addWidget(settingsCardRow({{settingsCardField(u"SIRET"_s, s->siret, [st](const QString &t) { if (st) st->siret = t; },
                                             {businessAllowed(businessDigits, 14)}, KeyboardKind::Number), 1},
                              {settingsCardField(u"TVA"_s, s->tva, [st](const QString &t) { if (st) st->tva = t; }), 1}}));
    l->addWidget(settingsCardField(u"Adresse"_s, s->adresse, [st](const QString &t) { if (st) st->adresse = t; }));
    l->addWidget(settingsCardRow({{settingsCardField(u"Code postal"_s, s->zip, [st](const QString &t) { if (st) st->zip = t; },
                                             {businessAllowed(businessDigits, 0)}, KeyboardKind::Number), 1},
                              {settingsCardField(u"Ville"_s, s->city, [st](const QString &t) { if (st) st->city = t; }), 1},
                              {settingsCardField(u"Pays"_s, s->pays, [st](const QString &t) { if (st) st->pays = t; }), 1}}));
    l->addWidget(saveButton(u"info"_s, [st] { return st ? st->infoData() : QJsonObject(); }));
}

// Lays out the pointage settings once loaded, end of service, preparation delays, reference
// display, article and shelf display, profitability, lock delay, automatic opening and closing,
// then the "service" save.
void SettingsBusinessTab::serviceCard(QVBoxLayout *l)
{
    SettingsBusinessTabState *s = m_state;
    QPointer<SettingsBusinessTabState> st(s);
    const ThemePalette &theme = qvtThemeAt(this);
    // Wraps a setter so the value is written to the state and changed() is emitted, which makes
    // render rebuild the card showing the new choice. Nothing happens once the state is gone.
    auto change = [st](auto apply) {
        return [st, apply](const QString &v) {
            if (!st)
                return;
            apply(*st, v);
            Q_EMIT st->changed();
        };
    };
    // A failed pointage load shows its message and a retry that reloads only the pointage
    // settings.
    if (!s->pointageError.isEmpty()) {
        auto *retry = new QPushButton(u"Réessayer"_s);
        businessTextButton(retry, theme);
        connect(retry, &QPushButton::clicked, this, [st] {
            if (st)
                qvtLaunch(st->loadPointageSettings(), "Pointage");
        });
        l->addWidget(settingsCardRow({{settingsCardText(s->pointageError, 13, 500, qvtAlpha(theme.danger, 1)), 1}, {retry, 0}}));
    }
    // The pointage controls appear only once a mode is known. Both ignore input during a save: the
    // check is disabled and has no action then, and the handlers test saving again.
    if (s->pointageMode) {
        auto *mode = businessSelect(u"Mode de pointage"_s, *s->pointageMode,
                                    businessItems({{"classic", "Pointage classique"}, {"qr", "Pointage sécurisé par QR code"}}),
                                    [st](const QString &v) {
                                        if (!st || st->saving)
                                            return;
                                        st->pointageMode = v;
                                        Q_EMIT st->changed();
                                    });
        mode->setObjectName(u"businessPointageMode"_s);
        l->addWidget(mode);
        auto *device = new SettingsPrintCheck({.label = u"Autoriser cet appareil à scanner les QR de pointage"_s,
                                               .checked = s->pointageDeviceAuthorized.value_or(false),
                                               .onTap = s->saving ? std::function<void()>() : std::function<void()>([st] {
                                                   if (!st || st->saving)
                                                       return;
                                                   // Toggling from an unknown authorisation gives true.
                                                   st->pointageDeviceAuthorized = !st->pointageDeviceAuthorized.value_or(false);
                                                   Q_EMIT st->changed();
                                               })});
        device->setObjectName(u"businessPointageDevice"_s);
        device->setEnabled(!s->saving);
        l->addWidget(device);
    }
    // The service end time goes through the hour-minute formatter and writes without emitting.
    l->addWidget(settingsCardField(u"Fin de service (HH:MM)"_s, s->dbtService, [st](const QString &t) { if (st) st->dbtService = t; },
                               {QVTHourMinuteFormatter()}, KeyboardKind::Number));
    // Each delay select offers the grid, plus the stored value when it lies off the grid.
    auto *normal = businessSelect(u"Temps de preparation moyen"_s, s->dureePreparationNormal,
                                  settingsDelayOptions(s->dureePreparationNormal),
                                  change([](SettingsBusinessTabState &x, const QString &v) { x.dureePreparationNormal = v; }));
    normal->setObjectName(u"businessDelayNormal"_s);
    auto *late = businessSelect(u"Temps de preparation en retard"_s, s->dureePreparationRetard,
                                settingsDelayOptions(s->dureePreparationRetard),
                                change([](SettingsBusinessTabState &x, const QString &v) { x.dureePreparationRetard = v; }));
    late->setObjectName(u"businessDelayLate"_s);
    l->addWidget(settingsCardRow({{normal, 1}, {late, 1}}));
    l->addWidget(businessSelect(u"Affichage des références commandes"_s, s->referenceMode,
                                businessItems({{"reference", "Référence (#AB123)"}, {"sequence", "Numéro de commande (001, 002...)"}}),
                                change([](SettingsBusinessTabState &x, const QString &v) { x.referenceMode = v; })));
    auto *priority = new SettingsPrintCheck({.label = u"Afficher en priorité la table assignée"_s,
                                             .checked = s->referenceTablePriority,
                                             .onTap = s->saving ? std::function<void()>() : std::function<void()>([st] {
                                                 if (!st || st->saving)
                                                     return;
                                                 st->referenceTablePriority = !st->referenceTablePriority;
                                                 Q_EMIT st->changed();
                                             })});
    priority->setEnabled(!s->saving);
    l->addWidget(priority);
    const auto display = businessItems({{"simple", "Simple"}, {"image", "Image"}});
    l->addWidget(businessSelect(u"Affichage des articles"_s, s->affichageRayonProduit, display,
                                change([](SettingsBusinessTabState &x, const QString &v) { x.affichageRayonProduit = v; })));
    l->addWidget(businessSelect(u"Affichage des rayons"_s, s->affichageRayons, display,
                                change([](SettingsBusinessTabState &x, const QString &v) { x.affichageRayons = v; })));
    l->addWidget(settingsCardField(u"Rentabilité du restaurant"_s, s->rentabilite, [st](const QString &t) { if (st) st->rentabilite = t; },
                               {businessAllowed(businessDigits, 0)}, KeyboardKind::Number));
    // Lock delays are stored as the chosen short code, such as "2m" or "1h".
    l->addWidget(businessSelect(u"Délai d'inactivité avant vérouillage"_s, s->verouillage,
                                businessItems({{"2m", "2 minutes"}, {"5m", "5 minutes"}, {"10m", "10 minutes"},
                                               {"20m", "20 minutes"}, {"30m", "30 minutes"}, {"1h", "1 heure"},
                                               {"2h", "2 heures"}, {"3h", "3 heures"}, {"4h", "4 heures"},
                                               {"5h", "5 heures"}, {"6h", "6 heures"}, {"12h", "12 heures"},
                                               {"24h", "24 heures"}}),
                                change([](SettingsBusinessTabState &x, const QString &v) { x.verouillage = v; })));
    // Automatic opening and closing each store "1" or "0".
    const auto onOff = businessItems({{"1", "Activée"}, {"0", "Désactivée"}});
    l->addWidget(settingsCardRow({{businessSelect(u"Ouverture automatique"_s, s->ouverture, onOff,
                                              change([](SettingsBusinessTabState &x, const QString &v) { x.ouverture = v; })), 1},
                              {businessSelect(u"Clôture automatique"_s, s->cloture, onOff,
                                              change([](SettingsBusinessTabState &x, const QString &v) { x.cloture = v; })), 1}}));
    l->addWidget(saveButton(u"service"_s, [st] { return st ? st->serviceData() : QJsonObject(); }));
}

void SettingsBusinessTab::addZone()
{
    SettingsBusinessTabState *s = m_state;
    // A new zone's start distance follows on from the last zone's km_to, formatted by
    // settingsMoneyText, or is "0.00" for the first zone. changed() rebuilds the card, since the
    // zone count is in its key.
    const QString from = s->deliveryZones.isEmpty() ? u"0.00"_s : settingsMoneyText(s->deliveryZones.last().km_to);
    s->deliveryZones.append({QString(), QString(), from, QString(), QString()});
    Q_EMIT s->changed();
}

// Lays out the restaurant address, a note, two rows per zone and the "delivery" save.
void SettingsBusinessTab::deliveryCard(QVBoxLayout *l)
{
    SettingsBusinessTabState *s = m_state;
    QPointer<SettingsBusinessTabState> st(s);
    const ThemePalette &theme = qvtThemeAt(this);
    l->addWidget(settingsCardField(u"Adresse du restaurant"_s, s->deliveryAddress,
                               [st](const QString &t) { if (st) st->deliveryAddress = t; }));
    // The note quotes the business's average preparation time, or 18 minutes when the business has
    // none.
    l->addWidget(settingsCardText(u"Les délais ci-dessous sont uniquement le trajet livraison. Le site ajoutera automatiquement les "_s
                                  + QString::number(qvtInt(s->business.value("delivery_prep_average"_L1), 18))
                                  + u" min de préparation moyenne."_s,
                              11, 400, theme.textMuted));
    // Distances and fees accept digits and both decimal separators, with no length limit.
    const QString decimal = u"0123456789.,"_s;
    for (int i = 0; i < s->deliveryZones.size(); ++i) {
        const BusinessDeliveryZone &z = s->deliveryZones.at(i);
        // Each setter captures the zone's index and, through a pointer to member, the field to
        // write. The index check drops writes that arrive after the list has shrunk.
        auto set = [st, i](QString BusinessDeliveryZone::*member) {
            return [st, i, member](const QString &t) {
                if (st && i < st->deliveryZones.size())
                    st->deliveryZones[i].*member = t;
            };
        };
        QPointer<SettingsBusinessTabState> owner(s);
        // Removal uses the index the row was drawn with. changed() rebuilds the card, because the
        // count is in the key, so the remaining rows take their new indices.
        auto *remove = new SettingsIconButton({.icon = u"trash-2"_s, .onTap = [owner, i] {
                                                   if (!owner || i >= owner->deliveryZones.size())
                                                       return;
                                                   owner->deliveryZones.removeAt(i);
                                                   Q_EMIT owner->changed();
                                               }});
        remove->setObjectName(u"businessZoneDelete"_s);
        // The delay field takes up to three digits.
        l->addWidget(settingsCardRow({{settingsCardField(u"Nom"_s, z.label, set(&BusinessDeliveryZone::label)), 4},
                                  {settingsCardField(u"Délai"_s, z.eta, set(&BusinessDeliveryZone::eta),
                                                 {businessAllowed(businessDigits, 3)}, KeyboardKind::Number), 2},
                                  {remove, 0}}));
        l->addWidget(settingsCardRow({{settingsCardField(u"De km"_s, z.km_from, set(&BusinessDeliveryZone::km_from),
                                                 {businessAllowed(decimal, 0)}, KeyboardKind::DecimalUnsigned), 1},
                                  {settingsCardField(u"À km"_s, z.km_to, set(&BusinessDeliveryZone::km_to),
                                                 {businessAllowed(decimal, 0)}, KeyboardKind::DecimalUnsigned), 1},
                                  {settingsCardField(u"Frais"_s, z.fee, set(&BusinessDeliveryZone::fee),
                                                 {businessAllowed(decimal, 0)}, KeyboardKind::DecimalUnsigned), 1}}));
    }
    l->addWidget(saveButton(u"delivery"_s, [st] { return st ? st->deliveryData() : QJsonObject(); }));
}

QCoro::Task<> SettingsBusinessTab::editCompanyPrinter(std::optional<QJsonObject> printer)
{
    // Opens the printer dialog for a new printer when printer is empty, or for the given printer
    // otherwise. It passes whether printers were already configured and the kitchen zones. The
    // page and the state are watched through QPointer across the wait, because either may be
    // deleted while the dialog is open.
    QPointer self(this);
    QPointer<SettingsBusinessTabState> st(m_state);
    auto pending = showCompanyPrinterDialog(this, m_state->inputs().client, std::move(printer),
                                            m_state->printersConfigured, m_zones);
    const std::optional<CompanyPrinterDialogResult> result = co_await std::move(pending);
    // A cancelled dialog changes nothing. Otherwise the reply's printer list replaces the state's
    // list, which rebuilds the card, and the reply's message is shown as a success notice.
    if (!self || !st || !result)
        co_return;
    st->printers = qvtMapList(result->data.value("printers"_L1));
    st->printersConfigured = true;
    Q_EMIT st->changed();
    qvtShowNotice(this, result->message, QVTNoticeTone::success);
}

// Lays out the load error with a retry, one box per printer, the two kitchen-printing choices and
// the "print" save.
void SettingsBusinessTab::printCard(QVBoxLayout *l)
{
    SettingsBusinessTabState *s = m_state;
    QPointer<SettingsBusinessTabState> st(s);
    QPointer<SettingsBusinessTab> self(this);
    const ThemePalette &theme = qvtThemeAt(this);
    if (!s->printersError.isEmpty()) {
        l->addWidget(settingsCardText(s->printersError, 13, 500, theme.danger));
        auto *retry = new QPushButton(u"Réessayer"_s);
        businessTextButton(retry, theme);
        connect(retry, &QPushButton::clicked, this, [st] {
            if (st)
                qvtLaunch(st->loadCompanyPrinters(), "Imprimantes");
        });
        l->addWidget(retry, 0, Qt::AlignLeft);
    }
    // Each box shows the trimmed name, the method line and a badge for each known type: "receipt",
    // "preparation" or "haccp". Other types, and a value that is not an array, give no badge.
    for (const QJsonObject &printer : s->printers) {
        QFrame *box = businessBox(u"businessPrinter"_s, theme);
        auto *bl = new QHBoxLayout(box);
        auto *texts = new QVBoxLayout;
        texts->addWidget(settingsCardText(qvtString(printer.value("name"_L1)).trimmed(), 14, 600, theme.text));
        QLabel *method = settingsCardText(settingsPrinterMethodLine(qvtString(printer.value("method"_L1))), 12, 400, theme.textMuted);
        method->setObjectName(u"businessPrinterMethod"_s);
        texts->addWidget(method);
        auto *badges = new QHBoxLayout;
        const QJsonValue types = printer.value("types"_L1);
        for (const QJsonValue &t : types.isArray() ? types.toArray() : QJsonArray()) {
            const QString kind = t.toString();
            SmallStatusBadge *badge = nullptr;
            if (kind == "receipt"_L1)
                badge = new SmallStatusBadge({u"Ticket de caisse"_s, QColor::fromRgba(0xFF58D141), std::nullopt});
            else if (kind == "preparation"_L1)
                badge = new SmallStatusBadge({u"Ticket de préparation"_s, QColor::fromRgba(0xFFFDA628), std::nullopt});
            else if (kind == "haccp"_L1)
                badge = new SmallStatusBadge({u"Étiquette HACCP"_s, QColor::fromRgba(0xFF28CBFC),
                                              qvtAlpha(QColor::fromRgba(0xFF28CBFC), 0.2)});
            if (badge) {
                badge->setObjectName(u"businessPrinterBadge"_s);
                badges->addWidget(badge);
            }
        }
        badges->addStretch(1);
        texts->addLayout(badges);
        bl->addLayout(texts, 1);
        // Edit opens the dialog with the printer as it was when drawn.
        auto *edit = new SettingsIconButton({.icon = u"edit-2"_s, .onTap = [self, printer] {
                                                 if (self)
                                                     qvtLaunch(self->editCompanyPrinter(printer), "Imprimante");
                                             }});
        edit->setToolTip(u"Modifier l’imprimante"_s);
        bl->addWidget(edit, 0, Qt::AlignTop);
        l->addWidget(box);
    }
    auto change = [st](auto apply) {
        return [st, apply](const QString &v) {
            if (!st)
                return;
            apply(*st, v);
            Q_EMIT st->changed();
        };
    };
    l->addWidget(businessSelect(u"Impression lorsqu’une commande est envoyée en préparation"_s, s->printOnPreparation,
                                businessItems({{"0", "Non"}, {"1", "Oui"}}),
                                change([](SettingsBusinessTabState &x, const QString &v) { x.printOnPreparation = v; })));
    l->addWidget(businessSelect(u"Ticket imprimé en cuisine"_s, s->preparationTicketType,
                                businessItems({{"caisse", "Ticket de caisse"}, {"preparation", "Ticket de préparation"}}),
                                change([](SettingsBusinessTabState &x, const QString &v) { x.preparationTicketType = v; })));
    l->addWidget(saveButton(u"print"_s, [st] { return st ? st->printData() : QJsonObject(); }));
}

// Lays out three reading times through the hour-minute formatter, written without emitting, and
// the oil-change frequency, which emits and is part of the card's key.
void SettingsBusinessTab::haccpCard(QVBoxLayout *l)
{
    SettingsBusinessTabState *s = m_state;
    QPointer<SettingsBusinessTabState> st(s);
    const ThemePalette &theme = qvtThemeAt(this);
    l->addWidget(settingsCardText(u"Laissez un horaire vide pour désactiver son relevé."_s, 11, 400, theme.textMuted));
    l->addWidget(settingsCardField(u"Relevé de température en début de service"_s, s->haccpTempDebut,
                               [st](const QString &t) { if (st) st->haccpTempDebut = t; }, {QVTHourMinuteFormatter()},
                               KeyboardKind::Number));
    l->addWidget(settingsCardField(u"Relevé de température en milieu de service"_s, s->haccpTempMilieu,
                               [st](const QString &t) { if (st) st->haccpTempMilieu = t; }, {QVTHourMinuteFormatter()},
                               KeyboardKind::Number));
    l->addWidget(settingsCardField(u"Relevé de température en fin de service"_s, s->haccpTempFin,
                               [st](const QString &t) { if (st) st->haccpTempFin = t; }, {QVTHourMinuteFormatter()},
                               KeyboardKind::Number));
    l->addWidget(businessSelect(u"Changement des huiles"_s, s->haccpHuileChangement,
                                businessItems({{"never", "Jamais"}, {"7d", "1 fois par semaine"}, {"6d", "Tous les 6 jours"},
                                               {"5d", "Tous les 5 jours"}, {"4d", "Tous les 4 jours"},
                                               {"3d", "Tous les 3 jours"}, {"2d", "Tous les 2 jours"},
                                               {"1d", "Tous les jours"}}),
                                [st](const QString &v) {
                                    if (!st)
                                        return;
                                    st->haccpHuileChangement = v;
                                    Q_EMIT st->changed();
                                }));
    l->addWidget(saveButton(u"haccp"_s, [st] { return st ? st->haccpData() : QJsonObject(); }));
}

void SettingsBusinessTab::callSupport()
{
    // Dials support. The number comes from the last reply's support object, with
    // qvtDefaultSupportPhone() passed as the fallback, and is stripped to digits and "+". Nothing
    // opens when nothing is left.
    const QJsonObject support = qvtMap(m_state->lastReply.value("support"_L1));
    const QString number = settingsSupportTel(qvtString(support.value("phone_tel"_L1), qvtDefaultSupportPhone()));
    if (!number.isEmpty())
        qvtOpenUrl(QUrl(u"tel:"_s + number));
}

// Lays out the instruction, the identifier box with its status pill, the current code with its
// validity and countdown, and, when a URL is given, a picture that dials support on tap.
void SettingsBusinessTab::supportCard(QVBoxLayout *l)
{
    SettingsBusinessTabState *s = m_state;
    const ThemePalette &theme = qvtThemeAt(this);
    const QJsonObject support = qvtMap(s->lastReply.value("support"_L1));
    l->addWidget(settingsCardText(u"Communiquez cet identifiant à notre équipe d'assistance téléphonique :"_s, 12, 400, theme.textMuted));
    // open picks the pill's colour. The pill shows the reply's status label, or "ouvert"/"fermé"
    // when there is none.
    const bool open = qvtBool(support.value("is_open"_L1));
    const QColor tone = QColor::fromRgba(open ? 0xFF58D141 : 0xFFFF6961);
    // The identifier in its box, the service's state at its right.
    QFrame *identifierBox = businessBox(u"businessSupportIdentifierBox"_s, theme);
    auto *ib = new QHBoxLayout(identifierBox);
    ib->setContentsMargins(12, 10, 12, 10);
    ib->setSpacing(10);
    QLabel *identifier = businessSpacedCode(qvtString(s->business.value("identifiant_support"_L1)), 16, theme);
    identifier->setObjectName(u"businessSupportIdentifier"_s);
    ib->addWidget(identifier, 1);
    auto *pill = new SmallStatusBadge({qvtString(support.value("status_label"_L1), open ? u"ouvert"_s : u"fermé"_s), tone,
                                       qvtAlpha(tone, 0.10)});
    pill->setObjectName(u"businessSupportPill"_s);
    ib->addWidget(pill, 0, Qt::AlignVCenter);
    l->addWidget(identifierBox);
    // The code of the moment in its box, with its validity and countdown.
    QFrame *codeBox = businessBox(u"businessSupportCodeBox"_s, theme);
    auto *cb = new QVBoxLayout(codeBox);
    cb->setContentsMargins(12, 10, 12, 10);
    cb->setSpacing(4);
    cb->addWidget(settingsCardText(u"Code valable 2 minutes"_s, 11, 400, theme.textMuted));
    // Before any code exists, "----" stands in its place.
    QLabel *code = businessSpacedCode(s->supportCode.isEmpty() ? u"----"_s : s->supportCode, 18, theme);
    code->setObjectName(u"businessSupportCode"_s);
    cb->addWidget(code);
    QLabel *timer = settingsCardText(settingsSupportTimerLabel(s->supportSeconds), 12, 500, theme.textMuted);
    timer->setObjectName(u"businessSupportTimer"_s);
    cb->addWidget(timer);
    l->addWidget(codeBox);
    const QString imageUrl = qvtString(support.value("image_url"_L1));
    if (!imageUrl.isEmpty()) {
        // At the card's full width, scaled to the width; nothing when it
        // cannot be loaded.
        auto *picture = new WidthPicture;
        picture->setObjectName(u"businessSupportPicture"_s);
        QPointer<SettingsBusinessTab> self(this);
        picture->setTapAction([self] {
            if (self)
                self->callSupport();
        });
        l->addWidget(picture);
        // The URL is set only once the picture is in the card's layout.
        picture->setUrl(imageUrl);
    }
}

void SettingsBusinessTab::establishmentCard(QVBoxLayout *l)
{
    SettingsBusinessTabState *s = m_state;
    const ThemePalette &theme = qvtThemeAt(this);
    QPointer<SettingsBusinessTab> self(this);
    // When a code has been generated, the card shows a sentence naming the administrator's email,
    // the code with a copy button, and a link to the registration page. Any generation error and a
    // box for each existing establishment follow.
    if (!s->establishmentCode.isEmpty()) {
        // The administrator's address stands out of the sentence.
        QLabel *sentence = settingsCardText(QString(), 12, 400, theme.textMuted);
        sentence->setObjectName(u"businessEstablishmentSentence"_s);
        sentence->setTextFormat(Qt::RichText);
        // Each fixed part and the email are HTML-escaped before the rich text is built, so an
        // email containing "<" or "&" shows as typed. Only the span around the email is markup.
        sentence->setText(u"Utilisez l’adresse email du compte administrateur "_s.toHtmlEscaped()
                          + u"<span style=\"font-weight: 600\">%1</span>"_s.arg(s->establishmentEmail.toHtmlEscaped())
                          + u" sur la page d’inscription. Le code est valable 10 minutes."_s.toHtmlEscaped());
        l->addWidget(sentence);
        QLabel *code = settingsCardText(s->establishmentCode, 16, 600, theme.text);
        code->setObjectName(u"businessEstablishmentCode"_s);
        code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *copy = new QPushButton(QIcon(qvtIconPixmap(u"copy"_s, theme.text, 16)), u"Copier"_s);
        copy->setObjectName(u"businessCopyCode"_s);
        businessTextButton(copy, theme);
        // The code and the email are copied into the lambdas, so the buttons act on the values as
        // drawn even if the state changes before the click.
        const QString value = s->establishmentCode;
        connect(copy, &QPushButton::clicked, this, [self, value] {
            // The clipboard is set even if the page is gone; only the notice needs the page.
            QGuiApplication::clipboard()->setText(value);
            if (self)
                qvtShowNotice(self, u"Code copié."_s, QVTNoticeTone::success);
        });
        QFrame *codeBox = businessBox(u"businessEstablishmentCodeBox"_s, theme);
        auto *cb = new QHBoxLayout(codeBox);
        cb->setContentsMargins(12, 6, 6, 6);
        cb->setSpacing(10);
        cb->addWidget(code, 1);
        cb->addWidget(copy, 0, Qt::AlignVCenter);
        l->addWidget(codeBox);
        auto *open = new QPushButton(u"Ouvrir la page d’inscription"_s);
        open->setObjectName(u"businessOpenRegistration"_s);
        businessTextButton(open, theme);
        QFont underlined = open->font();
        underlined.setUnderline(true);
        open->setFont(underlined);
        const QString email = s->establishmentEmail;
        connect(open, &QPushButton::clicked, this, [self, email] {
            // The registration action runs only while the page exists and the callback is set.
            if (self && self->m_state->inputs().onAddEstablishment)
                self->m_state->inputs().onAddEstablishment(email);
        });
        l->addWidget(open, 0, Qt::AlignLeft);
    }
    if (!s->establishmentCodeError.isEmpty())
        l->addWidget(settingsCardText(s->establishmentCodeError, 12, 500, QColor::fromRgba(0xFFFF6961)));
    for (const QJsonObject &e : s->inputs().establishments) {
        QFrame *box = businessBox(u"businessEstablishment"_s, theme);
        auto *bl = new QHBoxLayout(box);
        bl->addWidget(qvtCompanyMenuBadge(qvtString(e.value("name"_L1)), nullptr, qvtString(e.value("logo_url"_L1)), 32));
        auto *texts = new QVBoxLayout;
        texts->addWidget(settingsCardText(qvtString(e.value("name"_L1)), 14, 600, theme.text));
        const QString address = qvtString(e.value("address"_L1));
        if (!address.isEmpty())
            texts->addWidget(settingsCardText(address, 12, 400, theme.textMuted));
        bl->addLayout(texts, 1);
        // A resume button appears for an establishment not marked ready, and only when a resume
        // callback exists. It passes the establishment's id, read as an integer.
        if (!qvtBool(e.value("ready"_L1)) && s->inputs().onResumeOnboarding) {
            auto *resume = new QPushButton(u"Terminer l’inscription"_s);
            resume->setObjectName(u"businessResumeOnboarding"_s);
            businessTextButton(resume, theme);
            const qint64 id = qvtInt(e.value("id"_L1));
            connect(resume, &QPushButton::clicked, this, [self, id] {
                if (self && self->m_state->inputs().onResumeOnboarding)
                    self->m_state->inputs().onResumeOnboarding(id);
            });
            bl->addWidget(resume);
        }
        l->addWidget(box);
    }
}
