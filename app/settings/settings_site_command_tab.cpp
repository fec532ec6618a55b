/*
 * Builds the order-site settings page as a grid of cards (site, opening hours, QR code, an
 * optional domain card and customer reviews) that show and edit a SettingsSiteCommandTabState. The
 * state is created here, and render is handed to bindState as its callback. On each call, render
 * sets up the grid and passes each card a key string gathered from the state values the card
 * shows. The card builders create widgets whose callbacks write straight into the state through
 * QPointer guards and launch its asynchronous saves and checks. Widgets that depend on the public
 * address are remembered in members, and updateLive refreshes them without a rebuild, so it runs
 * after the cards are filled.
 */
#include "settings/settings_site_command_tab.h"

#include "backoffice/pointage_qr_badge.h"
#include "client/app_settings.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/badges.h"
#include "frame/icons.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "platform/task_launch.h"
#include "platform/url_opener.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns the notice background colour of a tone into a QColor; the boxes, the address badge and the
// stars all use it as their foreground colour.
QColor siteToneColor(QVTNoticeTone tone)
{
    return QColor::fromRgba(qvtNoticeBackground(tone));
}

// A toned box: the tone's 10 % tint, its colour for the text (and the border
// when given).
void siteToneBox(QLabel *label, QVTNoticeTone tone, qreal border)
{
    const QColor color = siteToneColor(tone);
    // The two-argument arg fills %1 with the tint at 10 % alpha and %2 with the tone colour; the
    // next two calls fill %3 and %4. A border of 1.5 gives "1.5px solid" in the tone colour, and a
    // border of 0 gives "0px solid transparent".
    label->setStyleSheet(u"QLabel { background: %1; color: %2; border: %3px solid %4; border-radius: 8px;"
                         " padding: 10px; }"_s
                             .arg(qvtAlpha(color, 0.10).name(QColor::HexArgb), color.name(QColor::HexArgb))
                             .arg(border)
                             .arg(border > 0 ? color.name(QColor::HexArgb) : u"transparent"_s));
}

QLabel *siteNoticeLabel(const QString &name)
{
    // Starts hidden; only siteShowNotice makes it visible, once a notice exists.
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->hide();
    return label;
}

void siteShowNotice(QLabel *label, const std::optional<SitePaymentNotice> &notice)
{
    // The label may be absent, for example when the site card has not been built; then nothing
    // happens.
    if (!label)
        return;
    // With no notice the label is only hidden and keeps its previous text and style.
    label->setVisible(notice.has_value());
    if (!notice)
        return;
    label->setText(notice->text);
    siteToneBox(label, notice->tone, 1.5);
}

QFrame *siteLine()
{
    // A horizontal separator, placed between day blocks, between reviews and before the payments
    // section.
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(u"siteLine"_s);
    return line;
}

// A suffix shown inside a field's frame, after the typed text.
void siteFieldSuffix(SettingsField *field, const QString &suffix, const QColor &color)
{
    // Relies on the editor's parent widget having a horizontal layout; with any other layout the
    // suffix is silently not added.
    auto *row = qobject_cast<QHBoxLayout *>(field->editor()->parentWidget()->layout());
    if (!row)
        return;
    QLabel *label = qvtPlainLabel(suffix, 13, 500, color, nullptr);
    label->setObjectName(u"siteFieldSuffix"_s);
    row->addWidget(label, 0);
}

// The back office's placeholder picture, on the backend's host.
QString sitePlaceholderLogo(const QVTMobileApiClient *client)
{
    // Without a client, the default API base is used. Only the scheme, host and explicit port are
    // kept, so any path in the base is dropped; an invalid or host-less base gives an empty
    // string.
    const QUrl base(client ? client->baseUrl() : qvtDefaultApiBaseUrl());
    if (!base.isValid() || base.host().isEmpty())
        return {};
    QString origin = base.scheme() + u"://"_s + base.host();
    // QUrl::port() is -1 when the URL names no port, and then none is appended.
    if (base.port() != -1)
        origin += u':' + QString::number(base.port());
    return origin + u"/shared_restaurants/images/product.png"_s;
}

