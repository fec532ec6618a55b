/*
 * Keeps a support-ticket page's data in a TicketsTabState and draws it in a TicketsTab. The tab
 * copies typed text straight into the state's fields. Its selects, image button, send button and
 * search start the state's coroutines through a QPointer, so a tap after the state is gone does
 * nothing. The state reports each change through changed(), and render() then fills the widgets
 * back from the state: either the creation and list cards or, once a ticket is chosen, that
 * ticket's detail page in the same stacked layout. restyle() rebuilds the widgets and relies on
 * that same render() to refill them.
 */
#include "backoffice/tickets_tab.h"

#include "backoffice/assistance_elements.h"
#include "backoffice/mobile_api_client_support.h"
#include "backoffice/support_compose.h"
#include "backoffice/support_ticket_detail_page.h"
#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/scroll_place.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// ---- state ------------------------------------------------------------------------

TicketsTabState::TicketsTabState(TicketsTabConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
}

// Each call takes a new number from m_loadTicket, and only the call still holding the latest
// number may write its answer. For example, loads 1 and 2 start and load 1 answers last: its
// number 1 no longer equals m_loadTicket (2), so it returns without touching the state. The
// QPointer self tells whether the state was deleted while the request was pending.
QCoro::Task<> TicketsTabState::loadTickets(bool silent)
{
    QPointer self(this);
    const int ticket = ++m_loadTicket;
    // A visible load clears the old error at once. loading is not set back to true here, so after
    // the first answer a reload keeps the current list on screen instead of the spinner.
    if (!silent) {
        error.clear();
        Q_EMIT changed();
    }
    std::optional<QVTSupportTicketsResult> got;
    QString failure;
    // A missing client is thrown here so it lands in the same failure path as a request error.
    // Only QVTApiException carries a message; any other exception leaves failure empty, which
    // becomes the generic text further down.
    try {
        if (!m_config.client)
            throw std::runtime_error("no client");
        auto pending = fetchSupportTickets(*m_config.client, searchInput, statusFilter);
        got = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
    }
    if (!self || ticket != m_loadTicket)
        co_return; // gone, or overtaken by a later load
    // A silent failure after a list has been shown without error changes nothing and sends no
    // signal. While still loading (no list yet) or already showing an error, the failure falls
    // through and its text is shown.
    if (silent && !got && !loading && error.isEmpty())
        co_return; // the list shown stays
    loading = false;
    // On success the labels fall back to their defaults when the answer's lists are empty, and the
    // form's current selections are checked against them.
    if (got) {
        error.clear();
        tickets = got->tickets;
        statusLabels = qvtSupportStatusesOrDefault(got->statuses);
        priorityLabels = qvtSupportPrioritiesOrDefault(got->priorities);
        categories = qvtSupportCategoriesOrDefault(got->categories);
        // A selected category that the new list does not hold moves to the first category;
        // value(0) yields an empty string when the list is empty.
        if (!categories.contains(selectedCategory))
            selectedCategory = categories.value(0);
        // Priority keys follow the same rule: the first label's key, or "normal" when there are no
        // labels.
        if (!qvtSupportHasKey(priorityLabels, selectedPriority))
            selectedPriority = priorityLabels.isEmpty() ? u"normal"_s : priorityLabels.first().first;
    } else {
        error = failure.isEmpty() ? u"Tickets indisponibles."_s : failure;
    }
    Q_EMIT changed();
}

