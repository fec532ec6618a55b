#pragma once

// The multi-restaurant page (page 35): one live card per establishment of
// the account with its cash register state and key figures for a period,
// kept fresh by a 5 s tick and by one change stream per establishment; a tap
// on a card switches the program to that establishment. The backend may ask
// for the account's e-mail address to be confirmed first (a six-digit code).
//
// MultiRestaurantTabState holds the fields, timers and operations (tested
// without painting); MultiRestaurantTab draws it. The value and trend texts
// of the figures are free functions.

#include "client/mobile_session.h"
#include "frame/theme.h"
#include "platform/app_lifecycle.h"
#include "shell/shell_page.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVTEstablishmentWatch;
class QVTMobileApiClient;
class HomeShellState;

// ---- figures ---------------------------------------------------------------------------

// The value of a metric: "money" with two decimals and "€" (1234.50€),
// "percent" rounded (halves away from zero) with "%", anything else rounded.
QString multiRestaurantMetricText(const QJsonObject &metric);
// "↑ " for "up", "↓ " for "down", nothing otherwise; then trend_pct and "%".
QString multiRestaurantTrendText(const QJsonObject &metric);
// Whether the trend is good news: "down" is good for losses, "up" for the rest.
enum class MetricTrendTone { Neutral, Good, Bad };
MetricTrendTone multiRestaurantTrendTone(const QJsonObject &metric);
// The colour of a tone (neutral: the given secondary text colour).
QColor multiRestaurantTrendColor(MetricTrendTone tone, const QColor &neutral);
// The summaries' establishments whose stream is wanted ("realtime" absent: true).
bool multiRestaurantWantsStream(const QJsonObject &summary);
// Cards per row: 1 on a compact window, 2 on other phone and tablet systems,
// 3 on the desktop.
int multiRestaurantColumns(bool phone, TargetPlatform platform);
// The period the page asks for: the shell's multi-restaurant period as two
// YYYY-MM-DD days (a date-time text is reduced to its day).
std::optional<QVTEstablishmentsPeriod> multiRestaurantPagePeriod(const std::optional<QVTEstablishmentsPeriod> &period);

// ---- state -------------------------------------------------------------------------------

class MultiRestaurantTabState : public QObject
{
    Q_OBJECT
public:
    // Opens an establishment's session; completes when done (the shell's
    // openEstablishment).
    using OpenEstablishment = std::function<QCoro::Task<>(QVTMobileSession session)>;

    MultiRestaurantTabState(QVTMobileApiClient *client, OpenEstablishment onOpenEstablishment,
                            std::optional<QVTEstablishmentsPeriod> period, QObject *parent = nullptr);
    ~MultiRestaurantTabState() override;

    // Periods and limits; tests shorten them.
    std::chrono::milliseconds tickPeriod{5000};
    std::chrono::milliseconds reloadAge{30000};    // a reload at least this often while every stream lives
    std::chrono::milliseconds queuedRefreshDelay{80};
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    const std::optional<QVTEstablishmentsPeriod> &period() const { return m_period; }
    bool active() const { return m_active; }
    bool loading() const { return m_loading; }
    bool refreshPending() const { return m_refreshPending; }
    bool switching() const { return m_switching; }
    bool verificationRequired() const { return m_verificationRequired; }
    bool verifying() const { return m_verifying; }
    bool codeSent() const { return m_codeSent; }
    const QString &verificationError() const { return m_verificationError; }
    const QString &loadError() const { return m_loadError; }
    // None: not loaded yet, or dropped after an authorisation failure.
    const std::optional<QList<QJsonObject>> &summaries() const { return m_summaries; }
    const std::optional<QDateTime> &lastRefreshAt() const { return m_lastRefreshAt; }
    // The text of the code input.
    const QString &code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }

    QList<qint64> subscribedIds() const { return m_subscriptions.keys(); }
    QVTEstablishmentWatch *subscription(qint64 id) const { return m_subscriptions.value(id); }
    bool pollTimerRunning() const { return m_pollTimer.isActive(); }
    bool refreshQueued() const { return m_queuedTimer.isActive(); }

    // The page's creation: follows the program's lifecycle and starts updates.
    void start();
    // The page's disposal (also run by the destructor).
    void dispose();
    void startUpdates();
    void stopUpdates();
    void onLifecycleChanged(QVTAppLifecycleState state);
    void tick();
    // Silent: a failure other than a refusal of the session keeps the
    // establishments shown, with no error.
    QCoro::Task<> refresh(bool silent = false);
    void queueRefresh();
    void syncSubscriptions();
    void closeSubscriptions();
    // A tap on an establishment's card.
    QCoro::Task<> switchTo(qint64 id);
    // No code: send (or send again) a code; with one: check it.
    QCoro::Task<> verifyEmail(std::optional<QString> code = std::nullopt);

    // The same, started from a tap, the timer or the pull (never fail).
    void launchRefresh();
    void launchSwitch(qint64 id);
    void launchVerify(std::optional<QString> code = std::nullopt);

