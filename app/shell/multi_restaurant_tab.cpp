/*
 * Shows a multi-establishment dashboard: a grid of cards, one per establishment, each with a
 * cash-register badge and metric boxes, plus an email verification card. MultiRestaurantTabState
 * owns the data and the network work. start() hooks the app lifecycle, runs a first refresh and
 * starts a poll timer. Each successful refresh() calls syncSubscriptions(), which keeps one change
 * watch per realtime establishment; every change from a watch queues a delayed refresh, and tick()
 * reloads when a watch is missing or the data is old. MultiRestaurantTab builds its widgets once,
 * re-renders on changed(), and rebuilds the cards when the summaries or the column count differ
 * from those shown. Tapping a card switches establishment and hands the session to the callback
 * that qvtInstallMultiRestaurantPage wires to the shell.
 */
#include "multi_restaurant_tab.h"

#include "client/date_time_text.h"
#include "client/establishment_watch.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "frame/icons.h"
#include "frame/input_formatters.h"
#include "frame/layout_helpers.h"
#include "frame/scroll_place.h"
#include "frame/sign_in_kit.h"
#include "frame/tap_widget.h"
#include "frame/white_field.h"
#include "platform/task_launch.h"
#include "shell/establishment_identity.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_establishments.h"

#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kGood = KitColor::green; // 0xFF58D141
const QColor kBad = KitColor::red;    // 0xFFFF6961

QString kLoadFailed()
{
    return u"Chargement des établissements impossible."_s;
}

// A whole number as text, never "-0".
QString wholeText(double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Adding 0.0 turns a negative zero into a positive one: round(−0.4) is −0, and −0 + 0.0 is +0,
    // so the text is "0".
    return QString::number(std::round(value) + 0.0, 'f', 0);
}

QString cssColor(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

// ---- figures ---------------------------------------------------------------------------

QString multiRestaurantMetricText(const QJsonObject &metric)
{
    // Non-finite values show as 0. Example: {value: 12.6, format: "percent"} gives "13%". "money"
    // goes through the money formatter. Any other format is a rounded whole number.
    double value = qvtDouble(metric.value("value"_L1));
    if (!std::isfinite(value))
        value = 0;
    const QString format = qvtString(metric.value("format"_L1));
    if (format == u"money")
        return qvtMoneyText(qvtMoney(value));
    if (format == u"percent")
        return wholeText(value) + u"%"_s;
    return wholeText(value);
}

QString multiRestaurantTrendText(const QJsonObject &metric)
{
    // Only "up" and "down" get an arrow. trend_pct is copied as text, so trend_class "down" with
    // trend_pct "4" gives "↓ 4%".
    const QString trend = qvtString(metric.value("trend_class"_L1));
    QString prefix;
    if (trend == u"up")
        prefix = u"↑ "_s;
    else if (trend == u"down")
        prefix = u"↓ "_s;
    return prefix + qvtString(metric.value("trend_pct"_L1)) + u"%"_s;
}

MetricTrendTone multiRestaurantTrendTone(const QJsonObject &metric)
{
    // Only "flat" is neutral. For losses and loss_score, falling is good; for every other key,
    // rising is good. Any other trend, including a missing one, counts as bad.
    const QString trend = qvtString(metric.value("trend_class"_L1));
    if (trend == u"flat")
        return MetricTrendTone::Neutral;
    const QString key = qvtString(metric.value("key"_L1));
    const QString good = key == u"losses" || key == u"loss_score" ? u"down"_s : u"up"_s;
    return trend == good ? MetricTrendTone::Good : MetricTrendTone::Bad;
}

// The caller supplies the neutral colour; the metric box passes the theme's muted text colour.
QColor multiRestaurantTrendColor(MetricTrendTone tone, const QColor &neutral)
{
    switch (tone) {
    case MetricTrendTone::Good:
        return kGood;
    case MetricTrendTone::Bad:
        return kBad;
    case MetricTrendTone::Neutral:
        break;
    }
    return neutral;
}

bool multiRestaurantWantsStream(const QJsonObject &summary)
{
    // An establishment is streamed unless "realtime" is present and false.
    return qvtBool(summary.value("realtime"_L1), true);
}

// A phone gets 1 column. A non-phone on iOS or Android gets 2. Everything else gets 3.
int multiRestaurantColumns(bool phone, TargetPlatform platform)
{
    if (phone)
        return 1;
    if (platform == TargetPlatform::IOS || platform == TargetPlatform::Android)
        return 2;
    return 3;
}

// Both ends become day text through qvtPerteToYmd. An SQL date-time is read first. Failing that,
// the first ten characters are read as an ISO date at midnight. Failing both, the trimmed text is
// kept as it is.
std::optional<QVTEstablishmentsPeriod> multiRestaurantPagePeriod(const std::optional<QVTEstablishmentsPeriod> &period)
{
    if (!period)
        return std::nullopt;
    const auto day = [](const QString &text) {
        const QString trimmed = text.trimmed();
        if (const std::optional<QDateTime> at = qvtParseSqlDateTime(trimmed))
            return qvtPerteToYmd(*at);
        const QDate date = QDate::fromString(trimmed.left(10), Qt::ISODate);
        return date.isValid() ? qvtPerteToYmd(QDateTime(date, QTime(0, 0))) : trimmed;
    };
    return QVTEstablishmentsPeriod{day(period->start), day(period->end)};
}

// ---- state -------------------------------------------------------------------------------

MultiRestaurantTabState::MultiRestaurantTabState(QVTMobileApiClient *client, OpenEstablishment onOpenEstablishment,
                                                 std::optional<QVTEstablishmentsPeriod> period, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_onOpenEstablishment(std::move(onOpenEstablishment))
    , m_period(std::move(period))
{
    // The queued timer is single-shot, so a burst of change notices collapses into one refresh.
    // The poll timer repeats.
    m_queuedTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &MultiRestaurantTabState::tick);
    connect(&m_queuedTimer, &QTimer::timeout, this, &MultiRestaurantTabState::launchRefresh);
}

MultiRestaurantTabState::~MultiRestaurantTabState()
{
    dispose();
}

// Runs once only, and never after dispose.
void MultiRestaurantTabState::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    connect(QVTAppLifecycle::instance(), &QVTAppLifecycle::stateChanged, this,
            &MultiRestaurantTabState::onLifecycleChanged);
    startUpdates();
}