// One line cut with an ellipsis; text() keeps the whole text.
class SiteElidedLabel : public QLabel
{
public:
    SiteElidedLabel(qreal size, int weight, const QColor &color, Qt::Alignment align)
    {
        // Borrows the font and palette from a throwaway label styled by the shared helper, so this
        // label matches the others; the helper's label is deleted at once.
        QLabel *model = qvtPlainLabel(QString(), size, weight, color, nullptr);
        setFont(model->font());
        setPalette(model->palette());
        delete model;
        setTextFormat(Qt::PlainText);
        setAlignment(align | Qt::AlignVCenter);
        // The ignored horizontal policy lets the layout make the label narrower than its text,
        // which is what makes elision happen.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // Paints the text itself instead of using QLabel's painting, cut to the current width with
        // a trailing ellipsis; text() still returns the full string for the tooltip and for tests.
        p.drawText(rect(), int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// The 32 × 32 remove button of an opening slot, in the danger colour.
class SiteRemoveSlotButton : public TapWidget
{
public:
    explicit SiteRemoveSlotButton(std::function<void()> onTap)
    {
        setFixedSize(32, 32);
        setTapAction(std::move(onTap));
        setAccessibleName(u"Supprimer le créneau"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor danger = qvtThemeAt(this).danger;
        p.setPen(QPen(danger, 1));
        p.setBrush(qvtAlpha(danger, 0.10));
        // The half-pixel inset puts the 1 px pen on pixel centres so the outline stays sharp; the
        // 17 px icon sits at (32 − 17) / 2 = 7.5 on each axis.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        qvtPaintIcon(p, QRectF((width() - 17) / 2.0, (height() - 17) / 2.0, 17, 17), u"trash-2"_s, danger);
        paintRipple(p, QRectF(rect()));
    }
};

// Five stars of 16 px, filled up to the rating.
class SiteCommandStars : public QWidget
{
public:
    SiteCommandStars(int filled, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_filled(filled)
    {
        setObjectName(u"siteReviewStars"_s);
        // Each star is 16 px wide inside an 18 px step, so five of them need 90 × 16 px with a 2
        // px gap between stars.
        setFixedSize(5 * 18, 16);
        setAccessibleName(QString::number(filled) + u" sur 5"_s);
    }
    int filled() const { return m_filled; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = siteToneColor(QVTNoticeTone::warning);
        for (int i = 0; i < 5; ++i) {
            QPainterPath star;
            const QPointF centre(i * 18 + 8, 8);
            // Ten points alternate between an outer radius of 7.5 and an inner radius of 3.2,
            // every 36°, starting straight up. For k = 0 the angle is −90°, which gives the point
            // (centre.x, 0.5).
            for (int k = 0; k < 10; ++k) {
                const qreal radius = k % 2 == 0 ? 7.5 : 3.2;
                const qreal angle = -M_PI / 2 + k * M_PI / 5;
                const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
                if (k == 0)
                    star.moveTo(point);
                else
                    star.lineTo(point);
            }
            star.closeSubpath();
            p.setPen(QPen(color, 1.2));
            // Stars whose index is below the rating are filled. A rating of 0 draws five outlines,
            // and any rating of 5 or more fills all five.
            p.setBrush(i < m_filled ? QBrush(color) : Qt::NoBrush);
            p.drawPath(star);
        }
    }

private:
    int m_filled;
};

} // namespace

// ---- page ----------------------------------------------------------------------------------

SettingsSiteCommandTab::SettingsSiteCommandTab(QVTMobileApiClient *client, std::function<void()> onSaved,
                                               QWidget *parent, bool startNow)
    : SettingsCardPage(parent)
{
    setObjectName(u"settingsSiteCommandTab"_s);
    // The state is a child of this page and is deleted with it.
    m_state = new SettingsSiteCommandTabState(client, std::move(onSaved), this);
    // The pull-to-refresh coroutine holds only a guarded pointer, so a pull that comes after the
    // state is gone loads nothing.
    QPointer<SettingsSiteCommandTabState> state(m_state);
    bindState(m_state, &SettingsSiteCommandTab::render,
              {.errorName = u"siteError"_s,
               .retryName = u"siteRetry"_s,
               .roomyError = true,
               .onPull = [state]() -> QCoro::Task<> {
                   if (state)
                       co_await state->load();
               }},
              "Site de commande", startNow);
}

void SettingsSiteCommandTab::render()
{
    SettingsSiteCommandTabState *s = m_state;
    // While loading, or while an error is shown, no card is built.
    if (!showCards(s->loading, s->error))
        return;
    rebuildGrid();
    // Every key starts with the applied counter and the saving flag. The site key then adds the
    // logo hash (or "-"), the active domain and the six switches, for example "3/0-" + domain +
    // "/110100/" + product id, so a change in any shown value gives a new key.
    const QString applied = QString::number(s->applied) + u'/';
    const QString busy = QString::number(s->saving);
    fill(u"Site de commande"_s,
         applied + busy + (s->logoBase64.isEmpty() ? u"-"_s : QString::number(qHash(s->logoBase64), 16))
             + s->activeDomain() + u'/'
             + QString::number(s->pickupEnabled) + QString::number(s->deliveryEnabled)
             + QString::number(s->dineinEnabled) + QString::number(s->paymentCounterEnabled)
             + QString::number(s->paymentStripeEnabled) + QString::number(s->paymentMollieEnabled) + u'/'
             + s->featuredProductId,
         [this](QVBoxLayout *l) { siteCard(l); });
    // The hours key counts the slots of each day but ignores their times: typing a time writes
    // into the state and leaves the key unchanged, while adding or removing a slot changes it.
    QString hoursKey = applied + busy;
    for (const SiteCommandDay &day : siteCommandDays())
        hoursKey += u'/' + QString::number(s->hours.value(day.key).size());
    fill(u"Horaires du restaurant"_s, hoursKey, [this](QVBoxLayout *l) { hoursCard(l); });
    // The QR card key never changes; its code and address follow the public address through
    // updateLive.
    fill(u"QR Code"_s, u"qr"_s, [this](QVBoxLayout *l) { qrCard(l); });
    fill(u"Nom de domaine"_s,
         QString::fromUtf8(QJsonDocument(s->domainOrder).toJson(QJsonDocument::Compact))
             + QString::fromUtf8(QJsonDocument(s->domainCheck).toJson(QJsonDocument::Compact)) + u'/'
             + s->domainMessage + u'/' + QString::number(s->domainBusy) + QString::number(s->domainConsentAccepted)
             + s->activeDomain() + u'/' + s->domainPrice + u'/' + s->domainConsent,
         [this](QVBoxLayout *l) { domainOrderCard(l); });
    // Each review adds its id followed by + or −, in the map's key order, so toggling one review's
    // published flag changes the key.
    QString reviewsKey = applied + QString::number(s->savingReviews);
    for (auto it = s->reviewPublished.cbegin(); it != s->reviewPublished.cend(); ++it)
        reviewsKey += u'/' + QString::number(it.key()) + (it.value() ? u"+"_s : u"-"_s);
    fill(u"Avis clients"_s, reviewsKey, [this](QVBoxLayout *l) { reviewsCard(l); });
    // Runs last, so the address label, badge, QR code and notices that were just created get their
    // current values.
    updateLive();
}

void SettingsSiteCommandTab::rebuildGrid()
{
    // The domain card exists only once a domain price is known, so the grid key is "1" or "0" and
    // only switching between the two lays out the cards again.
    const bool domainCard = !m_state->domainPrice.isEmpty();
    const QString key = QString::number(domainCard);
    if (!gridKeyChanged(key))
        return;
    QList<QWidget *> cards;
    auto card = [&](const QString &title) { cards.append(addCard(title, u"siteCardBody"_s)); };
    // The cards are added in a fixed order, with the domain card between the QR code and the
    // reviews when it is present.
    card(u"Site de commande"_s);
    card(u"Horaires du restaurant"_s);
    card(u"QR Code"_s);
    if (domainCard)
        card(u"Nom de domaine"_s);
    card(u"Avis clients"_s);
    installGrid(cards);
}

void SettingsSiteCommandTab::fill(const QString &title, const QString &key,
                                  const std::function<void(QVBoxLayout *)> &build)
{
    // A title with no card body (the domain card when it is absent) is skipped.
    QWidget *body = m_bodies.value(title);
    if (!body)
        return;
    // The field being typed in keeps the keyboard across the rebuild.
    QString focused;
    int cursor = 0;
    // Remembers the object name and cursor position of a line edit inside this card that has the
    // keyboard, so the same field can take it back after the rebuild.
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()); edit && body->isAncestorOf(edit)) {
        focused = edit->objectName();
        cursor = edit->cursorPosition();
    }
    // When refill returns no layout, the card is left as it is.
    QVBoxLayout *l = refill(title, key);
    if (!l)
        return;
    build(l);
    if (body->isVisible()) {
        // Shown now rather than on the next turn of the loop, so the field
        // below can take the keyboard at once.
        for (int i = 0; i < l->count(); ++i) {
            QWidget *w = l->itemAt(i)->widget();
            // Widgets that were hidden on purpose, such as the notice labels, stay hidden; only
            // those never explicitly hidden are shown.
            if (w && !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                w->show();
        }
    }
    if (!focused.isEmpty()) {
        // Matches by object name, which is why the slot editors get names built from the day and
        // index; the old, hidden editors can carry the same name.
        for (QLineEdit *edit : body->findChildren<QLineEdit *>(focused)) {
            // Not one of the fields just taken away (hidden until deleted).
            bool removed = false;
            // Walks up to the body; any hidden ancestor marks an old field waiting for deletion.
            for (QWidget *w = edit; w && w != body; w = w->parentWidget())
                removed = removed || w->isHidden();
            // Disabled or read-only fields, such as the domain name while a check is running, do
            // not take the focus back.
            if (!removed && edit->isEnabled() && !edit->isReadOnly()) {
                edit->setFocus();
                edit->setCursorPosition(cursor);
                break;
            }
        }
    }
}

void SettingsSiteCommandTab::updateLive()
{
    SettingsSiteCommandTabState *s = m_state;
    const QString address = s->publicUrl();
    // Each widget is checked before use because the card that owns it may not be built yet.
    if (m_urlText) {
        m_urlText->setText(address);
        m_urlText->setToolTip(address);
    }
    if (m_urlBadge)
        m_urlBadge->setProps({s->activeDomain().isEmpty() ? u"disponible"_s : u"actif"_s,
                              siteToneColor(QVTNoticeTone::success), std::nullopt});
    if (m_qr)
        m_qr->setText(address);
    if (m_qrAddress) {
        m_qrAddress->setText(address);
        m_qrAddress->setToolTip(address);
    }
    // The Stripe notice follows both Stripe keys and the Mollie notice follows the Mollie key, so
    // the warnings change while the keys are typed.
    siteShowNotice(m_stripeNotice, SettingsSiteCommandTabState::stripeModeNotice(s->stripePublishableKey,
                                                                                  s->stripeSecretKey));
    siteShowNotice(m_mollieNotice, SettingsSiteCommandTabState::mollieModeNotice(s->mollieApiKey));
}

QWidget *SettingsSiteCommandTab::saveSiteButton(const QString &name)
{
    QPointer<SettingsSiteCommandTabState> st(m_state);
    // The site card and the hours card both get this button, and both launch saveSite; a press
    // while a save is running does nothing.
    auto *button = new SettingsSaveButton({.busy = m_state->saving, .onPressed = [st] {
                                               if (!st || st->saving)
                                                   return;
                                               if (QWidget *focus = QApplication::focusWidget())
                                                   focus->clearFocus();
                                               qvtLaunch(st->saveSite(), "Site de commande");
                                           }});
    button->setObjectName(name);
    return button;
}

void SettingsSiteCommandTab::openSite()
{
    // An invalid public site URL opens nothing.
    const QUrl url = m_state->publicSiteUrl();
    if (url.isValid())
        qvtOpenUrl(url);
}

void SettingsSiteCommandTab::downloadQr()
{
    // The QR image URL is derived from the public address; when the result is invalid, nothing
    // opens.
    const QUrl url = SettingsSiteCommandTabState::qrImageUrl(m_state->publicUrl());
    if (url.isValid())
        qvtOpenUrl(url);
}

// ---- cards -----------------------------------------------------------------------------------

QWidget *SettingsSiteCommandTab::domainField()
{
    // Once a domain is active, it is shown as a framed, read-only value instead of the subdomain
    // field.
    SettingsSiteCommandTabState *s = m_state;
    const ThemePalette &theme = qvtThemeAt(this);
    const QString active = s->activeDomain();
    if (!active.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(u"siteActiveDomain"_s);
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(5);
        bl->addWidget(settingsCardText(u"Nom de domaine"_s, 12, 600, theme.textMuted));
        QLabel *value = settingsCardText(active, 13, 500, theme.text);
        value->setObjectName(u"siteActiveDomainValue"_s);
        value->setMinimumHeight(36);
        value->setStyleSheet(u"QLabel { border: 1px solid %1; border-radius: 8px; padding: 0 10px; }"_s.arg(
            theme.border.name(QColor::HexArgb)));
        bl->addWidget(value);
        return box;
    }
    QPointer<SettingsSiteCommandTab> self(this);
    // Each keystroke stores the subdomain and calls updateLive, so the address pill and QR code
    // follow the typing without rebuilding the card.
    SettingsField *field = settingsCardField(u"Sous-domaine"_s, s->subdomain, [self](const QString &t) {
        if (!self)
            return;
        self->m_state->subdomain = t;
        self->updateLive();
    });
    field->setObjectName(u"siteSubdomain"_s);
    field->editor()->setObjectName(u"siteSubdomainEdit"_s);
    // The editor shows a dot followed by the order site's domain after the typed name.
    siteFieldSuffix(field, u"."_s + qvtOrderSiteDomain(), theme.textMuted);
    return field;
}

QWidget *SettingsSiteCommandTab::urlPill()
{
    const ThemePalette &theme = qvtThemeAt(this);
    auto *pill = new QFrame;
    pill->setObjectName(u"siteUrlPill"_s);
    pill->setFixedHeight(36);
    // The 18 px radius is half the 36 px height, which gives the pill its round ends.
    pill->setStyleSheet(u"QFrame#siteUrlPill { border: 1px solid %1; border-radius: 18px; }"_s.arg(
        theme.border.name(QColor::HexArgb)));
    auto *pl = new QHBoxLayout(pill);
    pl->setContentsMargins(12, 0, 6, 0);
    // The text and badge start empty; updateLive fills them. The members are replaced on every
    // rebuild of the site card.
    QLabel *text = new SiteElidedLabel(13, 500, theme.text, Qt::AlignLeft);
    text->setObjectName(u"siteUrlText"_s);
    pl->addWidget(text, 1);
    auto *badge = new SmallStatusBadge({QString(), siteToneColor(QVTNoticeTone::success), std::nullopt}, pill);
    badge->setObjectName(u"siteUrlBadge"_s);
    pl->addWidget(badge, 0);
    m_urlText = text;
    m_urlBadge = badge;
    return pill;
}

void SettingsSiteCommandTab::siteCard(QVBoxLayout *l)
{
    SettingsSiteCommandTabState *s = m_state;
    QPointer<SettingsSiteCommandTabState> st(s);
    QPointer<SettingsSiteCommandTab> self(this);
    const ThemePalette &theme = qvtThemeAt(this);
    // Makes a callback that only stores the typed text into the given state member.
    const auto text = [st](QString SettingsSiteCommandTabState::*member) {
        return [st, member](const QString &t) {
            if (st)
                (*st).*member = t;
        };
    };
    // Like text, but also calls updateLive, for members that change the address or the payment
    // notices.
    const auto live = [self](QString SettingsSiteCommandTabState::*member) {
        return [self, member](const QString &t) {
            if (!self)
                return;
            (*self->m_state).*member = t;
            self->updateLive();
        };
    };
    // Builds a colour field bound to a state member; the fallback colour and placeholder are used
    // when the member is empty. It captures the state by reference to read the initial value.
    const auto color = [&](const QString &label, QString SettingsSiteCommandTabState::*member, const QColor &fallback,
                           const QString &placeholder) {
        auto *field = new SettingsColorField(
            {.label = label, .fallbackColor = fallback, .onChanged = text(member), .placeholder = placeholder});
        field->setText((*s).*member);
        field->setObjectName(u"siteColor"_s);
        return field;
    };

    // Logo and name with the two main colours.
    auto *logoBox = new QWidget;
    logoBox->setFixedWidth(92);
    auto *lb = new QVBoxLayout(logoBox);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->setSpacing(5);
    lb->addWidget(settingsCardText(u"Logo"_s, 12, 600, theme.textMuted));
    auto *tile = new QPushButton;
    tile->setObjectName(u"siteLogo"_s);
    tile->setFixedSize(92, 92);
    tile->setIconSize(QSize(88, 88));
    tile->setStyleSheet(u"QPushButton { background: transparent; border: 1px solid %1; border-radius: 8px; }"_s.arg(
        theme.border.name(QColor::HexArgb)));
    const QIcon placeholder(qvtIconPixmap(u"image"_s, theme.textMuted, 28));
    // A picked logo that is not yet saved takes precedence; bytes that do not decode as an image
    // show the placeholder icon.
    if (s->logoBytes) {
        const QImage picked = QImage::fromData(*s->logoBytes);
        tile->setIcon(picked.isNull() ? placeholder : QIcon(QPixmap::fromImage(picked)));
    } else {
        // Otherwise the backend's public logo URL is used, with the placeholder picture on the
        // backend's host as the fallback.
        const QString stored = qvtString(s->site.value("logo_public_url"_L1), sitePlaceholderLogo(s->client()));
        tile->setIcon(placeholder);
        // The request asks for 176 px, twice the 88 px icon size. A cached image is used at once;
        // otherwise the tile waits for the loader's finished signal.
        if (const auto source = articleNetworkImage(stored, 176)) {
            const QImage cached = NetworkImageLoader::instance()->cached(source->key());
            if (!cached.isNull()) {
                tile->setIcon(QIcon(QPixmap::fromImage(cached)));
            } else {
                QPointer<QPushButton> t(tile);
                const QString key = source->key();
                // The connection's context is the tile, so it ends when the tile is deleted. It
                // also checks the key, because the loader reports every finished image.
                connect(NetworkImageLoader::instance(), &NetworkImageLoader::finished, tile,
                        [t, key](const QString &done, bool ok) {
                            if (t && ok && done == key)
                                t->setIcon(QIcon(QPixmap::fromImage(NetworkImageLoader::instance()->cached(key))));
                        });
                NetworkImageLoader::instance()->request(*source);
            }
        }
    }
    // Clicking the tile launches the logo picker in the state; the tile's icon changes only when
    // the card is built again.
    connect(tile, &QPushButton::clicked, this, [st] {
        if (st)
            qvtLaunch(st->pickLogo(), "Logo");
    });
    lb->addWidget(tile);
    lb->addStretch(1);
    auto *names = new QWidget;
    auto *nl = new QVBoxLayout(names);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->setSpacing(8);
    SettingsField *name = settingsCardField(u"Nom restaurant"_s, s->restaurantName, text(&SettingsSiteCommandTabState::restaurantName));
    name->setObjectName(u"siteRestaurantName"_s);
    nl->addWidget(name);
    nl->addWidget(settingsCardRow({{color(u"Couleur principale"_s, &SettingsSiteCommandTabState::primaryColor,
                                  QColor(0xff, 0x6f, 0x00), QString()), 1},
                           {color(u"Couleur secondaire"_s, &SettingsSiteCommandTabState::secondaryColor,
                                  QColor(Qt::black), QString()), 1}}));
    l->addWidget(settingsCardRow({{logoBox, 0}, {names, 1}}));
    l->addWidget(settingsCardRow({{color(u"Texte sur fond principal"_s, &SettingsSiteCommandTabState::primaryTextColor,
                                 QColor(Qt::white), QString()), 1},
                          {color(u"Couleur du fond"_s, &SettingsSiteCommandTabState::backgroundColor,
                                 QColor(Qt::white), u"Par défaut"_s), 1}}));
    l->addWidget(settingsCardRow({{color(u"Couleur de la topbar"_s, &SettingsSiteCommandTabState::topbarColor,
                                 QColor(Qt::white), u"Par défaut"_s), 1},
                          {color(u"Texte de la topbar"_s, &SettingsSiteCommandTabState::topbarTextColor,
                                 QColor(Qt::black), u"Par défaut"_s), 1}}));
    l->addWidget(domainField());
    l->addWidget(urlPill());
    l->addWidget(settingsCardField(u"Accroche accueil"_s, s->heroEyebrow, text(&SettingsSiteCommandTabState::heroEyebrow)));
    l->addWidget(settingsCardField(u"Titre accueil"_s, s->heroTitle, text(&SettingsSiteCommandTabState::heroTitle)));

    // "Texte accueil": two to three lines; return makes a new line.
    l->addWidget(settingsCardText(u"Texte accueil"_s, 12, 600, theme.textMuted));
    auto *area = new QPlainTextEdit;
    area->setObjectName(u"siteHeroText"_s);
    area->setPlainText(s->heroText);
    // Tab moves to the next field instead of inserting a tab character.
    area->setTabChangesFocus(true);
    const int line = area->fontMetrics().lineSpacing();
    // The height allows two to three lines, plus 20 px for the padding and frame.
    area->setMinimumHeight(2 * line + 20);
    area->setMaximumHeight(3 * line + 20);
    area->setStyleSheet(u"QPlainTextEdit { background: %1; border-radius: 8px; padding: 4px 6px; }"_s.arg(
        theme.background.name(QColor::HexArgb)));
    // The whole text is copied into the state on every change; the card key does not include it,
    // so typing causes no rebuild.
    connect(area, &QPlainTextEdit::textChanged, this, [st, area] {
        if (st)
            st->heroText = area->toPlainText();
    });
    l->addWidget(area);
    l->addWidget(settingsCardField(u"Titre section carte"_s, s->menuTitle, text(&SettingsSiteCommandTabState::menuTitle)));

    // The check calls the state's toggle through a member-function pointer; the state owns the
    // value, and the key change then rebuilds the card.
    const auto tick = [st](const QString &label, bool checked, void (SettingsSiteCommandTabState::*toggle)()) {
        auto *check = new SiteCommandCheck({.label = label, .checked = checked, .onTap = [st, toggle] {
                                                if (st)
                                                    ((*st).*toggle)();
                                            }});
        check->setObjectName(u"siteCheck"_s);
        return check;
    };
    l->addWidget(settingsCardRow({{tick(u"Retrait"_s, s->pickupEnabled, &SettingsSiteCommandTabState::togglePickup), 1},
                          {tick(u"Livraison"_s, s->deliveryEnabled, &SettingsSiteCommandTabState::toggleDelivery), 1},
                          {tick(u"Sur place"_s, s->dineinEnabled, &SettingsSiteCommandTabState::toggleDinein), 1}},
                         8));
    l->addWidget(siteLine());
    l->addWidget(settingsCardText(u"Paiements acceptés"_s, 14, 600, theme.text));
    l->addWidget(tick(u"À la livraison / sur place"_s, s->paymentCounterEnabled,
                      &SettingsSiteCommandTabState::togglePaymentCounter));
    l->addWidget(tick(u"Stripe"_s, s->paymentStripeEnabled, &SettingsSiteCommandTabState::toggleStripe));
    l->addWidget(tick(u"Mollie"_s, s->paymentMollieEnabled, &SettingsSiteCommandTabState::toggleMollie));

    // The Stripe and Mollie keys use live, so their mode notices are recomputed as each key is
    // typed.
    SettingsField *publishable = settingsCardField(u"Clé publique Stripe"_s, s->stripePublishableKey,
                                           live(&SettingsSiteCommandTabState::stripePublishableKey));
    publishable->setObjectName(u"siteStripePublishable"_s);
    l->addWidget(publishable);
    // Secret keys stay masked: there is no way to show them.
    SettingsField *secret = settingsCardField(u"Clé secrète Stripe"_s, s->stripeSecretKey,
                                      live(&SettingsSiteCommandTabState::stripeSecretKey));
    secret->setObjectName(u"siteStripeSecret"_s);
    // The secret fields get no reveal action: the echo mode stays Password.
    secret->editor()->setEchoMode(QLineEdit::Password);
    l->addWidget(secret);
    // The notices start hidden and are remembered so that updateLive can show or hide them.
    QLabel *stripeNotice = siteNoticeLabel(u"siteStripeNotice"_s);
    l->addWidget(stripeNotice);
    m_stripeNotice = stripeNotice;
    SettingsField *mollie = settingsCardField(u"Clé API Mollie"_s, s->mollieApiKey, live(&SettingsSiteCommandTabState::mollieApiKey));
    mollie->setObjectName(u"siteMollieKey"_s);
    mollie->editor()->setEchoMode(QLineEdit::Password);
    l->addWidget(mollie);
    QLabel *mollieNotice = siteNoticeLabel(u"siteMollieNotice"_s);
    l->addWidget(mollieNotice);
    m_mollieNotice = mollieNotice;

    // The items come from the product list and the current featured id.
    auto *featured = new SettingsSelect(
        {.label = u"Produit phare"_s,
         .value = s->featuredProductId,
         .height = 36,
         .items = SettingsSiteCommandTabState::featuredProductItems(s->products, s->featuredProductId),
         .onChanged = [st](const QString &v) {
             if (st)
                 st->setFeaturedProduct(v);
         }});
    featured->setObjectName(u"siteFeaturedProduct"_s);
    l->addWidget(featured);
    l->addWidget(saveSiteButton(u"siteSave"_s), 0, Qt::AlignRight);
}

void SettingsSiteCommandTab::hoursCard(QVBoxLayout *l)
{
    SettingsSiteCommandTabState *s = m_state;
    QPointer<SettingsSiteCommandTabState> st(s);
    const ThemePalette &theme = qvtThemeAt(this);
    // Each day gets a header with a day label and an add button, then either a "Fermé" box when it
    // has no slot, or one row per slot.
    for (const SiteCommandDay &day : siteCommandDays()) {
        auto *block = new QWidget;
        block->setObjectName(QString(u"siteDay_"_s + day.key));
        auto *bl = new QVBoxLayout(block);
        bl->setContentsMargins(0, 0, 0, 6);
        bl->setSpacing(6);
        auto *header = new QWidget;
        header->setFixedHeight(36);
        auto *hl = new QHBoxLayout(header);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(settingsCardText(day.label, 14, 600, theme.text), 1);
        const QString key = day.key;
        auto *add = new SettingsAddButton({.onTap = [st, key] {
                                               if (st)
                                                   st->addSlot(key);
                                           },
                                           .label = u"ajouter"_s});
        add->setObjectName(u"siteAddSlot"_s);
        hl->addWidget(add, 0, Qt::AlignTop);
        bl->addWidget(header);
        // The slots are copied here, while the callbacks below reach the state's list by day key
        // and index.
        const QList<SiteCommandHourSlot> slots = s->hours.value(day.key);
        if (slots.isEmpty()) {
            QLabel *closed = settingsCardText(u"Fermé"_s, 13, 500, theme.textMuted);
            closed->setObjectName(u"siteClosed"_s);
            closed->setFixedHeight(34);
            closed->setContentsMargins(10, 0, 10, 0);
            closed->setStyleSheet(u"QLabel { border: 1px solid %1; border-radius: 8px; }"_s.arg(
                theme.border.name(QColor::HexArgb)));
            bl->addWidget(closed);
        }
        for (int i = 0; i < slots.size(); ++i) {
            // Writes one time of slot i of this day. It checks that the day and index still exist,
            // because a slot can be removed before a delayed callback runs.
            const auto set = [st, key, i](QString SiteCommandHourSlot::*member) {
                return [st, key, i, member](const QString &t) {
                    if (!st)
                        return;
                    auto it = st->hours.find(key);
                    if (it != st->hours.end() && i < it->size())
                        (*it)[i].*member = t;
                };
            };
            // Gives names such as "siteHour_" + day key + "_1_end", unique per field, so that fill
            // can return the keyboard to the same editor after a rebuild.
            const QString prefix = u"siteHour_"_s + key + u'_' + QString::number(i);
            SettingsField *open = settingsCardField(u"Ouverture"_s, slots.at(i).start, set(&SiteCommandHourSlot::start),
                                            {QVTHourMinuteFormatter()}, KeyboardKind::Number);
            open->editor()->setObjectName(QString(prefix + u"_start"_s));
            SettingsField *close = settingsCardField(u"Fermeture"_s, slots.at(i).end, set(&SiteCommandHourSlot::end),
                                             {QVTHourMinuteFormatter()}, KeyboardKind::Number);
            close->editor()->setObjectName(QString(prefix + u"_end"_s));
            // The remove button uses the index from this build; the card is rebuilt with new
            // indices after the slot count changes.
            auto *remove = new SiteRemoveSlotButton([st, key, i] {
                if (st)
                    st->removeSlot(key, i);
            });
            remove->setObjectName(u"siteRemoveSlot"_s);
            bl->addWidget(settingsCardRow({{open, 1}, {close, 1}, {remove, 0}}));
        }
        bl->addWidget(siteLine());
        l->addWidget(block);
    }
    l->addSpacing(10);
    l->addWidget(saveSiteButton(u"siteSaveHours"_s), 0, Qt::AlignRight);
}

void SettingsSiteCommandTab::qrCard(QVBoxLayout *l)
{
    const ThemePalette &theme = qvtThemeAt(this);
    auto *box = new QFrame;
    box->setObjectName(u"siteQrBox"_s);
    // A 240 px box with 10 px margins holds the 220 px code; its white background is hard-coded
    // rather than taken from the theme.
    box->setFixedSize(240, 240);
    box->setStyleSheet(u"QFrame#siteQrBox { background: #ffffff; border-radius: 18px; }"_s);
    auto *bl = new QVBoxLayout(box);
    bl->setContentsMargins(10, 10, 10, 10);
    auto *qr = new QrCodeView(box);
    qr->setObjectName(u"siteQr"_s);
    qr->setFixedSize(220, 220);
    // The code itself, like the address below it, is filled by updateLive.
    qr->setErrorCorrection(QrErrorCorrection::High);
    bl->addWidget(qr);
    l->addWidget(box, 0, Qt::AlignHCenter);
    l->addSpacing(2);
    QLabel *address = new SiteElidedLabel(12, 400, theme.textMuted, Qt::AlignHCenter);
    address->setObjectName(u"siteQrAddress"_s);
    l->addWidget(address);
    QPointer<SettingsSiteCommandTab> self(this);
    auto *download = new SettingsSaveButton({.label = u"Télécharger"_s, .onPressed = [self] {
                                                 if (self)
                                                     self->downloadQr();
                                             }});
    download->setObjectName(u"siteQrDownload"_s);
    l->addWidget(download, 0, Qt::AlignHCenter);
    m_qr = qr;
    m_qrAddress = address;
}

void SettingsSiteCommandTab::domainOrderCard(QVBoxLayout *l)
{
    SettingsSiteCommandTabState *s = m_state;
    QPointer<SettingsSiteCommandTabState> st(s);
    QPointer<SettingsSiteCommandTab> self(this);
    const ThemePalette &theme = qvtThemeAt(this);
    // An empty order object means no domain has been ordered; orderable and offer count only when
    // the check holds exactly the JSON value true.
    const bool noOrder = s->domainOrder.isEmpty();
    const bool orderable = s->domainCheck.value("orderable"_L1) == QJsonValue(true);
    const bool offer = s->domainCheck.value("offer"_L1) == QJsonValue(true);
    // The name field exists only before an order. It turns read-only while a request runs, and
    // Return launches the same check-or-order step as the button.
    if (noOrder) {
        SettingsField *name = settingsCardField(u"Nom souhaité en .fr"_s, s->domainName, [st](const QString &t) {
            if (st)
                st->setDomainName(t);
        });
        name->setObjectName(u"siteDomainName"_s);
        KitLineEdit *edit = name->editor();
        edit->setObjectName(u"siteDomainNameEdit"_s);
        edit->setPlaceholderText(u"mon-restaurant"_s);
        edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        edit->setReadOnly(s->domainBusy);
        connect(edit, &QLineEdit::returnPressed, this, [st] {
            if (st && !st->domainBusy)
                qvtLaunch(st->checkOrOrderDomain(), "Nom de domaine");
        });
        siteFieldSuffix(name, u".fr"_s, theme.textMuted);
        l->addWidget(name);
    }
    const QString message = s->domainShownMessage();
    // The message box has no border; the tone is also stored as a property.
    if (!message.isEmpty()) {
        auto *box = new QLabel(message);
        box->setObjectName(u"siteDomainMessage"_s);
        box->setWordWrap(true);
        box->setAccessibleName(message);
        box->setAccessibleDescription(u"live"_s);
        box->setProperty("tone", int(s->domainTone()));
        siteToneBox(box, s->domainTone(), 0);
        l->addWidget(box);
    }
    // The consent check appears only while the name can be ordered and nothing is ordered. While
    // busy, it gets an empty tap action, so tapping does nothing.
    if (orderable && noOrder) {
        auto *consent = new SiteCommandCheck({.label = s->domainConsent,
                                              .checked = s->domainConsentAccepted,
                                              .onTap = s->domainBusy ? std::function<void()>()
                                                                     : std::function<void()>([st] {
                                                                           if (st)
                                                                               st->toggleDomainConsent();
                                                                       }),
                                              .compact = false,
                                              .wrap = true});
        consent->setObjectName(u"siteDomainConsent"_s);
        l->addWidget(consent);
    }
    if (offer && noOrder) {
        QLabel *price = settingsCardText(s->domainPrice, 13, 500, theme.textMuted);
        price->setObjectName(u"siteDomainPrice"_s);
        l->addWidget(price);
    }
    // An active domain shows only the open button. With no order, the action reads "Commander"
    // when an offer exists, else "Vérifier la disponibilité". With an order but no active domain,
    // no button is shown.
    if (!s->activeDomain().isEmpty()) {
        auto *open = new SettingsSaveButton({.label = u"Ouvrir le site"_s, .onPressed = [self] {
                                                 if (self)
                                                     self->openSite();
                                             }});
        open->setObjectName(u"siteDomainOpen"_s);
        l->addWidget(open, 0, Qt::AlignRight);
    } else if (noOrder) {
        const QString label = offer ? u"Commander"_s : u"Vérifier la disponibilité"_s;
        auto *go = new SettingsSaveButton({.label = label,
                                           .busy = s->domainBusy,
                                           .onPressed = [st] {
                                               if (!st || st->domainBusy)
                                                   return;
                                               if (QWidget *focus = QApplication::focusWidget())
                                                   focus->clearFocus();
                                               qvtLaunch(st->checkOrOrderDomain(), "Nom de domaine");
                                           }});
        go->setObjectName(u"siteDomainAction"_s);
        go->setAccessibleName(label);
        l->addWidget(go, 0, Qt::AlignRight);
    }
}

void SettingsSiteCommandTab::reviewsCard(QVBoxLayout *l)
{
    SettingsSiteCommandTabState *s = m_state;
    QPointer<SettingsSiteCommandTabState> st(s);
    const ThemePalette &theme = qvtThemeAt(this);
    // With no reviews, a single framed message replaces the list and no save button is added.
    if (s->reviews.isEmpty()) {
        QLabel *empty = settingsCardText(
            u"Aucun avis client pour le moment. Les avis du site de commande apparaîtront ici."_s, 13, 500,
            theme.textMuted);
        empty->setObjectName(u"siteReviewsEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(10, 14, 10, 14);
        empty->setStyleSheet(u"QLabel { border: 1px solid %1; border-radius: 8px; }"_s.arg(
            theme.border.name(QColor::HexArgb)));
        l->addWidget(empty);
        return;
    }
    for (int i = 0; i < s->reviews.size(); ++i) {
        const QJsonObject &review = s->reviews.at(i);
        // The review id, read as an integer, keys the published state and the toggle.
        const qint64 id = qvtInt(review.value("id"_L1));
        auto *block = new QWidget;
        block->setObjectName(u"siteReview"_s);
        auto *bl = new QVBoxLayout(block);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(6);
        auto *who = new QWidget;
        auto *wl = new QVBoxLayout(who);
        wl->setContentsMargins(0, 0, 0, 0);
        wl->setSpacing(4);
        QLabel *customer = settingsCardText(qvtString(review.value("customer_name"_L1), u"Client"_s), 14, 600, theme.text);
        customer->setObjectName(u"siteReviewCustomer"_s);
        wl->addWidget(customer);
        // The rating value is turned into a count of filled stars by the state's helper.
        wl->addWidget(new SiteCommandStars(SettingsSiteCommandTabState::reviewStars(review.value("rating"_L1))));
        auto *published = new SiteCommandCheck({.label = u"Publié"_s,
                                                .checked = s->reviewShownPublished(id),
                                                .onTap = [st, id] {
                                                    if (st)
                                                        st->toggleReviewPublished(id);
                                                },
                                                .compact = true});
        published->setObjectName(u"siteReviewPublished"_s);
        published->setFixedWidth(104);
        bl->addWidget(settingsCardRow({{who, 1}, {published, 0}}));
        // A missing or blank comment, after trimming, shows "Aucun commentaire." instead.
        const QString comment = qvtString(review.value("comment"_L1)).trimmed();
        QLabel *text = settingsCardText(comment.isEmpty() ? u"Aucun commentaire."_s : comment, 13, 400, theme.text);
        text->setObjectName(u"siteReviewComment"_s);
        bl->addWidget(text);
        l->addWidget(block);
        // Separators go only between reviews, never after the last one.
        if (i + 1 < s->reviews.size())
            l->addWidget(siteLine());
    }
    // Saves the published flags; a press while that save is running is ignored.
    auto *save = new SettingsSaveButton({.busy = s->savingReviews, .onPressed = [st] {
                                             if (!st || st->savingReviews)
                                                 return;
                                             if (QWidget *focus = QApplication::focusWidget())
                                                 focus->clearFocus();
                                             qvtLaunch(st->saveReviews(), "Avis clients");
                                         }});
    save->setObjectName(u"siteSaveReviews"_s);
    l->addWidget(save, 0, Qt::AlignRight);
}
