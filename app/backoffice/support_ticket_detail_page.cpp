/*
 * Shows one support ticket: its conversation as bubbles, a reply box with an optional picture, and
 * a side card of details with a status change. SupportTicketDetailPageState holds the ticket, the
 * messages and the reply draft, and emits changed after each load, send or status change. The page
 * connects changed to render, which shows the spinner, the error or the content from a three-page
 * stack. Bubbles are rebuilt only when the conversation changes, while the side card is rebuilt on
 * every render. restyle tears the widgets down and builds them again in the current theme, keeping
 * the scroll places, the focus and the draft.
 */
#include "backoffice/support_ticket_detail_page.h"

#include "backoffice/assistance_elements.h"
#include "client/api_exception.h"
#include "client/app_settings.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/layout_helpers.h"
#include "frame/scroll_place.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// ---- helpers --------------------------------------------------------------------

QString qvtSupportWebOrigin()
{
    // Trailing slashes are removed, so that paths can be joined with a single slash.
    QString origin = qvtSetting("QVT_WEB_ORIGIN", u"https://quorvante.fr"_s).trimmed();
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin;
}

// Gives an absolute attachment URL only when origin is an http or https URL with a host, and the
// joined result keeps that scheme, host and port and has no user info. In every other case it
// gives nothing, and the bubble shows no picture.
std::optional<QUrl> qvtSupportAttachmentUrl(const QString &origin, const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // StrictMode, so a malformed origin is refused rather than repaired.
    const QUrl base(origin, QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty())
        return std::nullopt;
    const QString scheme = base.scheme().toLower();
    if (scheme != "http"_L1 && scheme != "https"_L1)
        return std::nullopt;
    QString text = origin;
    while (text.endsWith(u'/'))
        text.chop(1);
    text += trimmed.startsWith(u'/') ? trimmed : u"/"_s + trimmed;
    const QUrl url(text, QUrl::TolerantMode);
    // The joined text is parsed again and compared part by part with the origin, so a path that
    // changes the scheme, host or port, or adds user info, is refused.
    if (!url.isValid() || url.scheme().toLower() != scheme || url.host() != base.host()
        || url.port(-1) != base.port(-1) || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// ---- state ---------------------------------------------------------------------------

SupportTicketDetailPageState::SupportTicketDetailPageState(SupportTicketDetailConfig config, QObject *parent)
    : QObject(parent)
    , ticket(config.ticket)
    , m_config(std::move(config))
{
}

bool SupportTicketDetailPageState::replyInProgress() const
{
    // A reply counts as begun while a send runs, while a picture is picked, or while the text is
    // not blank.
    return sending || pickedImage.has_value() || !replyInput.trimmed().isEmpty();
}

QCoro::Task<> SupportTicketDetailPageState::load(bool silent)
{
    QPointer self(this);
    // A visible reload clears the old error first; a silent one keeps showing what it has until
    // the result arrives.
    if (!silent)
        error.clear();
    std::optional<QVTSupportTicketDetailResult> got;
    QString failure;
    try {
        if (!m_config.client)
            throw std::runtime_error("no client");
        auto pending = fetchSupportTicketDetail(*m_config.client, ticket.code);
        got = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Ticket indisponible."_s;
    }
    if (!self)
        co_return;
    // In a silent load, a failure is dropped while content shows without an error. A success is
    // dropped while a reply is in progress, so the draft and the list do not jump. A silent
    // failure still lands while loading is true, and then the error is shown.
    if (silent && (!got ? !loading && error.isEmpty() : replyInProgress()))
        co_return; // what is shown stays; a reply begun meanwhile is left alone
    loading = false;
    if (got) {
        error.clear();
        ticket = got->ticket;
        messages = got->messages;
        statusLabels = qvtSupportStatusesOrDefault(got->statuses);
        priorityLabels = qvtSupportPrioritiesOrDefault(got->priorities);
    } else {
        error = failure.isEmpty() ? u"Ticket indisponible."_s : failure;
    }
    Q_EMIT changed();
}

QCoro::Task<> SupportTicketDetailPageState::sendReply()
{
    if (sending)
        co_return;
    // The trimmed text must have at least 2 characters, so " a " is refused with a warning.
    const QString text = replyInput.trimmed();
    if (text.size() < 2) {
        qvtShowNotice(context, u"Réponse trop courte."_s, QVTNoticeTone::warning);
        co_return;
    }
    QPointer self(this);
    // Set and shown before the await: this locks out a second send and shows "Envoi..." on the
    // button.
    sending = true;
    Q_EMIT changed();
    // The code and text are captured by value, so the request uses what was current when the send
    // began.
    const QString code = ticket.code;
    auto pending = qvtSendSupportMessage(
        this, context, m_config.client, pickedImage,
        [code, text](QVTMobileApiClient &client, QVTSupportAttachment attachment) {
            return replySupportTicket(client, code, text, std::move(attachment));
        },
        u"Réponse impossible."_s);
    const bool sent = co_await std::move(pending);
    if (!self)
        co_return;
    if (sent) {
        // On success the draft and picture are cleared, then the ticket is reloaded and the
        // owner's reload runs. sending stays true until all of this has finished.
        replyInput.clear();
        pickedImage.reset();
        Q_EMIT changed();
        co_await load();
        if (!self)
            co_return;
        if (m_config.onReload) {
            auto reload = m_config.onReload();
            co_await std::move(reload);
            // self is checked after each await, because the page may be closed meanwhile.
            if (!self)
                co_return;
        }
    }
    // Also reached after a failed send, so the button comes back and the draft stays for another
    // try.
    sending = false;
    Q_EMIT changed();
}

QVTSupportLabels SupportTicketDetailPageState::statusChoices()
{
    return {{u"open"_s, u"Ouvert"_s}, {u"closed"_s, u"Fermé"_s}};
}

// Any status other than "closed" is offered as "open" in the select.
QString SupportTicketDetailPageState::statusChoiceCurrent() const
{
    return ticket.status == "closed"_L1 ? u"closed"_s : u"open"_s;
}

QString SupportTicketDetailPageState::shownStatusLabel() const
{
    return qvtSupportLabelOf(statusLabels, ticket.status, ticket.status_label);
}

QString SupportTicketDetailPageState::shownPriorityLabel() const
{
    return qvtSupportLabelOf(priorityLabels, ticket.priority, ticket.priority_label);
}

QCoro::Task<> SupportTicketDetailPageState::changeStatus()
{
    QPointer self(this);
    std::optional<QString> chosen;
    // chosen is written by the select's callback. If the select closes without a choice it stays
    // empty, and nothing is sent.
    auto pending = qvtOpenAssistanceSelect(context, statusChoices(), statusChoiceCurrent(),
                                           [&chosen](const QString &value) { chosen = value; });
    co_await std::move(pending);
    if (!self || !chosen)
        co_return;
    // No comparison with the current status is made, so choosing the same status still sends an
    // update.
    auto next = applyStatus(*chosen);
    co_await std::move(next);
}

QCoro::Task<> SupportTicketDetailPageState::applyStatus(QString status)
{
    QPointer self(this);
    QString failure;
    bool done = false;
    try {
        if (!m_config.client)
            throw std::runtime_error("no client");
        auto pending = updateSupportTicketStatus(*m_config.client, ticket.code, status);
        co_await std::move(pending);
        done = true;
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
    }
    if (!self)
        co_return;
    // On failure the notice shows the backend's message, or else a generic text, and the ticket is
    // not reloaded.
    if (!done) {
        qvtShowNotice(context, failure.isEmpty() ? u"Changement de statut impossible."_s : failure,
                      QVTNoticeTone::danger);
        co_return;
    }
    // On success the ticket is fetched again, so the badge and the select show the backend's
    // status; then the owner's reload runs.
    co_await load();
    if (!self || !m_config.onReload)
        co_return;
    auto reload = m_config.onReload();
    co_await std::move(reload);
}

QCoro::Task<> SupportTicketDetailPageState::pickImage()
{
    return qvtPickSupportImage(this);
}

// ---- bubble ------------------------------------------------------------------------

namespace {

QLabel *detailText(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent)
{
    return qvtPlainLabel(text, size, weight, color, parent);
}

// The conversation's box: as tall as its messages, at most 500; beyond, they scroll.
class SupportMessagesArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        int contentHeight = 0;
        if (QWidget *content = widget()) {
            // The height is measured at the viewport's width, at least 200, so that wrapped text
            // has a size before the first layout.
            const int w = std::max(viewport()->width(), 200);
            contentHeight = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
        }
        // Clamped to 24..500: 700 pixels of messages give 500 and scroll, and 10 give 24.
        return {QScrollArea::sizeHint().width(), std::min(std::max(contentHeight, 24), 500)};
    }
    // The minimum matches the hint, so the layout cannot squash the conversation below its
    // content.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        const int before = sizeHint().height();
        QScrollArea::resizeEvent(event);
        // A width change rewraps the bubbles and changes the wanted height, so the parent layout
        // is asked to recompute.
        if (sizeHint().height() != before || height() != before)
            updateGeometry();
    }
};

} // namespace