QCoro::Task<> TicketsTabState::createTicket()
{
    // Ignored while a creation is under way, so a double tap sends one ticket.
    if (creating)
        co_return;
    const QString subject = subjectInput.trimmed();
    const QString message = messageInput.trimmed();
    // Lengths are counted after trimming: a subject of "  ab  " (2 characters) or a message under
    // 5 characters is refused with a warning, and nothing is sent.
    if (subject.size() < 3 || message.size() < 5) {
        qvtShowNotice(context, u"Objet et message obligatoires."_s, QVTNoticeTone::warning);
        co_return;
    }
    QPointer self(this);
    // creating is raised before the request so that render() shows the busy button at once.
    creating = true;
    Q_EMIT changed();
    // Category and priority are copied now, so a choice made while the request is pending does not
    // change the ticket being sent.
    const QString category = selectedCategory;
    const QString priority = selectedPriority;
    // The helper receives the picked image and the failure text. The lambda gets a client and an
    // attachment and makes the ticket request; the awaited result tells whether the ticket was
    // created.
    auto pending = qvtSendSupportMessage(
        this, context, m_config.client, pickedImage,
        [subject, category, priority, message](QVTMobileApiClient &client, QVTSupportAttachment attachment) {
            return createSupportTicket(client, subject, category, priority, message, std::move(attachment));
        },
        u"Création du ticket impossible."_s);
    const bool created = co_await std::move(pending);
    if (!self)
        co_return;
    // On success the form is emptied and the image dropped before the list reloads. creating stays
    // true through that reload, so the button cannot send again until the new list is in.
    if (created) {
        subjectInput.clear();
        messageInput.clear();
        pickedImage.reset();
        Q_EMIT changed();
        qvtShowNotice(context, u"Ticket créé avec succès."_s, QVTNoticeTone::success);
        co_await loadTickets();
        if (!self)
            co_return;
    }
    // Also reached on failure, where the typed subject, message and image stay in place for
    // another try.
    creating = false;
    Q_EMIT changed();
}

QCoro::Task<> TicketsTabState::pickTicketImage()
{
    // Hands the state to the shared picker helper and returns its task directly, without
    // suspending here.
    return qvtPickSupportImage(this);
}

void TicketsTabState::openTicketPreview(const QVTSupportTicket &ticket)
{
    // Setting openTicket makes the next render() show the detail page instead of the list. The top
    // bar title is the trimmed code, or "Ticket" when the code is blank.
    openTicket = ticket;
    Q_EMIT changed();
    const QString code = ticket.code.trimmed();
    if (m_config.onOpenTicket)
        m_config.onOpenTicket(code.isEmpty() ? u"Ticket"_s : code);
}

QStringList TicketsTabState::shownCategories() const
{
    return qvtSupportCategoriesOrDefault(categories);
}

QVTSupportLabels TicketsTabState::shownPriorities() const
{
    return qvtSupportPrioritiesOrDefault(priorityLabels);
}

QVTSupportLabels TicketsTabState::shownStatuses() const
{
    return qvtSupportStatusesOrDefault(statusLabels);
}

QString TicketsTabState::categoryText() const
{
    const QStringList shown = shownCategories();
    // A selection absent from the shown categories displays the first one instead; the stored
    // selection itself is left unchanged.
    return shown.contains(selectedCategory) ? selectedCategory : shown.value(0);
}

QString TicketsTabState::priorityText() const
{
    const QVTSupportLabels shown = shownPriorities();
    // With no priority labels the field reads "Normale"; a selected key without a label shows the
    // first label's text.
    if (shown.isEmpty())
        return u"Normale"_s;
    return qvtSupportLabelOf(shown, selectedPriority, shown.first().second);
}

QString TicketsTabState::statusFilterText() const
{
    // An empty filter and a key that no status label knows both read "Tous", matching the
    // empty-key entry of statusFilterChoices().
    if (statusFilter.isEmpty())
        return u"Tous"_s;
    const QString label = qvtSupportLabelOf(shownStatuses(), statusFilter);
    return label.isEmpty() ? u"Tous"_s : label;
}

QVTSupportLabels TicketsTabState::statusFilterChoices() const
{
    // Choosing this entry sets statusFilter back to empty.
    QVTSupportLabels choices{{QString(), u"Tous"_s}};
    choices.append(shownStatuses());
    return choices;
}

