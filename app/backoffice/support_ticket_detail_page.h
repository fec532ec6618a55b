#pragma once

// One support ticket in place of the tickets page: the conversation with the
// support team, a reply form with an optional picture, the ticket's details
// and a status change. Every write reloads the ticket, then the list behind.

#include "backoffice/mobile_api_client_support.h"
#include "backoffice/support_compose.h"
#include "backoffice/support_tickets.h"
#include "platform/image_picker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AssistanceBadge;
class AssistanceSelectField;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QVTMobileApiClient;
class SolidSiteBtn;
struct ThemePalette;

// The service's web origin (setting QVT_WEB_ORIGIN), without a trailing "/".
QString qvtSupportWebOrigin();
// The address of an attached picture: the origin's scheme, host and port with
// the path (a "/" put in front when missing); none when the result would
// leave the origin or the path is blank.
std::optional<QUrl> qvtSupportAttachmentUrl(const QString &origin, const QString &path);

struct SupportTicketDetailConfig
{
    QVTMobileApiClient *client = nullptr;
    QVTSupportTicket ticket;
    std::function<QCoro::Task<>()> onReload; // the tickets list's reload
};

class SupportTicketDetailPageState : public QObject
{
    Q_OBJECT
public:
    explicit SupportTicketDetailPageState(SupportTicketDetailConfig config, QObject *parent = nullptr);

    QString replyInput;
    QVTSupportTicket ticket;
    QList<QVTSupportMessage> messages;
    QVTSupportLabels statusLabels;
    QVTSupportLabels priorityLabels;
    bool loading = true;
    bool sending = false;
    QString error;
    std::optional<PickedImage> pickedImage;
    // Where notices and the pickers open.
    QPointer<QWidget> context;

    // Silent: no change until the answer, and a failure keeps the
    // conversation shown (a failure before any still shows its error).
    QCoro::Task<> load(bool silent = false);
    // Whether a reply is under way: typed, with a picture, or being sent.
    bool replyInProgress() const;
    QCoro::Task<> sendReply();
    // Opens the status select; a choice is applied through applyStatus.
    QCoro::Task<> changeStatus();
    QCoro::Task<> applyStatus(QString status);
    QCoro::Task<> pickImage();

    // The two choices of the status select, and the one marked.
    static QVTSupportLabels statusChoices();
    QString statusChoiceCurrent() const;
    // The labels shown for the ticket's status and priority.
    QString shownStatusLabel() const;
    QString shownPriorityLabel() const;

Q_SIGNALS:
    void changed();

private:
    SupportTicketDetailConfig m_config;
};

// A message of the conversation: the support's at the left on green, the
// establishment's at the right on red; the text, an attached picture, then
// the sender and the time.
class SupportMessageBubble : public QWidget
{
    Q_OBJECT
public:
    SupportMessageBubble(const QVTSupportMessage &message, const QString &origin, QWidget *parent = nullptr);
    bool atLeft() const { return m_left; }
    QString sender() const { return m_sender; }
    QColor background() const { return m_background; }
    // The attached picture's address (none without one or when refused), and
    // its box ("Pièce jointe" until loaded, or for good when it cannot be).
    std::optional<QUrl> attachmentUrl() const { return m_url; }
    QLabel *attachment() const { return m_attachment; }
    static QString senderOf(const QVTSupportMessage &message);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void loadAttachment();
    bool m_left = false;
    QString m_sender;
    QColor m_background;
    std::optional<QUrl> m_url;
    QLabel *m_attachment = nullptr;
};

class SupportTicketDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit SupportTicketDetailPage(SupportTicketDetailConfig config, QWidget *parent = nullptr,
                                     bool startNow = true);
    SupportTicketDetailPageState *state() const { return m_state; }
    // Builds the page's widgets again in the palette now in force, from the
    // state: the conversation, the reply being written and its picture stay,
    // and a reply under way lands in the widgets built again.
    void restyle();
    // The two cards stand one above the other (compact, or below 900 wide).
    bool stacked() const { return m_stacked; }
    static bool stackedAt(int width, bool phone) { return phone || width < 900; }

    QPlainTextEdit *replyEdit() const { return m_reply; }
    SolidSiteBtn *sendButton() const { return m_buttons.send; }
    SolidSiteBtn *imageButton() const { return m_buttons.image; }
    AssistanceSelectField *statusSelect() const { return m_statusSelect; }
    QList<SupportMessageBubble *> bubbles() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(const ThemePalette &theme);
    void render();
    void renderMessages();
    void renderSide();
    void updateDirection();

    SupportTicketDetailPageState *m_state = nullptr;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_error = nullptr;
    QScrollArea *m_scroll = nullptr;
    QScrollArea *m_messagesArea = nullptr;
    QWidget *m_content = nullptr;
    QBoxLayout *m_cards = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_created = nullptr;
    QWidget *m_messages = nullptr;
    QVBoxLayout *m_messagesLayout = nullptr;
    QPlainTextEdit *m_reply = nullptr;
    SupportComposeButtons m_buttons;
    QWidget *m_side = nullptr;
    QVBoxLayout *m_sideLayout = nullptr;
    AssistanceSelectField *m_statusSelect = nullptr;
    bool m_stacked = true;
    QString m_messagesKey;
};