void MultiRestaurantTabState::dispose()
{
    // Safe to repeat: the destructor and the tab's destructor may both call dispose.
    if (m_disposed)
        return;
    disconnect(QVTAppLifecycle::instance(), nullptr, this, nullptr);
    stopUpdates();
    // m_disposed is set after stopUpdates, and every coroutine checks it after each await.
    m_disposed = true;
    m_code.clear();
}

void MultiRestaurantTabState::startUpdates()
{
    if (m_disposed)
        return;
    // One refresh now, then a tick every tickPeriod.
    launchRefresh();
    m_pollTimer.start(tickPeriod);
}

void MultiRestaurantTabState::stopUpdates()
{
    m_pollTimer.stop();
    m_queuedTimer.stop();
    closeSubscriptions();
}

void MultiRestaurantTabState::onLifecycleChanged(QVTAppLifecycleState state)
{
    if (m_disposed)
        return;
    // Paused or Detached makes the tab inactive and stops the timers and watches. Resumed restarts
    // them only if they were stopped. Inactive leaves the updates running.
    switch (state) {
    case QVTAppLifecycleState::Paused:
    case QVTAppLifecycleState::Detached:
        m_active = false;
        stopUpdates();
        Q_EMIT changed();
        break;
    case QVTAppLifecycleState::Resumed:
        if (!m_active) {
            m_active = true;
            Q_EMIT changed();
            startUpdates();
        }
        break;
    case QVTAppLifecycleState::Inactive:
        break;
    }
}

void MultiRestaurantTabState::tick()
{
    if (m_disposed)
        return;
    // Every establishment needs a live stream for the slow pace: one whose
    // stream is missing, or that has none (realtime off), is reloaded at
    // every tick.
    const qsizetype needed = m_summaries ? m_summaries->size() : 0;
    // recent means the last successful load is younger than reloadAge. Reloading is skipped only
    // when the data is recent and the watches are at least as many as the establishments. With 3
    // establishments and 2 watches, every tick reloads.
    const bool recent = m_lastRefreshAt && m_lastRefreshAt->msecsTo(clock()) < reloadAge.count();
    if (m_subscriptions.size() >= needed && recent) {
        syncSubscriptions();
        return;
    }
    launchRefresh();
    // Tries again to open any watches missing for the summaries already held; refresh() syncs
    // again after it succeeds.
    syncSubscriptions();
}

QCoro::Task<> MultiRestaurantTabState::refresh(bool silent)
{
    // Skipped while inactive or in the middle of a switch. A call during a load only sets
    // m_refreshPending, so loads never overlap and one follow-up is queued at the end.
    if (m_disposed || !m_active || m_switching)
        co_return;
    if (m_loading) {
        m_refreshPending = true;
        co_return;
    }
    // The object may be destroyed while the fetch is awaited. self then turns null and every later
    // step returns.
    QPointer self(this);
    m_loading = true;
    std::optional<QJsonObject> reply;
    std::optional<QVTApiException> failure;
    try {
        if (!m_client)
            throw QVTApiException(kLoadFailed());
        reply = co_await m_client->fetchEstablishments(m_period, true);
    } catch (const QVTApiException &e) {
        failure = e;
    } catch (...) {
        // Any non-API exception becomes the generic load-failure message.
        failure = QVTApiException(kLoadFailed());
    }
    if (!self || m_disposed)
        co_return;
    // A load that finishes after the tab was paused is dropped, but m_loading is still reset
    // below.
    if (m_active) {
        if (reply) {
            m_lastRefreshAt = clock();
            m_summaries = qvtMapList(reply->value("establishments"_L1));
            m_verificationRequired = qvtBool(reply->value("verification_required"_L1));
            m_loadError.clear();
            Q_EMIT changed();
            syncSubscriptions();
        } else {
            // 401 or 403 means access was refused. The watches, the summaries and the verification
            // flag are cleared so that no stale cards stay up. Other failures keep the previous
            // summaries.
            const int status = failure->statusCode.value_or(0);
            const bool refused = status == 401 || status == 403;
            if (refused) {
                closeSubscriptions();
                m_summaries.reset();
                m_verificationRequired = false;
            }
            // A silent refresh hides errors only while there is earlier data to keep showing and
            // access was not refused. A silent 500 after a good load changes nothing. The same
            // failure with no data sets the error.
            if (!silent || refused || !m_summaries) {
                m_loadError = failure->message;
                Q_EMIT changed();
            }
        }
    }
    if (!self || m_disposed)
        co_return;
    m_loading = false;
    // The follow-up goes through the queued timer, not straight into another load.
    if (m_refreshPending) {
        m_refreshPending = false;
        queueRefresh();
    }
}