QCoro::Task<> TicketsTabState::chooseCategory()
{
    QPointer self(this);
    QVTSupportLabels options;
    // Categories are plain strings, so each option uses the same string as its key and its label.
    for (const QString &category : shownCategories())
        options.append({category, category});
    // The callback holds only a QPointer because the picker may answer after the state is gone. A
    // choice updates the field through changed() without reloading anything.
    auto pending = qvtOpenAssistanceSelect(context, options, selectedCategory, [self](const QString &value) {
        if (!self)
            return;
        self->selectedCategory = value;
        Q_EMIT self->changed();
    });
    co_await std::move(pending);
}

QCoro::Task<> TicketsTabState::choosePriority()
{
    QPointer self(this);
    auto pending = qvtOpenAssistanceSelect(context, shownPriorities(), selectedPriority, [self](const QString &value) {
        if (!self)
            return;
        self->selectedPriority = value;
        Q_EMIT self->changed();
    });
    co_await std::move(pending);
}

QCoro::Task<> TicketsTabState::chooseStatus()
{
    QPointer self(this);
    std::optional<QString> chosen;
    // The callback here only records the choice. It is applied after the picker's task finishes,
    // because applying it starts a reload that has to be awaited. No choice leaves the filter and
    // list as they are, while picking the current status still reloads.
    auto pending = qvtOpenAssistanceSelect(context, statusFilterChoices(), statusFilter,
                                           [&chosen](const QString &value) { chosen = value; });
    co_await std::move(pending);
    if (!self || !chosen)
        co_return;
    auto next = setStatusFilter(*chosen);
    co_await std::move(next);
}

QCoro::Task<> TicketsTabState::setStatusFilter(QString status)
{
    // changed() is emitted before the load so the select shows its new text while the request
    // runs; the load is a visible one and clears any earlier error.
    statusFilter = status;
    Q_EMIT changed();
    co_await loadTickets();
}

// ---- page -------------------------------------------------------------------------------

namespace {

QLabel *ticketsText(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent)
{
    return qvtPlainLabel(text, size, weight, color, parent);
}

// The wide list's columns "Objet", "Statut" and "Priorité", in widths 4 : 1 : 1;
// the head and every row share them.
QGridLayout *ticketsColumns(QWidget *owner, int vertical = 10)
{
    // The grid is installed on owner. vertical is the top and bottom margin (10 for a row, 0 for
    // the head); the 12 px sides match, so the head labels sit over the row content.
    auto *grid = new QGridLayout(owner);
    grid->setContentsMargins(12, vertical, 12, vertical);
    grid->setHorizontalSpacing(8);
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return grid;
}

// The badge columns are never narrower than their widest badge: the subject
// gives up the room (it is cut with an ellipsis), the badges read whole.
void ticketsSetColumnWidths(QGridLayout *grid, int status, int priority)
{
    // In compact mode the head and the rows have no grid, so the call does nothing there.
    if (!grid)
        return;
    grid->setColumnMinimumWidth(1, status);
    grid->setColumnMinimumWidth(2, priority);
}

// One ticket of the list: a bordered box that opens the ticket.
class TicketsTabRow : public TapWidget
{
public:
    TicketsTabRow(const QVTSupportTicket &ticket, bool compact, std::function<void()> onTap, QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"ticketRow"_s);
        setTapAction(std::move(onTap));
        setRippleRadius(12);
        setCursor(Qt::PointingHandCursor);
        // The badge tones come from the ticket's status and priority keys, and their text from the
        // matching labels.
        auto *status = AssistanceBadge::toned(ticket.status_label, qvtAssistanceStatusTone(ticket.status), this);
        status->setObjectName(u"ticketStatusBadge"_s);
        auto *priority =
            AssistanceBadge::toned(ticket.priority_label, qvtAssistancePriorityTone(ticket.priority), this);
        priority->setObjectName(u"ticketPriorityBadge"_s);
        auto *title = new AssistanceTicketTitle(ticket, this);
        // compact stacks the title above a left-aligned line holding both badges and leaves
        // m_columns null; otherwise the title and badges share the three-column grid.
        if (compact) {
            auto *column = new QVBoxLayout(this);
            column->setContentsMargins(12, 10, 12, 10);
            column->setSpacing(8);
            column->addWidget(title);
            auto *badges = new QHBoxLayout;
            badges->setSpacing(8);
            badges->addWidget(status);
            badges->addWidget(priority);
            badges->addStretch(1);
            column->addLayout(badges);
        } else {
            m_columns = ticketsColumns(this);
            m_columns->addWidget(title, 0, 0);
            m_columns->addWidget(status, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
            m_columns->addWidget(priority, 0, 2, Qt::AlignLeft | Qt::AlignVCenter);
        }
        // Kept in both layouts, so statusWidth() and priorityWidth() also work for compact rows.
        m_status = status;
        m_priority = priority;
    }