Q_SIGNALS:
    void changed();
    // A message to show as a notice in the danger tone.
    void notice(const QString &message);
    // The code input lets go of the keyboard focus.
    void focusReleaseRequested();

private:
    void subscribe(qint64 id);
    void dropSubscription(QVTEstablishmentWatch *watch);

    QPointer<QVTMobileApiClient> m_client;
    OpenEstablishment m_onOpenEstablishment;
    std::optional<QVTEstablishmentsPeriod> m_period;

    QMap<qint64, QVTEstablishmentWatch *> m_subscriptions;
    QString m_code;
    QTimer m_pollTimer;
    QTimer m_queuedTimer;
    std::optional<QDateTime> m_lastRefreshAt;
    bool m_started = false;
    bool m_disposed = false;
    bool m_active = true;
    bool m_loading = false;
    bool m_refreshPending = false;
    bool m_switching = false;
    bool m_verificationRequired = false;
    bool m_verifying = false;
    bool m_codeSent = false;
    QString m_verificationError;
    QString m_loadError;
    std::optional<QList<QJsonObject>> m_summaries;
};

// ---- widgets -----------------------------------------------------------------------------

// A fully rounded pill: text in its colour on a fill; smaller for a comparison.
class MultiRestaurantBadge : public QWidget
{
    Q_OBJECT
public:
    MultiRestaurantBadge(const QString &text, const QColor &textColor, const QColor &fill, bool comparison = false,
                         QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    QColor fill() const { return m_fill; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont badgeFont() const;
    QString m_text;
    QColor m_textColor;
    QColor m_fill;
    bool m_comparison = false;
};

// One figure of a card: the value (shrunk to fit) with its trend badge, the
// label under them, on a panel in the page background colour.
class MultiRestaurantMetricBox : public QWidget
{
    Q_OBJECT
public:
    explicit MultiRestaurantMetricBox(const QJsonObject &metric, QWidget *parent = nullptr);
    QString valueText() const { return m_value; }
    QString trendText() const { return m_trend; }
    MetricTrendTone trendTone() const { return m_tone; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_value;
    QString m_trend;
    MetricTrendTone m_tone = MetricTrendTone::Neutral;
    QString m_label;
};

// The page.
class MultiRestaurantTab : public QWidget, public QVTShellPage
{
    Q_OBJECT
public:
    // Starts the state's updates unless told otherwise (tests shorten the
    // timers first and then call state()->start()).
    MultiRestaurantTab(QVTMobileApiClient *client, MultiRestaurantTabState::OpenEstablishment onOpenEstablishment,
                       std::optional<QVTEstablishmentsPeriod> period, QWidget *parent = nullptr, bool startNow = true);
    ~MultiRestaurantTab() override;

    MultiRestaurantTabState *state() const { return m_state; }
    // The cards shown now, in order.
    QList<QWidget *> cards() const { return m_cards; }
    QCoro::Task<> refreshFromPull() override;
    QCoro::Task<> refreshSilently() override;
    // The theme changed: the content is built again in the new palette from
    // the state (the code asked for and typed, a check on its way), at the
    // same scroll place; false while the first load runs.
    bool restyle() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildContent();
    void render();
    void renderVerification();
    void rebuildCards();
    QWidget *buildCard(const QJsonObject &summary);

    MultiRestaurantTabState *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_loadingBox = nullptr;
    QLabel *m_loadError = nullptr;
    QWidget *m_verification = nullptr;
    QLabel *m_verificationSubtitle = nullptr;
    QWidget *m_codeField = nullptr;
    QWidget *m_mainButton = nullptr;
    QWidget *m_resendButton = nullptr;
    QWidget *m_verificationError = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_grid = nullptr;
    QList<QWidget *> m_cards;
    std::optional<QList<QJsonObject>> m_shownSummaries;
    int m_shownColumns = 0;
    int m_pull = 0;
};

// Plugs the page into the home shell (page 35).
void qvtInstallMultiRestaurantPage();