void MultiRestaurantTabState::queueRefresh()
{
    // Does nothing when the timer already runs: five change notices within the delay lead to a
    // single refresh.
    if (m_disposed || !m_active || m_queuedTimer.isActive())
        return;
    m_queuedTimer.start(queuedRefreshDelay);
}

void MultiRestaurantTabState::syncSubscriptions()
{
    if (m_disposed || !m_active || m_switching)
        return;
    // wanted holds the ids of the establishments whose summary asks for a stream.
    QSet<qint64> wanted;
    if (m_summaries) {
        for (const QJsonObject &summary : std::as_const(*m_summaries)) {
            if (multiRestaurantWantsStream(summary))
                wanted.insert(qvtInt(summary.value("id"_L1)));
        }
    }
    // The loop runs over a copy of the keys because take() changes the map.
    const QList<qint64> current = m_subscriptions.keys();
    for (qint64 id : current) {
        if (!wanted.contains(id)) {
            QVTEstablishmentWatch *watch = m_subscriptions.take(id);
            // Disconnecting first means a finished signal raised by cancel() no longer reaches
            // dropSubscription.
            watch->disconnect(this);
            watch->cancel();
            watch->deleteLater();
        }
    }
    // Only new ids are subscribed; existing watches are kept running.
    for (qint64 id : std::as_const(wanted)) {
        if (!m_subscriptions.contains(id))
            subscribe(id);
    }
}

void MultiRestaurantTabState::subscribe(qint64 id)
{
    // Without a client no watch opens, so the subscriptions stay fewer than the establishments and
    // tick() keeps reloading.
    if (!m_client)
        return;
    // The watch is parented to this state, and its id maps to it in m_subscriptions.
    QVTEstablishmentWatch *watch = m_client->watchEstablishmentChanges(id, this);
    m_subscriptions.insert(id, watch);
    connect(watch, &QVTEstablishmentWatch::changed, this, &MultiRestaurantTabState::queueRefresh);
    // Failure or end: the entry goes; the tick sees the missing stream.
    connect(watch, &QVTEstablishmentWatch::finished, this, [this, watch] { dropSubscription(watch); });
    watch->start();
}

void MultiRestaurantTabState::dropSubscription(QVTEstablishmentWatch *watch)
{
    // Found by value, because the lambda holds only the watch pointer. A watch already removed
    // matches nothing.
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end(); ++it) {
        if (it.value() == watch) {
            m_subscriptions.erase(it);
            break;
        }
    }
    watch->disconnect(this);
    watch->deleteLater();
}

void MultiRestaurantTabState::closeSubscriptions()
{
    // The member is emptied before the loop, so it holds no watch being torn down.
    const QMap<qint64, QVTEstablishmentWatch *> all = std::exchange(m_subscriptions, {});
    for (QVTEstablishmentWatch *watch : all) {
        watch->disconnect(this);
        watch->cancel();
        watch->deleteLater();
    }
}

QCoro::Task<> MultiRestaurantTabState::switchTo(qint64 id)
{
    // Only one switch runs at a time. Cards ignore taps while switching, and refresh() and
    // syncSubscriptions() stand idle until it ends.
    if (m_disposed || m_switching)
        co_return;
    QPointer self(this);
    m_switching = true;
    Q_EMIT changed();
    // Held in a QPointer so that a client deleted during the await is seen as null.
    QPointer<QVTMobileApiClient> client = m_client;
    std::optional<QString> failure;
    try {
        if (!client)
            throw QVTApiException(u"Session API absente."_s);
        const QVTMobileSession session = co_await client->switchEstablishment(id);
        if (self && !m_disposed && m_onOpenEstablishment) {
            // A copy: the callback may outlive this page.
            const OpenEstablishment open = m_onOpenEstablishment;
            co_await open(session);
        }
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Changement d’établissement impossible."_s;
    }
    if (!self || m_disposed)
        co_return;
    // The notice handler may destroy this page, which is why the checks are made again after it.
    if (failure)
        Q_EMIT notice(*failure);
    if (!self || m_disposed)
        co_return;
    m_switching = false;
    Q_EMIT changed();
    // Loads were blocked during the switch, so one is queued now.
    queueRefresh();
}

