#pragma once

// The support tickets page: a ticket's creation (subject, category, priority,
// message, an optional picture) beside the establishment's tickets with a
// status filter and a search. Choosing a ticket shows its conversation in
// place of the page.

#include "backoffice/support_compose.h"
#include "backoffice/support_tickets.h"
#include "platform/image_picker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AssistanceCardHeader;
class AssistanceSelectField;
class QBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QVTMobileApiClient;
class SolidSiteBtn;
class SupportTicketDetailPage;
struct ThemePalette;

struct TicketsTabConfig
{
    QVTMobileApiClient *client = nullptr;
    // The top bar's title while a ticket is open.
    std::function<void(const QString &title)> onOpenTicket;
};

class TicketsTabState : public QObject
{
    Q_OBJECT
public:
    explicit TicketsTabState(TicketsTabConfig config, QObject *parent = nullptr);

    QString searchInput;
    QString subjectInput;
    QString messageInput;
    QString statusFilter;
    QString selectedCategory = QStringLiteral("Technique");
    QString selectedPriority = QStringLiteral("normal");
    QList<QVTSupportTicket> tickets;
    QVTSupportLabels statusLabels;
    QVTSupportLabels priorityLabels;
    QStringList categories;
    bool loading = true;
    bool creating = false;
    QString error;
    std::optional<PickedImage> pickedImage;
    std::optional<QVTSupportTicket> openTicket;
    // Where notices and the pickers open.
    QPointer<QWidget> context;

    const TicketsTabConfig &config() const { return m_config; }

    // Loads the list; an answer overtaken by a later load is dropped.
    // Silent: no change until the answer, and a failure keeps the list shown
    // (a failure before any list still shows its error).
    QCoro::Task<> loadTickets(bool silent = false);
    QCoro::Task<> createTicket();
    QCoro::Task<> pickTicketImage();
    void openTicketPreview(const QVTSupportTicket &ticket);

    // The selects: each opens the picker; a choice is applied.
    QCoro::Task<> chooseCategory();
    QCoro::Task<> choosePriority();
    QCoro::Task<> chooseStatus();
    // A new status filter, then a load at once.
    QCoro::Task<> setStatusFilter(QString status);

    // What the page shows: held labels or the defaults.
    QStringList shownCategories() const;
    QVTSupportLabels shownPriorities() const;
    QVTSupportLabels shownStatuses() const;
    QString categoryText() const;
    QString priorityText() const;
    QString statusFilterText() const;
    // "Tous" (the empty key) then the shown statuses.
    QVTSupportLabels statusFilterChoices() const;

Q_SIGNALS:
    void changed();

private:
    TicketsTabConfig m_config;
    int m_loadTicket = 0;
};

class TicketsTab : public QWidget
{
    Q_OBJECT
public:
    explicit TicketsTab(TicketsTabConfig config, QWidget *parent = nullptr, bool startNow = true);
    TicketsTabState *state() const { return m_state; }
    SupportTicketDetailPage *detailPage() const { return m_detail; }
    // Builds the page's widgets again in the palette now in force, from the
    // state: what is typed, picked and chosen stays, and so do the open
    // ticket and the work under way.
    void restyle();

    QLineEdit *subjectEdit() const { return m_subject; }
    QPlainTextEdit *messageEdit() const { return m_message; }
    QLineEdit *searchEdit() const { return m_search; }
    SolidSiteBtn *createButton() const { return m_buttons.send; }
    SolidSiteBtn *imageButton() const { return m_buttons.image; }
    AssistanceSelectField *categorySelect() const { return m_category; }
    AssistanceSelectField *prioritySelect() const { return m_priority; }
    AssistanceSelectField *statusSelect() const { return m_status; }
    // The list card's body (spinner, error, rows or empty note).
    QWidget *listBody() const { return m_listBody; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMain(const ThemePalette &theme);
    void render();
    void renderList();
    void updateLayout();

    TicketsTabState *m_state = nullptr;
    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_main = nullptr;
    QBoxLayout *m_cards = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLineEdit *m_search = nullptr;
    SupportComposeButtons m_buttons;
    AssistanceSelectField *m_category = nullptr;
    AssistanceSelectField *m_priority = nullptr;
    AssistanceSelectField *m_status = nullptr;
    QBoxLayout *m_filterRow = nullptr;
    AssistanceCardHeader *m_listHeader = nullptr;
    QWidget *m_listBody = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    SupportTicketDetailPage *m_detail = nullptr;
    bool m_compact = false;
    bool m_compactKnown = false;
};