QString SupportMessageBubble::senderOf(const QVTSupportMessage &message)
{
    const QString name = message.sender_name.trimmed();
    if (!name.isEmpty())
        return name;
    // A blank name falls back to the role: "Support QUORVANTE" for support messages, else
    // "Utilisateur".
    return message.isSupport() ? u"Support QUORVANTE"_s : u"Utilisateur"_s;
}

SupportMessageBubble::SupportMessageBubble(const QVTSupportMessage &message, const QString &origin, QWidget *parent)
    : QWidget(parent)
    , m_left(message.isSupport())
    , m_sender(senderOf(message))
{
    setObjectName(u"supportMessageBubble"_s);
    const ThemePalette &theme = qvtThemeAt(parent);
    // Support messages sit at the left in the success tone, others in the danger tone, both at 10%
    // opacity.
    m_background = qvtAlpha(qvtAssistanceToneColor(m_left ? QVTNoticeTone::success : QVTNoticeTone::danger), 0.10);
    setMaximumWidth(520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    QLabel *text = detailText(message.message, 13, 400, theme.text, this);
    text->setObjectName(u"supportMessageText"_s);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Short messages keep their line; long ones wrap within the bubble.
    text->setMinimumWidth(std::min(QFontMetrics(text->font()).horizontalAdvance(message.message) + 2, 300));
    column->addWidget(text);
    if (!message.attachment_path.trimmed().isEmpty()) {
        column->addSpacing(8);
        // The URL is empty when the path fails the origin checks; the label then keeps its text
        // "Pièce jointe".
        m_url = qvtSupportAttachmentUrl(origin, message.attachment_path);
        m_attachment = detailText(u"Pièce jointe"_s, 12, 400, theme.textMuted, this);
        m_attachment->setObjectName(u"supportAttachment"_s);
        m_attachment->setFixedWidth(220);
        column->addWidget(m_attachment);
        loadAttachment();
    }
    column->addSpacing(5);
    QLabel *footer = detailText(m_sender + u" • "_s + message.created_at, 10, 400, theme.textMuted, this);
    footer->setObjectName(u"supportMessageFooter"_s);
    column->addWidget(footer);
}

void SupportMessageBubble::loadAttachment()
{
    if (!m_url)
        return;
    ImageSource source{*m_url, 440};
    const QString key = source.key();
    NetworkImageLoader *loader = NetworkImageLoader::instance();
    QPointer<QLabel> box(m_attachment);
    // Scales to 220 wide and keeps at most 220 rows around the middle: 440x880 becomes 220x440,
    // then rows 110 to 330.
    auto show = [box](const QImage &image) {
        // The label is held by QPointer because the bubble may be rebuilt before the picture
        // arrives.
        if (!box || image.isNull())
            return;
        const QImage scaled = image.scaledToWidth(220, Qt::SmoothTransformation);
        const int h = std::min(scaled.height(), 220);
        const QImage cropped = scaled.copy(0, (scaled.height() - h) / 2, 220, h);
        box->setPixmap(QPixmap::fromImage(cropped));
        box->setProperty("loaded", true);
    };
    // A cached picture shows at once. Otherwise the loader's finished signal is filtered by key,
    // and the label is the context, so the connection ends with it.
    const QImage cached = loader->cached(key);
    if (!cached.isNull()) {
        show(cached);
        return;
    }
    connect(loader, &NetworkImageLoader::finished, m_attachment, [loader, key, show](const QString &done, bool ok) {
        if (done == key && ok)
            show(loader->cached(key));
    });
    loader->request(source);
}

void SupportMessageBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    // The tinted background is painted by hand as a rounded rectangle with radius 10.
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- page ------------------------------------------------------------------------------

SupportTicketDetailPage::SupportTicketDetailPage(SupportTicketDetailConfig config, QWidget *parent, bool startNow)
    : QWidget(parent)
{
    setObjectName(u"supportTicketDetailPage"_s);
    // The state is a child of the page and takes the page as context for its notices and dialogs.
    m_state = new SupportTicketDetailPageState(std::move(config), this);
    m_state->context = this;
    m_stack = new QStackedLayout(this);
    build(qvtThemeAt(parent));
    connect(m_state, &SupportTicketDetailPageState::changed, this, &SupportTicketDetailPage::render);
    render();
    // With startNow false, the caller starts the load.
    if (startNow)
        qvtLaunch(m_state->load(), "Ticket");
}

void SupportTicketDetailPage::restyle()
{
    const QVTKeptFocus focus = qvtKeepFocus(this);
    const int place = m_scroll->verticalScrollBar()->value();
    const int conversationPlace = m_messagesArea->verticalScrollBar()->value();
    // The old reply box, deleted later, is disconnected so it no longer writes into the draft.
    disconnect(m_reply, nullptr, this, nullptr);
    while (m_stack->count() > 0) {
        QWidget *old = m_stack->widget(0);
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Clearing the key makes renderMessages rebuild the bubbles in the new theme.
    m_messagesKey.clear();
    m_statusSelect = nullptr;
    build(qvtThemeAt(this));
    render();
    // Scroll places and focus are taken before the rebuild and restored after it, so a theme
    // change does not move the reader.
    qvtRestoreScrollPlace(m_scroll, place);
    qvtRestoreScrollPlace(m_messagesArea, conversationPlace);
    qvtRestoreFocus(this, focus);
}

// The spinner, the failure and the two cards; render() fills them.
void SupportTicketDetailPage::build(const ThemePalette &theme)
{
    // Stack page 0 is the spinner, 1 the error and 2 the content; render relies on this order.
    auto *spinnerPage = new QWidget(this);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new ProgressRing(28, 3, spinnerPage), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
    m_error = detailText(QString(), 14, 500, theme.text, this);
    m_error->setObjectName(u"ticketDetailError"_s);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_stack->addWidget(m_error);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"ticketDetailScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget;
    m_cards = new QBoxLayout(QBoxLayout::TopToBottom, m_content);
    m_cards->setContentsMargins(ThemeMetrics::spacing, ThemeMetrics::spacing, ThemeMetrics::spacing,
                                ThemeMetrics::spacing);
    m_cards->setSpacing(14);

    // The conversation.
    auto *conversation = new QWidget;
    auto *cl = new QVBoxLayout(conversation);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    m_title = detailText(QString(), 18, 800, theme.text, conversation);
    m_title->setObjectName(u"ticketDetailTitle"_s);
    m_title->setWordWrap(true);
    cl->addWidget(m_title);
    cl->addSpacing(4);
    m_created = detailText(QString(), 12, 400, theme.textMuted, conversation);
    cl->addWidget(m_created);
    cl->addSpacing(12);
    auto *messagesScroll = new SupportMessagesArea(conversation);
    messagesScroll->setWidgetResizable(true);
    messagesScroll->setFrameShape(QFrame::NoFrame);
    // Matches the 500 cap in SupportMessagesArea::sizeHint.
    messagesScroll->setMaximumHeight(500);
    messagesScroll->setObjectName(u"ticketMessagesArea"_s);
    m_messagesArea = messagesScroll;
    m_messages = new QWidget;
    m_messagesLayout = new QVBoxLayout(m_messages);
    m_messagesLayout->setContentsMargins(0, 0, 0, 0);
    m_messagesLayout->setSpacing(10);
    messagesScroll->setWidget(m_messages);
    cl->addWidget(messagesScroll);
    cl->addSpacing(12);
    cl->addWidget(detailText(u"Votre réponse"_s, 12, 500, theme.textMuted, conversation));
    m_reply = qvtSupportMessageEdit(u"replyInput"_s, u"Rédige ta réponse ici..."_s, conversation);
    m_reply->setPlainText(m_state->replyInput);
    cl->addWidget(m_reply);
    cl->addSpacing(10);
    QPointer<SupportTicketDetailPageState> st(m_state);
    // The state is held through a QPointer, so a tap after the state is gone does nothing.
    m_buttons = qvtSupportComposeButtons(cl, theme, [st] {
        if (st)
            qvtLaunch(st->pickImage(), "Pièce jointe");
    }, u"Envoyer"_s, 1, conversation);
    m_buttons.image->setObjectName(u"replyImageButton"_s);
    m_buttons.send->setObjectName(u"replySendButton"_s);
    // Every edit copies the text into the state, so render and restyle can restore it.
    connect(m_reply, &QPlainTextEdit::textChanged, this, [this] { m_state->replyInput = m_reply->toPlainText(); });
    // Side by side, the conversation and the details share the width 7 to 3.
    m_cards->addWidget(new AssistanceCard(conversation, 1, m_content), 7);

    // The details.
    m_side = new QWidget;
    m_sideLayout = new QVBoxLayout(m_side);
    m_sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sideLayout->setSpacing(9);
    m_cards->addWidget(new AssistanceCard(m_side, 1, m_content), 3);
    // The stretch's factor is set by updateDirection: 1 when stacked, 0 otherwise.
    m_cards->addStretch(0);

    m_scroll->setWidget(m_content);
    m_stack->addWidget(m_scroll);
}

QList<SupportMessageBubble *> SupportTicketDetailPage::bubbles() const
{
    QList<SupportMessageBubble *> shown;
    // Bubbles cleared but not yet deleted are hidden, so only the visible ones are returned.
    for (SupportMessageBubble *bubble : m_messages->findChildren<SupportMessageBubble *>()) {
        if (!bubble->isHidden())
            shown.append(bubble);
    }
    return shown;
}

void SupportTicketDetailPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateDirection();
}

void SupportTicketDetailPage::updateDirection()
{
    const bool stacked = stackedAt(width(), qvtIsPhone(this));
    m_stacked = stacked;
    m_cards->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (int i = 0; i < m_cards->count(); ++i) {
        if (QWidget *w = m_cards->itemAt(i)->widget())
            m_cards->setAlignment(w, stacked ? Qt::Alignment() : Qt::AlignTop);
    }
    // The last item is the stretch added in build.
    m_cards->setStretch(m_cards->count() - 1, stacked ? 1 : 0);
}

void SupportTicketDetailPage::render()
{
    SupportTicketDetailPageState *s = m_state;
    // Loading comes first, then the error, then the content.
    if (s->loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!s->error.isEmpty()) {
        m_error->setText(s->error);
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    m_title->setText(s->ticket.code + u" • "_s + s->ticket.subject);
    m_created->setText(u"Créé le "_s + s->ticket.created_at);
    // setPlainText moves the cursor and fires textChanged, so it runs only when the draft differs,
    // as after a send clears it.
    if (m_reply->toPlainText() != s->replyInput)
        m_reply->setPlainText(s->replyInput);
    QPointer<SupportTicketDetailPageState> st(s);
    qvtShowSupportCompose(m_buttons, s->pickedImage, s->sending, u"Envoyer"_s, u"Envoi..."_s, [st] {
        if (st)
            qvtLaunch(st->sendReply(), "Réponse");
    });
    renderMessages();
    renderSide();
    // Run again after the rebuild, so the new card widgets get their alignment.
    updateDirection();
}

void SupportTicketDetailPage::renderMessages()
{
    // Rebuilt only when the conversation changed.
    QString key;
    // Each message's fields are joined with unit separators and ended with a record separator; the
    // count is added last.
    for (const QVTSupportMessage &m : m_state->messages)
        key += m.sender_role + u'\x1f' + m.sender_name + u'\x1f' + m.message + u'\x1f' + m.attachment_path + u'\x1f'
               + m.created_at + u'\x1e';
    key += QString::number(m_state->messages.size());
    // The count check rebuilds an emptied layout even when the key is unchanged.
    if (key == m_messagesKey && m_messagesLayout->count() > 0)
        return;
    m_messagesKey = key;
    qvtSupportClearLayout(m_messagesLayout);
    const ThemePalette &theme = qvtThemeAt(this);
    if (m_state->messages.isEmpty()) {
        QLabel *none = detailText(u"Aucun message pour ce ticket."_s, 13, 400, theme.textMuted, m_messages);
        none->setObjectName(u"ticketNoMessage"_s);
        none->setAlignment(Qt::AlignCenter);
        m_messagesLayout->addWidget(none);
        m_messagesArea->updateGeometry();
        return;
    }
    const QString origin = qvtSupportWebOrigin();
    for (const QVTSupportMessage &message : m_state->messages) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        auto *bubble = new SupportMessageBubble(message, origin, m_messages);
        // Support bubbles sit at the left with the stretch after them; others sit at the right.
        if (bubble->atLeft()) {
            row->addWidget(bubble, 0, Qt::AlignLeft);
            row->addStretch(1);
        } else {
            row->addStretch(1);
            row->addWidget(bubble, 0, Qt::AlignRight);
        }
        m_messagesLayout->addLayout(row);
    }
    // The final stretch keeps the bubbles at the top when the area is taller than they are.
    m_messagesLayout->addStretch(1);
    m_messagesArea->updateGeometry();
}

void SupportTicketDetailPage::renderSide()
{
    // Rebuilt on every render, so the labels and the status select always match the current
    // ticket.
    qvtSupportClearLayout(m_sideLayout);
    m_statusSelect = nullptr;
    const ThemePalette &theme = qvtThemeAt(this);
    SupportTicketDetailPageState *s = m_state;
    m_sideLayout->addWidget(detailText(u"Détails du ticket"_s, 16, 800, theme.text, m_side));
    auto sideRow = [&](const QString &label, QWidget *content) {
        auto *box = new QFrame(m_side);
        box->setObjectName(u"supportSideRow"_s);
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, theme.background);
        box->setPalette(pal);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(10, 8, 10, 8);
        l->setSpacing(4);
        l->addWidget(detailText(label, 11, 500, theme.textMuted, box));
        // Reparented here, because sideText creates its label without a parent.
        content->setParent(box);
        l->addWidget(content);
        m_sideLayout->addWidget(box);
    };
    auto sideText = [&](const QString &label, const QString &text) {
        QLabel *t = detailText(text, 13, 400, theme.text, nullptr);
        t->setWordWrap(true);
        t->setObjectName(u"supportSideText"_s);
        sideRow(label, t);
    };
    auto *badges = new QWidget;
    auto *bl = new QHBoxLayout(badges);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(8);
    bl->addWidget(AssistanceBadge::toned(s->shownStatusLabel(), qvtAssistanceStatusTone(s->ticket.status), badges));
    bl->addWidget(
        AssistanceBadge::toned(s->shownPriorityLabel(), qvtAssistancePriorityTone(s->ticket.priority), badges));
    bl->addStretch(1);
    sideRow(u"Statut"_s, badges);
    sideText(u"Code"_s, s->ticket.code);
    sideText(u"Service"_s, u"Admin"_s);
    sideText(u"Catégorie"_s, s->ticket.category);
    sideText(u"Dernière activité"_s, s->ticket.last_activity);
    // The email goes on a second line only when there is one.
    sideText(u"Demandeur"_s, s->ticket.requester_email.isEmpty()
                                 ? s->ticket.requester_name
                                 : s->ticket.requester_name + u"\n"_s + s->ticket.requester_email);
    m_sideLayout->addSpacing(3);
    QPointer<SupportTicketDetailPageState> st(s);
    // Shows the current status label; a tap opens the choice in changeStatus.
    m_statusSelect = new AssistanceSelectField(u"Changer le statut"_s, s->shownStatusLabel(), [st] {
        if (st)
            qvtLaunch(st->changeStatus(), "Statut du ticket");
    }, m_side);
    m_sideLayout->addWidget(m_statusSelect);
    m_sideLayout->addStretch(1);
}