// With no code, this asks the server to send one. With a code, it confirms that code.
QCoro::Task<> MultiRestaurantTabState::verifyEmail(std::optional<QString> code)
{
    if (m_disposed || m_verifying)
        co_return;
    QPointer self(this);
    m_verifying = true;
    m_verificationError.clear();
    Q_EMIT changed();
    std::optional<QString> failure;
    bool confirmed = false;
    try {
        if (!m_client)
            throw QVTApiException(u"Session API absente."_s);
        co_await m_client->verifyEstablishmentEmail(code);
        confirmed = true;
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Vérification de l’adresse e-mail impossible."_s;
    }
    if (!self || m_disposed)
        co_return;
    if (confirmed) {
        // A code was sent: the input is cleared and shown empty, and the button turns to
        // "Confirmer".
        if (!code) {
            m_code.clear();
            m_codeSent = true;
            Q_EMIT changed();
        } else {
            // Confirmed: the focus is released and the code cleared, then the list is reloaded so
            // that verification_required is read anew.
            Q_EMIT focusReleaseRequested();
            m_code.clear();
            Q_EMIT changed();
            co_await refresh();
            if (!self || m_disposed)
                co_return;
        }
    } else {
        // Only reached when the call failed, so failure holds the message.
        m_verificationError = *failure;
    }
    // In the confirm case, m_verifying drops only after the reload, so the buttons stay disabled
    // throughout.
    m_verifying = false;
    Q_EMIT changed();
}

void MultiRestaurantTabState::launchRefresh()
{
    // Each launcher runs its coroutine through qvtLaunch under a label, without awaiting it.
    qvtLaunch(refresh(), "Multi-restaurants");
}

void MultiRestaurantTabState::launchSwitch(qint64 id)
{
    qvtLaunch(switchTo(id), "Changement d’établissement");
}

void MultiRestaurantTabState::launchVerify(std::optional<QString> code)
{
    qvtLaunch(verifyEmail(std::move(code)), "Vérification de l’e-mail");
}

// ---- badge and metric box ------------------------------------------------------------------

MultiRestaurantBadge::MultiRestaurantBadge(const QString &text, const QColor &textColor, const QColor &fill,
                                           bool comparison, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_textColor(textColor)
    , m_fill(fill)
    , m_comparison(comparison)
{
    setObjectName(u"multiRestaurantBadge"_s);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont MultiRestaurantBadge::badgeFont() const
{
    // The comparison variant uses a smaller font and, in sizeHint, less padding.
    return qvtFontIn(this, m_comparison ? 10 : 11, 700);
}

QSize MultiRestaurantBadge::sizeHint() const
{
    const QFontMetricsF fm(badgeFont());
    const qreal padX = m_comparison ? 5 : 6;
    const qreal padY = m_comparison ? 1 : 2;
    // The text's size plus padding on each side, rounded up to whole pixels.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text) + 2 * padX)), int(std::ceil(fm.height() + 2 * padY)));
}

void MultiRestaurantBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath path;
    // A radius of half the height gives round ends.
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, m_fill);
    p.setFont(badgeFont());
    p.setPen(m_textColor);
    p.drawText(box, Qt::AlignCenter, m_text);
}