    // The widths its badges need whole.
    int statusWidth() const { return m_status->sizeHint().width(); }
    int priorityWidth() const { return m_priority->sizeHint().width(); }
    void setColumnWidths(int status, int priority) { ticketsSetColumnWidths(m_columns, status, priority); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemePalette &theme = qvtThemeAt(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1 px border is drawn on pixel centres and is not cut at the
        // widget's edges. The ripple is painted after the box so it shows over the surface.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(theme.border, 1));
        p.setBrush(theme.surface);
        p.drawRoundedRect(box, 12, 12);
        paintRipple(p, box);
    }

private:
    // Null for compact rows.
    QGridLayout *m_columns = nullptr;
    QWidget *m_status = nullptr;
    QWidget *m_priority = nullptr;
};

} // namespace

TicketsTab::TicketsTab(TicketsTabConfig config, QWidget *parent, bool startNow)
    : QWidget(parent)
{
    setObjectName(u"ticketsTab"_s);
    // The state is a child of the tab and is deleted with it. Its context is the tab, so notices
    // and pickers open over this page.
    m_state = new TicketsTabState(std::move(config), this);
    m_state->context = this;
    // The stack is made before buildMain(), which inserts the scroll area into it.
    m_stack = new QStackedLayout(this);
    buildMain(qvtThemeAt(parent));
    // Connected before the first render(), so each later state change redraws the page. With
    // startNow false, the first load is left to the caller.
    connect(m_state, &TicketsTabState::changed, this, &TicketsTab::render);
    render();
    if (startNow)
        qvtLaunch(m_state->loadTickets(), "Tickets");
}

void TicketsTab::restyle()
{
    // Focus and scroll position are taken from the old widgets before they go, and put back once
    // the new ones are filled.
    const QVTKeptFocus focus = qvtKeepFocus(this);
    const int place = m_scroll->verticalScrollBar()->value();
    // The fields going away tell the state nothing more.
    disconnect(m_subject, nullptr, this, nullptr);
    disconnect(m_message, nullptr, this, nullptr);
    disconnect(m_search, nullptr, this, nullptr);
    // The old scroll area leaves the stack and is hidden at once, but is deleted only later from
    // the event loop.
    QWidget *old = m_scroll;
    m_stack->removeWidget(old);
    old->hide();
    old->deleteLater();
    buildMain(qvtThemeAt(this));
    // Forgetting the mode makes render()'s updateLayout() set the direction and stretch on the new
    // layouts, which start in the wide arrangement.
    m_compactKnown = false;
    if (m_detail)
        m_detail->restyle();
    // render() fills the new, empty fields from the state. The scroll position is restored after
    // it so the content already has its height.
    render();
    qvtRestoreScrollPlace(m_scroll, place);
    qvtRestoreFocus(this, focus);
}

// The creation card and the list card, filled from the state.
void TicketsTab::buildMain(const ThemePalette &theme)
{
    // The select, image and search callbacks reach the state through this QPointer and do nothing
    // once it is gone.
    QPointer<TicketsTabState> st(m_state);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"ticketsScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_main = new QWidget;
    auto *mainLayout = new QVBoxLayout(m_main);
    mainLayout->setContentsMargins(ThemeMetrics::spacing, ThemeMetrics::spacing, ThemeMetrics::spacing,
                                   ThemeMetrics::spacing);
    // Starts left to right; updateLayout() turns it top to bottom on a phone. The stretch added
    // after it keeps the cards at the top of the scroll area.
    m_cards = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cards->setSpacing(10);
    mainLayout->addLayout(m_cards);
    mainLayout->addStretch(1);

    // The creation card.
    auto *create = new QWidget;
    auto *cl = new QVBoxLayout(create);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(10);
    cl->addWidget(new AssistanceCardHeader(u"Créer un ticket"_s, u"Délai moyen actuel : 6 heures"_s, create));
    cl->addWidget(ticketsText(u"Objet"_s, 12, 500, theme.textMuted, create));
    m_subject = new QLineEdit(create);
    m_subject->setObjectName(u"ticketSubject"_s);
    m_subject->setPlaceholderText(u"Ex: Impossible de synchroniser Uber"_s);
    cl->addWidget(m_subject);
    auto *selects = new QHBoxLayout;
    selects->setSpacing(10);
    m_category = new AssistanceSelectField(u"Catégorie"_s, QString(), [st] {
        if (st)
            qvtLaunch(st->chooseCategory(), "Catégorie");
    }, create);
    m_category->setObjectName(u"ticketCategory"_s);
    m_priority = new AssistanceSelectField(u"Priorité"_s, QString(), [st] {
        if (st)
            qvtLaunch(st->choosePriority(), "Priorité");
    }, create);
    m_priority->setObjectName(u"ticketPriority"_s);
    selects->addWidget(m_category, 1);
    selects->addWidget(m_priority, 1);
    cl->addLayout(selects);
    cl->addWidget(ticketsText(u"Message"_s, 12, 500, theme.textMuted, create));
    m_message = qvtSupportMessageEdit(u"ticketMessage"_s,
                                      u"Décris le problème, l'action effectuée, et le résultat attendu."_s, create);
    cl->addWidget(m_message);
    // The send button's action is not set here; render() passes it on each pass through
    // qvtShowSupportCompose, together with the current busy state.
    m_buttons = qvtSupportComposeButtons(cl, theme, [st] {
        if (st)
            qvtLaunch(st->pickTicketImage(), "Image du ticket");
    }, u"Créer"_s, 0, create);
    m_buttons.image->setObjectName(u"ticketImageButton"_s);
    m_buttons.send->setObjectName(u"ticketCreateButton"_s);
    m_buttons.send->setMinimumWidth(110);
    cl->addStretch(1);
    m_cards->addWidget(new AssistanceCard(create, 1, m_main), 1);

    // The list card.
    auto *list = new QWidget;
    auto *ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(10);
    m_listHeader = new AssistanceCardHeader(u"Mes tickets"_s, u"0 ticket(s)"_s, list);
    ll->addWidget(m_listHeader);
    m_filterRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_filterRow->setSpacing(10);
    m_status = new AssistanceSelectField(u"Statut"_s, u"Tous"_s, [st] {
        if (st)
            qvtLaunch(st->chooseStatus(), "Statut");
    }, list);
    m_status->setObjectName(u"ticketStatusFilter"_s);
    m_filterRow->addWidget(m_status, 1);
    auto *searchBox = new QWidget(list);
    auto *sl = new QVBoxLayout(searchBox);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(4);
    sl->addWidget(ticketsText(u"Recherche"_s, 12, 500, theme.textMuted, searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(u"ticketSearch"_s);
    m_search->setPlaceholderText(u"Code, objet..."_s);
    m_search->addAction(QIcon(qvtIconPixmap(u"search"_s, theme.textMuted, 16)), QLineEdit::TrailingPosition);
    // The search text comes back from the state before its textChanged is connected, so a restyle
    // keeps the typed search without writing it back.
    m_search->setText(m_state->searchInput);
    sl->addWidget(m_search);
    // The search box takes stretch 2 against the status select's 1 in the wide layout;
    // updateLayout() changes this stretch at index 1.
    m_filterRow->addWidget(searchBox, 2);
    ll->addLayout(m_filterRow);
    m_listBody = new QWidget(list);
    m_listBody->setObjectName(u"ticketsListBody"_s);
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    ll->addWidget(m_listBody);
    ll->addStretch(1);
    m_cards->addWidget(new AssistanceCard(list, 1, m_main), 1);

    m_scroll->setWidget(m_main);
    m_stack->insertWidget(0, m_scroll);

    // Typing only copies the text into the state: there is no changed() and no render. The tab is
    // the receiver context here, which is what restyle() disconnects.
    connect(m_subject, &QLineEdit::textChanged, this, [this](const QString &t) { m_state->subjectInput = t; });
    connect(m_message, &QPlainTextEdit::textChanged, this,
            [this] { m_state->messageInput = m_message->toPlainText(); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) { m_state->searchInput = t; });
    // A search runs only on Return, not on each keystroke.
    connect(m_search, &QLineEdit::returnPressed, this, [st] {
        if (st)
            qvtLaunch(st->loadTickets(), "Tickets");
    });
}

void TicketsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Any resize may cross between the phone and wide layouts.
    updateLayout();
}

void TicketsTab::updateLayout()
{
    const bool compact = qvtIsPhone(this);
    // Does nothing unless the phone/wide mode is new. The first call only records the mode,
    // because render() rebuilds the list right after. A later switch rebuilds the list itself,
    // since rows are built differently in compact mode.
    if (m_compactKnown && compact == m_compact)
        return;
    const bool changedMode = m_compactKnown;
    m_compactKnown = true;
    m_compact = compact;
    m_cards->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Index 1 is the search box: 1:1 with the status select on a phone, 1:2 otherwise.
    m_filterRow->setStretch(1, compact ? 1 : 2);
    if (changedMode)
        renderList();
}

void TicketsTab::render()
{
    TicketsTabState *s = m_state;
    // An open ticket takes the whole tab. Its detail page is built on the first render that sees
    // it and is reused afterwards.
    if (s->openTicket) {
        if (!m_detail) {
            SupportTicketDetailConfig config;
            config.client = s->config().client;
            config.ticket = *s->openTicket;
            QPointer<TicketsTabState> st(s);
            // The detail page's reload reloads this tab's list through a QPointer, so it does
            // nothing once the state is gone.
            config.onReload = [st]() -> QCoro::Task<> {
                if (st)
                    co_await st->loadTickets();
            };
            m_detail = new SupportTicketDetailPage(std::move(config), this);
            m_stack->addWidget(m_detail);
        }
        m_stack->setCurrentWidget(m_detail);
        return;
    }
    m_stack->setCurrentWidget(m_scroll);
    // Fields are written only when they differ from the state, so a render during typing does not
    // reset the cursor or emit textChanged again.
    if (m_subject->text() != s->subjectInput)
        m_subject->setText(s->subjectInput);
    if (m_message->toPlainText() != s->messageInput)
        m_message->setPlainText(s->messageInput);
    m_category->setValueText(s->categoryText());
    m_priority->setValueText(s->priorityText());
    m_status->setValueText(s->statusFilterText());
    QPointer<TicketsTabState> st(s);
    // The send callback is handed over on every render, together with the current image and
    // creating flag, which choose between the Créer and Création... texts.
    qvtShowSupportCompose(m_buttons, s->pickedImage, s->creating, u"Créer"_s, u"Création..."_s, [st] {
        if (st)
            qvtLaunch(st->createTicket(), "Création du ticket");
    });
    // The count is of the tickets held, whatever the body below shows; for example, 3 tickets give
    // "3 ticket(s)".
    m_listHeader->setNote(QString::number(s->tickets.size()) + u" ticket(s)"_s);
    updateLayout();
    renderList();
}

void TicketsTab::renderList()
{
    // The list body is rebuilt from scratch each time, and the first matching case wins: the
    // spinner while loading, then the error, then the empty note, then the rows.
    qvtSupportClearLayout(m_listLayout);
    const ThemePalette &theme = qvtThemeAt(this);
    TicketsTabState *s = m_state;
    if (s->loading) {
        m_listLayout->addWidget(new ProgressRing(24, 3, m_listBody), 0, Qt::AlignHCenter);
        return;
    }
    if (!s->error.isEmpty()) {
        QLabel *error = ticketsText(s->error, 13, 500, qvtAssistanceToneColor(QVTNoticeTone::danger), m_listBody);
        error->setObjectName(u"ticketsError"_s);
        error->setWordWrap(true);
        error->setAutoFillBackground(true);
        error->setContentsMargins(10, 8, 10, 8);
        QPalette pal = error->palette();
        // The error sits on a 10 % tint of the danger colour.
        pal.setColor(QPalette::Window, qvtAlpha(qvtAssistanceToneColor(QVTNoticeTone::danger), 0.10));
        error->setPalette(pal);
        m_listLayout->addWidget(error);
        return;
    }
    if (s->tickets.isEmpty()) {
        QLabel *none = ticketsText(u"Aucun ticket trouvé avec ces filtres."_s, 13, 400, theme.textMuted, m_listBody);
        none->setObjectName(u"ticketsEmpty"_s);
        none->setAutoFillBackground(true);
        none->setContentsMargins(10, 12, 10, 12);
        QPalette pal = none->palette();
        pal.setColor(QPalette::Window, theme.background);
        none->setPalette(pal);
        m_listLayout->addWidget(none);
        return;
    }
    QGridLayout *head = nullptr;
    // Only the wide layout has a head. Its grid has no vertical margin but the same columns as the
    // rows.
    if (!m_compact) {
        auto *headRow = new QWidget(m_listBody);
        headRow->setObjectName(u"ticketsHead"_s);
        head = ticketsColumns(headRow, 0);
        head->addWidget(new AssistanceColumnLabel(u"Objet"_s, headRow), 0, 0);
        head->addWidget(new AssistanceColumnLabel(u"Statut"_s, headRow), 0, 1);
        head->addWidget(new AssistanceColumnLabel(u"Priorité"_s, headRow), 0, 2);
        m_listLayout->addWidget(headRow);
    }
    QPointer<TicketsTabState> st(s);
    QList<TicketsTabRow *> rows;
    int statusWidth = 0;
    int priorityWidth = 0;
    for (const QVTSupportTicket &ticket : s->tickets) {
        // Each row copies its ticket into its tap callback.
        auto *row = new TicketsTabRow(ticket, m_compact, [st, ticket] {
            if (st)
                st->openTicketPreview(ticket);
        }, m_listBody);
        // The widest status badge and the widest priority badge across the rows are tracked. For
        // example, status badges 70 and 92 wide give 92 for each row's status column.
        statusWidth = std::max(statusWidth, row->statusWidth());
        priorityWidth = std::max(priorityWidth, row->priorityWidth());
        rows.append(row);
        m_listLayout->addWidget(row);
    }
    // Applied to the head and to each row so the columns line up down the list. In compact mode
    // head is null and the rows have no grid, so both calls do nothing.
    ticketsSetColumnWidths(head, statusWidth, priorityWidth);
    for (TicketsTabRow *row : std::as_const(rows))
        row->setColumnWidths(statusWidth, priorityWidth);
}
