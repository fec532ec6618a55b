// The history of the order open in the editor.

#include "pos/order_timeline_dialog.h"

#include "client/api_exception.h"
#include "client/date_time_text.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/icons.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_cash_register.h"
#include "pos/order_layout_lab_page_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The tone is trimmed and lower-cased before matching, so " Success " gives green; an empty or
// unknown tone falls back to amber.
QColor qvtTimelineToneColor(const QString &tone)
{
    const QString key = tone.trimmed().toLower();
    if (key == u"success")
        return KitColor::green;
    if (key == u"danger")
        return KitColor::red;
    return KitColor::amber;
}

QString qvtTimelineIconName(const QString &icon)
{
    // Only these names reach the icon set; any other name, the empty one included, becomes
    // "clock", so every card gets an icon.
    static const QStringList known{u"plus-circle"_s, u"credit-card"_s, u"check-circle"_s, u"x-circle"_s,
                                   u"rotate-ccw"_s,  u"shuffle"_s,     u"user"_s,         u"edit-3"_s};
    const QString key = icon.trimmed().toLower();
    return known.contains(key) ? key : u"clock"_s;
}

QString qvtTimelineSourceText(const QString &source, const QString &origin)
{
    const QString trimmed = source.trimmed();
    const QString key = trimmed.toLower();
    // The four spellings of the counter and app sources collapse to one label chosen only by the
    // editor's origin: "mobile_app" with origin " Prepare " reads "Cuisine", with any other origin
    // "Caisse". Any other source is returned trimmed, with its case kept.
    if (key == u"caisse" || key == u"application mobile" || key == u"application_mobile" || key == u"mobile_app")
        return origin.trimmed().toLower() == u"prepare" ? u"Cuisine"_s : u"Caisse"_s;
    return trimmed;
}

QString qvtTimelineTitle(const OrderTimelineEvent &event)
{
    const QString details = event.details.trimmed();
    // Blank details add no trailing space: action "Paiement" with details "  " stays "Paiement".
    return details.isEmpty() ? event.actionLabel : event.actionLabel + u' ' + details;
}

QString qvtTimelineMeta(const OrderTimelineEvent &event, const QString &origin)
{
    QStringList parts;
    // Blank parts are dropped, so the " • " separator never stands next to an empty slot; a kept
    // part is added as given.
    const auto add = [&parts](const QString &text) {
        if (!text.trimmed().isEmpty())
            parts << text;
    };
    const QString created = event.createdAt.trimmed();
    // Only a non-empty date is formatted, so an event without a date starts its line with the
    // user.
    if (!created.isEmpty())
        add(qvtDisplayOrderDate(created));
    add(event.userName.trimmed());
    add(qvtTimelineSourceText(event.source, origin));
    // With no date, user or source the result is empty, and timelineCard then leaves out the meta
    // line.
    return parts.join(u" • "_s);
}

namespace {

QWidget *timelineCard(const OrderTimelineEvent &event, const QString &origin, QWidget *parent)
{
    const QColor tone = qvtTimelineToneColor(event.tone);
    auto *card = new QFrame(parent);
    card->setObjectName(u"timelineEvent"_s);
    // The frame is the tone at 10% alpha with a solid tone border; the object-name selector keeps
    // the rule off the labels inside the card.
    card->setStyleSheet(u"QFrame#timelineEvent { background: %1; border: 1.5px solid %2; border-radius: 12px; }"_s.arg(
        qvtAlpha(tone, 0.1).name(QColor::HexArgb), tone.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto *badge = new QLabel(card);
    badge->setFixedSize(30, 30);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background: %1; border-radius: 8px;"_s.arg(tone.name(QColor::HexArgb)));
    // The badge is a tone-filled square with the white icon at 16 px, centred in its 30 px.
    badge->setPixmap(qvtIconPixmap(qvtTimelineIconName(event.icon), Qt::white, 16));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(qvtTimelineTitle(event), card);
    title->setWordWrap(true);
    title->setFont(qvtFontIn(card, 14, 600));
    texts->addWidget(title);
    const QString meta = qvtTimelineMeta(event, origin);
    if (!meta.isEmpty()) {
        auto *line = new QLabel(meta, card);
        line->setObjectName(u"timelineMeta"_s);
        line->setWordWrap(true);
        line->setFont(qvtFontIn(card, 12));
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, qvtAlpha(KitColor::navy, 0.7));
        line->setPalette(palette);
        texts->addWidget(line);
    }
    // The stretch of 1 gives the texts all the width beside the badge, so long titles wrap there
    // while the badge keeps 30 px.
    row->addLayout(texts, 1);
    return card;
}

} // namespace

QWidget *qvtBuildOrderTimelineBody(const QList<OrderTimelineEvent> &events, const QString &error,
                                   const QString &origin)
{
    auto *body = new QWidget;
    body->setObjectName(u"orderTimeline"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // An error wins over the events: a non-empty error shows the red box even when events arrived,
    // and an empty list without error shows the neutral notice.
    if (!error.isEmpty() || events.isEmpty()) {
        auto *box = new QLabel(error.isEmpty() ? u"Aucune action enregistrée pour le moment."_s : error, body);
        box->setObjectName(u"timelineMessage"_s);
        box->setAlignment(Qt::AlignCenter);
        box->setWordWrap(true);
        box->setContentsMargins(12, 12, 12, 12);
        box->setStyleSheet(
            error.isEmpty()
                ? u"background: %1; border-radius: 12px;"_s.arg(KitColor::paleFill.name(QColor::HexArgb))
                : u"background: %1; color: %2; border-radius: 12px;"_s.arg(
                      qvtAlpha(KitColor::red, 0.1).name(QColor::HexArgb), KitColor::red.name(QColor::HexArgb)));
        column->addWidget(box);
    } else {
        for (const OrderTimelineEvent &event : events)
            column->addWidget(timelineCard(event, origin, body));
    }
    auto *close = new SolidSiteBtn({.label = u"Fermer"_s}, body);
    // The button pops the dialog that holds it, found from the button itself.
    close->setTapAction([close] { qvtPopDialog(close); });
    column->addWidget(close);
    return body;
}

QCoro::Task<> OrderLayoutLabPageState::openTimelineModal()
{
    // The coroutine resumes after the fetch, when this page state may be gone; the guard is
    // checked before anything of it is used again.
    QPointer<OrderLayoutLabPageState> self(this);
    // An order with no positive id has nothing on the server, so only a notice is shown.
    if (order.id <= 0) {
        qvtShowNotice(qvtEditorNoticeContext(this), u"Timeline indisponible pour cette commande."_s);
        co_return;
    }
    QList<OrderTimelineEvent> events;
    QString error;
    try {
        QPointer<QVTMobileApiClient> client = config().client;
        if (!client)
            throw qvtClientClosedFailure();
        // On any failure events stays empty and error is set, so the body shows the error box.
        events = co_await fetchOrderTimeline(*client, order.id);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = u"Chargement timeline impossible."_s;
    }
    if (!self)
        co_return;
    // Without a dialog context nothing is shown, and the fetched events are dropped.
    QWidget *context = qvtEditorDialogContext(this);
    if (!context)
        co_return;
    const QString origin = config().origin;
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, [events, error, origin](DialogRoute *) -> QWidget * {
        return new WhiteSiteDialog({.title = u"Timeline"_s, .child = qvtBuildOrderTimelineBody(events, error, origin),
                                    .liftFooter = false});
    });
    // The dialog's result is not used; awaiting only keeps the coroutine alive until the dialog's
    // task completes.
    co_await std::move(shown);
}