// All texts and the tone are worked out once, from the metric, at construction.
MultiRestaurantMetricBox::MultiRestaurantMetricBox(const QJsonObject &metric, QWidget *parent)
    : QWidget(parent)
    , m_value(multiRestaurantMetricText(metric))
    , m_trend(multiRestaurantTrendText(metric))
    , m_tone(multiRestaurantTrendTone(metric))
    , m_label(qvtString(metric.value("label"_L1)))
{
    setObjectName(u"multiRestaurantMetricBox"_s);
    setAccessibleName(m_value + u" "_s + m_trend + u" "_s + m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

namespace {

constexpr qreal kBoxPadding = 10;
constexpr qreal kValueSize = 16;

QFont trendFont(const QWidget *context)
{
    return qvtFontIn(context, 10, 700);
}

QSizeF trendBadgeSize(const QWidget *context, const QString &text)
{
    const QFontMetricsF fm(trendFont(context));
    return {fm.horizontalAdvance(text) + 10, fm.height() + 2};
}

} // namespace

QSize MultiRestaurantMetricBox::sizeHint() const
{
    const QFontMetricsF value(qvtFontIn(this, kValueSize, 700));
    const QFontMetricsF label(qvtFontIn(this, 11));
    const QSizeF badge = trendBadgeSize(this, m_trend);
    // Width = value + 6-px gap + trend badge + padding on both sides. Height = the taller of value
    // and badge, plus 4, plus the label line, plus padding.
    const qreal w = value.horizontalAdvance(m_value) + 6 + badge.width() + 2 * kBoxPadding;
    const qreal h = std::max(value.height(), badge.height()) + 4 + label.height() + 2 * kBoxPadding;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize MultiRestaurantMetricBox::minimumSizeHint() const
{
    // A minimum of 40 lets boxes shrink in narrow cards; paintEvent then scales the value's font
    // down.
    return QSize(40, sizeHint().height());
}

void MultiRestaurantMetricBox::paintEvent(QPaintEvent *)
{
    const ThemePalette &theme = qvtThemeAt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(panel, theme.background);

    const QRectF inner = QRectF(rect()).adjusted(kBoxPadding, kBoxPadding, -kBoxPadding, -kBoxPadding);
    QFont valueFont = qvtFontIn(this, kValueSize, 700);
    const QSizeF badge = trendBadgeSize(this, m_trend);
    // The value gets what is left beside the badge, never less than 1, so the scaling below never
    // divides by zero.
    const qreal valueRoom = std::max<qreal>(1, inner.width() - badge.width() - 6);
    // Scaled down to fit its room.
    const qreal natural = QFontMetricsF(valueFont).horizontalAdvance(m_value);
    if (natural > valueRoom)
        valueFont.setPointSizeF(std::max<qreal>(1, valueFont.pointSizeF() * valueRoom / natural));
    // Line height comes from the full-size font, so every box keeps the same layout when its value
    // shrinks.
    const QFontMetricsF fullMetrics(qvtFontIn(this, kValueSize, 700));
    const qreal lineHeight = std::max(fullMetrics.height(), badge.height());
    p.setFont(valueFont);
    p.setPen(theme.text);
    // The badge starts right after the value as drawn, capped at its room.
    const qreal valueWidth = std::min(valueRoom, QFontMetricsF(valueFont).horizontalAdvance(m_value));
    p.drawText(QRectF(inner.left(), inner.top(), valueRoom, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, m_value);

    const QColor color = multiRestaurantTrendColor(m_tone, theme.textMuted);
    const QRectF badgeBox(inner.left() + valueWidth + 6, inner.top() + (lineHeight - badge.height()) / 2,
                          badge.width(), badge.height());
    QPainterPath pill;
    pill.addRoundedRect(badgeBox, badgeBox.height() / 2, badgeBox.height() / 2);
    p.fillPath(pill, qvtAlpha(color, 0.12));
    p.setFont(trendFont(this));
    p.setPen(color);
    p.drawText(badgeBox, Qt::AlignCenter, m_trend);

    p.setFont(qvtFontIn(this, 11));
    p.setPen(theme.textMuted);
    // The label sits 4 px below the value line and is elided to the inner width.
    const QRectF labelBox(inner.left(), inner.top() + lineHeight + 4, inner.width(), inner.bottom() - lineHeight - 4);
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignTop,
               QFontMetricsF(p.font()).elidedText(m_label, Qt::ElideRight, inner.width()));
}

// ---- the page ------------------------------------------------------------------------------

namespace {

// A card: tappable as a whole, on the surface colour.
class RestaurantCard : public TapWidget
{
public:
    explicit RestaurantCard(QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"multiRestaurantCard"_s);
        setRippleRadius(ThemeMetrics::radius);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half-pixel inset so the 1-px border is not clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, ThemeMetrics::radius, ThemeMetrics::radius);
        const ThemePalette &theme = qvtThemeAt(this);
        p.fillPath(path, theme.surface);
        p.setPen(QPen(theme.border, 1));
        p.drawPath(path);
        paintRipple(p, box);
    }
};

// The mail glyph in a small tile.
class MailTile : public QWidget
{
public:
    explicit MailTile(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemePalette &theme = qvtThemeAt(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, theme.background);
        const QString glyph = qvtFeatherName(0xE992);
        // Falls back to the icon name "mail" when the lookup returns an empty name.
        qvtPaintIcon(p, QRectF(10, 10, 20, 20), glyph.isEmpty() ? u"mail"_s : glyph, theme.text);
    }
};

// A card surface for the verification card (not tappable).
class SurfacePanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &theme = qvtThemeAt(this);
        QPainterPath path;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(box, ThemeMetrics::radius, ThemeMetrics::radius);
        p.fillPath(path, theme.surface);
        p.setPen(QPen(theme.border, 1));
        p.drawPath(path);
    }
};

// The code input: digits only, at most 6.
TextEditValue codeFormatter(const TextEditValue &, const TextEditValue &proposed)
{
    const QString digits = qvtDigitsOnly(proposed.text, 6);
    // The cursor is clamped to the filtered text's length, so removed characters cannot leave it
    // past the end.
    return {digits, int(std::min<qsizetype>(proposed.cursor, digits.size()))};
}

} // namespace

