#pragma once

// The help centre: the frequently asked questions the backend publishes,
// one card per topic in the responsive grid, one expandable entry per
// question whose answer is drawn from its HTML.

#include "backoffice/help_html.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVTMobileApiClient;
class TapWidget;

struct HelpItem
{
    QString question;
    QString answer_html;
    QString answer_text; // the HTML when the reply gives no text

    static HelpItem fromApiJson(const QJsonObject &json);
    bool operator==(const HelpItem &) const = default;
};

struct HelpTopic
{
    QString title;
    QList<HelpItem> items; // blank questions dropped

    static HelpTopic fromApiJson(const QJsonObject &json);
    bool operator==(const HelpTopic &) const = default;
};

class HelpCenterTabState : public QObject
{
    Q_OBJECT
public:
    explicit HelpCenterTabState(QVTMobileApiClient *client, QObject *parent = nullptr);

    // Nothing has come back yet.
    bool loading = true;
    bool failed = false;
    QList<HelpTopic> topics; // topics with at least one item

    // Starts a load that becomes the page's; an older load's answer is
    // dropped when it ends.
    // Silent: a failure keeps the topics shown (a failure before any still
    // shows its own), and the same topics again change nothing, so the
    // questions opened stay open.
    QCoro::Task<> loadTopics(bool silent = false);
    // The pull-down: a new load, awaited.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void changed();

private:
    QPointer<QVTMobileApiClient> m_client;
    int m_loadTicket = 0;
};

// One question: its heading toggles the answer, collapsed at first; the
// answer is built the first time it opens.
class NativeHelpItem : public QWidget
{
    Q_OBJECT
public:
    explicit NativeHelpItem(const HelpItem &item, QWidget *parent = nullptr);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }
    // The answer (none until first expanded): the HTML view, or the plain text.
    QWidget *answer() const { return m_answer; }
    TapWidget *heading() const { return m_heading; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    HelpItem m_item;
    TapWidget *m_heading = nullptr;
    QWidget *m_answer = nullptr;
    QVBoxLayout *m_layout = nullptr;
    bool m_expanded = false;
};

class HelpCenterTab : public QWidget
{
    Q_OBJECT
public:
    explicit HelpCenterTab(QVTMobileApiClient *client, QWidget *parent = nullptr, bool startNow = true);
    HelpCenterTabState *state() const { return m_state; }
    // The part under the header: spinner, failure card, empty card or grid.
    QWidget *body() const { return m_body; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // A pull at the top of the list (a strong upward wheel) refreshes; tests
    // and the shell call it directly.
    QCoro::Task<> refreshFromPull();
    bool pulling() const { return m_pulling; }

private:
    void render();

    HelpCenterTabState *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    bool m_pulling = false;
};