MultiRestaurantTab::MultiRestaurantTab(QVTMobileApiClient *client,
                                       MultiRestaurantTabState::OpenEstablishment onOpenEstablishment,
                                       std::optional<QVTEstablishmentsPeriod> period, QWidget *parent, bool startNow)
    : QWidget(parent)
{
    setObjectName(u"multiRestaurantTab"_s);
    // The state is a child of the tab and dies with it; the tab's destructor disposes it first.
    m_state = new MultiRestaurantTabState(client, std::move(onOpenEstablishment), std::move(period), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"multiRestaurantScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel events on the viewport drive the pull-to-reload in eventFilter.
    m_scroll->viewport()->installEventFilter(this);
    outer->addWidget(m_scroll);

    buildContent();

    connect(m_state, &MultiRestaurantTabState::changed, this, &MultiRestaurantTab::render);
    connect(m_state, &MultiRestaurantTabState::notice, this,
            [this](const QString &message) { qvtShowNotice(this, message, QVTNoticeTone::danger); });
    connect(m_state, &MultiRestaurantTabState::focusReleaseRequested, this, [this] {
        // Clears the code input's focus only if it has it.
        if (auto *field = static_cast<SignInField *>(m_codeField); field->editor()->hasFocus())
            field->editor()->clearFocus();
    });
    render();
    // With startNow false, the state is built but no loading or polling starts.
    if (startNow)
        m_state->start();
}

MultiRestaurantTab::~MultiRestaurantTab()
{
    // Stops the timers and watches before the widgets and the state are torn down.
    m_state->dispose();
}

void MultiRestaurantTab::buildContent()
{
    // The content has no parent until setWidget hands it to the scroll area at the end.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(ThemeMetrics::spacing, ThemeMetrics::spacing, ThemeMetrics::spacing,
                               ThemeMetrics::spacing);
    layout->setSpacing(ThemeMetrics::spacing);

    m_loadingBox = new QWidget(content);
    m_loadingBox->setObjectName(u"multiRestaurantLoading"_s);
    auto *loadingLayout = new QVBoxLayout(m_loadingBox);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new ProgressRing(26, 2.5, m_loadingBox), 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_loadingBox->setMinimumHeight(200);
    layout->addWidget(m_loadingBox);

    m_loadError = new QLabel(content);
    m_loadError->setObjectName(u"multiRestaurantLoadError"_s);
    m_loadError->setWordWrap(true);
    m_loadError->setFont(qvtFontIn(this, 13, 600));
    m_loadError->setStyleSheet(u"color: %1;"_s.arg(cssColor(kBad)));
    layout->addWidget(m_loadError);

    // The verification card, kept across renders (the code input keeps its focus).
    auto *verification = new SurfacePanel(content);
    m_verification = verification;
    verification->setObjectName(u"multiRestaurantVerification"_s);
    // Starts at 460; resizeEvent narrows it to fit the tab.
    verification->setFixedWidth(460);
    auto *v = new QVBoxLayout(verification);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new MailTile(verification), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(u"Confirmez votre adresse e-mail"_s, verification);
    title->setWordWrap(true);
    title->setFont(qvtFontIn(this, 16, 600));
    texts->addWidget(title);
    m_verificationSubtitle = new QLabel(verification);
    m_verificationSubtitle->setObjectName(u"verificationSubtitle"_s);
    m_verificationSubtitle->setWordWrap(true);
    m_verificationSubtitle->setFont(qvtFontIn(this, 13));
    m_verificationSubtitle->setStyleSheet(u"color: %1;"_s.arg(cssColor(qvtThemeAt(this).textMuted)));
    texts->addWidget(m_verificationSubtitle);
    head->addLayout(texts, 1);
    v->addLayout(head);

    auto *codeField = new SignInField(u"Code à 6 chiffres"_s, SignInField::Kind::Text, 8, verification);
    m_codeField = codeField;
    codeField->setObjectName(u"verificationCode"_s);
    codeField->setAccessibleName(u"Code à 6 chiffres"_s);
    // Together with the formatter, the field holds at most six characters.
    codeField->editor()->setMaxLength(6);
    codeField->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    qvtAttachFormatters(codeField->editor(), {&codeFormatter});
    // After the formatter: the text as shown.
    connect(codeField->editor(), &QLineEdit::textEdited, this,
            [this, codeField] { m_state->setCode(codeField->editor()->text()); });
    // Enter confirms the current code unless a verification is already running.
    connect(codeField->editor(), &QLineEdit::returnPressed, this, [this] {
        if (!m_state->verifying())
            m_state->launchVerify(m_state->code());
    });
    v->addWidget(codeField);

    auto *mainButton = new SignInButton(QString(), verification);
    m_mainButton = mainButton;
    mainButton->setObjectName(u"verificationMain"_s);
    // Before a code is sent, the button requests one. After that, it confirms the typed code.
    mainButton->setTapAction([this] {
        if (m_state->verifying())
            return;
        if (m_state->codeSent())
            m_state->launchVerify(m_state->code());
        else
            m_state->launchVerify();
    });
    v->addWidget(mainButton);

    auto *resend = new SignInLink(u"Renvoyer le code"_s, verification);
    m_resendButton = resend;
    resend->setObjectName(u"verificationResend"_s);
    // The resend link requests a fresh code with no code attached.
    resend->setTapAction([this] {
        if (!m_state->verifying())
            m_state->launchVerify();
    });
    v->addWidget(resend, 0, Qt::AlignHCenter);

    auto *error = new SignInErrorBox(verification);
    m_verificationError = error;
    error->setObjectName(u"verificationError"_s);
    v->addWidget(error);
    layout->addWidget(verification, 0, Qt::AlignHCenter | Qt::AlignTop);

    m_empty = new QLabel(u"Aucun établissement accessible."_s, content);
    m_empty->setObjectName(u"multiRestaurantEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(u"color: %1;"_s.arg(cssColor(qvtThemeAt(this).textMuted)));
    layout->addWidget(m_empty);

    m_grid = new QWidget(content);
    m_grid->setObjectName(u"multiRestaurantGrid"_s);
    auto *grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(ThemeMetrics::spacing);
    layout->addWidget(m_grid);
    layout->addStretch(1);
    m_scroll->setWidget(content);
}

bool MultiRestaurantTab::restyle()
{
    // Nothing shown yet but the first load's ring: a page built anew loses nothing.
    if (!m_state->summaries() && m_state->loadError().isEmpty() && !m_state->verificationRequired())
        return false;
    // The scroll position and the input's focus are saved so they can be restored on the rebuilt
    // page.
    const int place = m_scroll->verticalScrollBar()->value();
    const bool codeFocused = static_cast<SignInField *>(m_codeField)->editor()->hasFocus();
    if (QWidget *old = m_scroll->takeWidget()) {
        // Hidden at once, deleted later.
        old->hide();
        old->deleteLater();
    }
    m_cards.clear();
    // Resetting what was shown makes render() rebuild the cards in the new content.
    m_shownSummaries.reset();
    m_shownColumns = 0;
    buildContent();
    if (width() > 0)
        m_verification->setFixedWidth(std::max(0, std::min(460, width() - 2 * ThemeMetrics::spacing - 8)));
    render();
    qvtRestoreScrollPlace(m_scroll, place);
    if (codeFocused)
        qvtRefocusLater(static_cast<SignInField *>(m_codeField)->editor());
    return true;
}

QCoro::Task<> MultiRestaurantTab::refreshFromPull()
{
    QPointer state(m_state);
    // Awaits the state's refresh, if the state still exists.
    if (state)
        co_await state->refresh();
}

QCoro::Task<> MultiRestaurantTab::refreshSilently()
{
    QPointer state(m_state);
    if (state)
        co_await state->refresh(true);
}

void MultiRestaurantTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At most 460 wide, centred.
    m_verification->setFixedWidth(std::max(0, std::min(460, width() - 2 * ThemeMetrics::spacing - 8)));
    // Cards are rebuilt only when the column count changes.
    if (multiRestaurantColumns(qvtIsPhone(this), qvtTargetPlatform()) != m_shownColumns)
        rebuildCards();
}

bool MultiRestaurantTab::eventFilter(QObject *watched, QEvent *event)
{
    // Pulling down at the top (an upward wheel) asks for a reload.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // Upward wheel deltas are added up only while the scroll is at the top. At 120 units per
        // standard notch, three notches reach 360. Any other wheel event resets the count.
        if (wheel->angleDelta().y() > 0 && bar->value() == bar->minimum()) {
            m_pull += wheel->angleDelta().y();
            if (m_pull >= 360) {
                m_pull = 0;
                m_state->launchRefresh();
            }
        } else {
            m_pull = 0;
        }
    }
    // The event is not consumed; normal scrolling continues.
    return QWidget::eventFilter(watched, event);
}

void MultiRestaurantTab::render()
{
    const auto &summaries = m_state->summaries();
    // waiting means no data and no error yet, so only the ring shows.
    const bool waiting = !summaries && m_state->loadError().isEmpty();
    m_loadingBox->setVisible(waiting);
    m_loadError->setText(m_state->loadError());
    m_loadError->setVisible(!waiting && !m_state->loadError().isEmpty());
    m_verification->setVisible(!waiting && m_state->verificationRequired());
    renderVerification();
    // The empty message shows only for an empty list when no verification is asked for.
    m_empty->setVisible(!waiting && summaries && summaries->isEmpty() && !m_state->verificationRequired());
    // The optionals compare their contents, so a reload that returns identical data keeps the
    // existing cards.
    if (summaries != m_shownSummaries)
        rebuildCards();
    m_grid->setVisible(!waiting && summaries && !summaries->isEmpty());
}

void MultiRestaurantTab::renderVerification()
{
    const bool sent = m_state->codeSent();
    const bool busy = m_state->verifying();
    const QString subtitle = sent ? u"Un code à 6 chiffres vous a été envoyé par e-mail."_s
                                  : u"Recevez un code pour accéder à vos restaurants."_s;
    // The subtitle is set only when its text changes. Screen readers hear the change only while
    // the card is visible.
    if (m_verificationSubtitle->text() != subtitle) {
        m_verificationSubtitle->setText(subtitle);
        m_verificationSubtitle->setAccessibleName(subtitle);
        if (m_verification->isVisible()) {
            QAccessibleEvent announce(m_verificationSubtitle, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&announce);
        }
    }
    auto *field = static_cast<SignInField *>(m_codeField);
    field->setVisible(sent);
    // The field is written only when it differs from the state. Typing updates the state first, so
    // the cursor is not reset.
    if (field->text() != m_state->code())
        field->setText(m_state->code());
    auto *main = static_cast<SignInButton *>(m_mainButton);
    main->setLabel(sent ? u"Confirmer"_s : u"Envoyer un code"_s);
    main->setEnabled(!busy);
    m_resendButton->setVisible(sent);
    m_resendButton->setEnabled(!busy);
    static_cast<SignInErrorBox *>(m_verificationError)->setError(m_state->verificationError());
}

void MultiRestaurantTab::rebuildCards()
{
    m_shownSummaries = m_state->summaries();
    m_shownColumns = multiRestaurantColumns(qvtIsPhone(this), qvtTargetPlatform());
    auto *grid = static_cast<QGridLayout *>(m_grid->layout());
    // Old cards and fillers are hidden at once and deleted later.
    while (QLayoutItem *item = grid->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_cards.clear();
    // columnCount() still counts earlier columns, so their stretch is cleared. Otherwise a third
    // column's stretch would survive a switch to 2 columns.
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 0);
    if (!m_shownSummaries)
        return;
    const int columns = m_shownColumns;
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    int index = 0;
    for (const QJsonObject &summary : std::as_const(*m_shownSummaries)) {
        QWidget *card = buildCard(summary);
        // Cards fill row by row: index 4 with 3 columns goes to row 1, column 1.
        grid->addWidget(card, index / columns, index % columns);
        m_cards.append(card);
        ++index;
    }
    // Empty cells keep the columns at their share of the width.
    while (columns > 1 && index % columns != 0) {
        auto *filler = new QWidget(m_grid);
        // An Ignored horizontal policy lets the filler take its column's share without asking for
        // any width of its own.
        filler->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(filler, index / columns, index % columns);
        ++index;
    }
}

QWidget *MultiRestaurantTab::buildCard(const QJsonObject &summary)
{
    auto *card = new RestaurantCard(m_grid);
    const qint64 id = qvtInt(summary.value("id"_L1));
    QPointer state(m_state);
    // The tap holds a QPointer and the id rather than the tab, and is ignored while a switch runs.
    card->setTapAction([state, id] {
        if (state && !state->switching())
            state->launchSwitch(id);
    });
    card->setProperty("establishmentId", id);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(ThemeMetrics::spacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(ThemeMetrics::spacing);
    TextStyle titleStyle;
    titleStyle.size = 17;
    titleStyle.weight = 600;
    header->addWidget(new EstablishmentIdentity(summary, titleStyle, card), 1);
    // A missing caisse_open counts as closed only if qvtBool reads it as false; the badge's colour
    // follows the same value.
    const bool open = qvtBool(summary.value("caisse_open"_L1));
    const QColor color = open ? kGood : kBad;
    auto *badge = new MultiRestaurantBadge(open ? u"Caisse ouverte"_s : u"Caisse fermée"_s, color,
                                           qvtAlpha(color, 0.10), false, card);
    badge->setObjectName(u"caisseBadge"_s);
    header->addWidget(badge, 0, Qt::AlignTop);
    layout->addLayout(header);

    // The first three figures side by side, then all the others.
    const QList<QJsonObject> metrics = qvtMapList(summary.value("metrics"_L1));
    // mid(3) is empty for three metrics or fewer, and that row is skipped.
    const QList<QList<QJsonObject>> rows{metrics.mid(0, 3), metrics.mid(3)};
    for (const QList<QJsonObject> &row : rows) {
        if (row.isEmpty())
            continue;
        auto *rowWidget = new QWidget(card);
        rowWidget->setObjectName(u"multiRestaurantMetricRow"_s);
        rowWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(ThemeMetrics::spacing);
        for (const QJsonObject &metric : row)
            rowLayout->addWidget(new MultiRestaurantMetricBox(metric, rowWidget), 1);
        layout->addWidget(rowWidget);
    }
    layout->addStretch(1);
    // Every child lets mouse events through, so a tap anywhere on the card reaches the card.
    for (QWidget *child : card->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

// ---- shell hookup --------------------------------------------------------------------------

namespace {

// The shell's opening of an establishment; the arguments live in this frame
// (the page that asked may be gone when it ends).
QCoro::Task<> openInShell(QPointer<HomeShellState> shell, QVTMobileSession session)
{
    // Does nothing if the shell has gone.
    if (shell)
        co_await shell->establishments().openEstablishment(std::move(session));
}

} // namespace

void qvtInstallMultiRestaurantPage()
{
    // The factory ignores its int argument. Each page gets the shell's client, a callback holding
    // only a QPointer to the shell, and the shell's period turned into day text.
    qvtSetShellPageFactory(ShellPage::MultiRestaurant, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        QPointer<HomeShellState> shell(&state);
        auto open = [shell](QVTMobileSession session) { return openInShell(shell, std::move(session)); };
        return new MultiRestaurantTab(state.client(), open, multiRestaurantPagePeriod(state.multiRestaurantPeriod),
                                      parent);
    });
}
