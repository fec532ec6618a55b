/*
 * Draws a QR code from libqrencode's module grid and drives the employee's rotating time-clock
 * code. PointageQrBadgeState asks the backend for a code ("issue") through renew and shows it
 * while a single QTimer ticks its countdown. It renews on expiry, on a lifecycle resume or on
 * "Nouveau QR", and the same timer serves as a one-shot retry when a code arrives already expired.
 * Each renewal and each pause bumps generation, so a reply that returns after being overtaken is
 * dropped. PointageQrBadge builds its widgets, finds them by object name and re-renders on every
 * changed signal.
 */
#include "pointage_qr_badge.h"

#include "backoffice/mobile_api_client_pointage.h"
#include "backoffice/pointage_qr.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/site_buttons.h"
#include "platform/task_launch.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <qrencode.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// ---- QR code ----------------------------------------------------------------------

namespace {

QRecLevel pointageQrLevel(QrErrorCorrection level)
{
    // Medium falls through to the return after the switch, which also covers any value outside the
    // enum.
    switch (level) {
    case QrErrorCorrection::Low:
        return QR_ECLEVEL_L;
    case QrErrorCorrection::Medium:
        break;
    case QrErrorCorrection::Quartile:
        return QR_ECLEVEL_Q;
    case QrErrorCorrection::High:
        return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

} // namespace

QrMatrix qvtQrMatrix(const QByteArray &text, QrErrorCorrection level)
{
    QrMatrix matrix;
    if (text.isEmpty())
        return matrix;
    // Encodes the bytes in 8-bit mode with version 0 (the smallest that fits); a text too long for
    // any version returns null and leaves the matrix empty.
    QRcode *code = QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char *>(text.constData()), 0,
                                     pointageQrLevel(level));
    if (!code)
        return matrix;
    matrix.size = code->width;
    matrix.dark.resize(qsizetype(code->width) * code->width);
    // Bit 0 of each libqrencode byte is the dark flag; the other bits are ignored.
    for (qsizetype i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return matrix;
}

QrCodeView::QrCodeView(QWidget *parent) : QWidget(parent)
{
    // The size stays fixed; paintEvent still scales the modules to the smaller side.
    setFixedSize(228, 228);
}

void QrCodeView::setText(const QString &text)
{
    // The same text is neither re-encoded nor repainted. An empty text leaves an empty matrix and
    // a blank white box.
    if (text == m_text)
        return;
    m_text = text;
    m_matrix = qvtQrMatrix(text.toUtf8(), m_level);
    update();
}

void QrCodeView::setErrorCorrection(QrErrorCorrection level)
{
    if (level == m_level)
        return;
    m_level = level;
    m_matrix = qvtQrMatrix(m_text.toUtf8(), m_level);
    update();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), KitColor::white);
    if (m_matrix.size <= 0)
        return;
    // Example: a 25-module code plus two quiet modules on each side makes 29 units across 228 px,
    // about 7.86 px each, and the origin sits two units inside the centred square.
    constexpr int quiet = 2;
    const int modules = m_matrix.size + 2 * quiet;
    const qreal unit = qreal(qMin(width(), height())) / modules;
    const QPointF origin((width() - unit * modules) / 2 + unit * quiet, (height() - unit * modules) / 2 + unit * quiet);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < m_matrix.size; ++y) {
        for (int x = 0; x < m_matrix.size; ++x) {
            // Slightly overlapping squares leave no hairlines between modules.
            if (m_matrix.at(x, y))
                p.drawRect(QRectF(origin.x() + x * unit, origin.y() + y * unit, unit + 0.3, unit + 0.3));
        }
    }
}

// ---- state --------------------------------------------------------------------------

namespace {

qint64 monotonicMs()
{
    // Started on first call and shared by all callers; only differences between readings matter.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

int secondsRoundedUp(qint64 ms)
{
    // Rounds up so that 1 ms left still shows 1 s: 1500 ms gives 2, and 1000 ms gives 1.
    return int((ms + 999) / 1000);
}

} // namespace

PointageQrBadgeState::PointageQrBadgeState(QVTMobileApiClient *client, QObject *parent)
    : QObject(parent), clockMs(monotonicMs), m_client(client)
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &PointageQrBadgeState::onTimeout);
}

void PointageQrBadgeState::start()
{
    // UniqueConnection keeps a second start from connecting the handler twice.
    connect(QVTAppLifecycle::instance(), &QVTAppLifecycle::stateChanged, this,
            &PointageQrBadgeState::onLifecycleChanged, Qt::UniqueConnection);
    qvtLaunch(renew(false), "QR de pointage");
}

bool PointageQrBadgeState::tickerRunning() const
{
    return m_timer->isActive() && m_timerUse == TimerUse::Ticker;
}

bool PointageQrBadgeState::retryPending() const
{
    return m_timer->isActive() && m_timerUse == TimerUse::Retry;
}

void PointageQrBadgeState::stopTimer()
{
    m_timer->stop();
    m_timerUse = TimerUse::None;
}

void PointageQrBadgeState::startTimer(TimerUse use)
{
    m_timerUse = use;
    // Ticker repeats every tickInterval, while Retry fires once after retryDelay.
    m_timer->setSingleShot(use == TimerUse::Retry);
    m_timer->start(use == TimerUse::Retry ? retryDelay : tickInterval);
}

void PointageQrBadgeState::onTimeout()
{
    if (m_timerUse == TimerUse::Retry) {
        // Cleared before renewing, so the state no longer reads as a pending retry.
        m_timerUse = TimerUse::None;
        qvtLaunch(renew(false), "QR de pointage");
    } else if (m_timerUse == TimerUse::Ticker) {
        tick();
    }
}

void PointageQrBadgeState::tick()
{
    // Time is measured from when the request was sent (m_startedAt), so the network round trip
    // counts against the code's lifetime.
    const qint64 remaining = m_lifetimeMs - (clockMs() - m_startedAt);
    if (remaining > 0) {
        const int seconds = secondsRoundedUp(remaining);
        // changed fires only when the whole-second value moves, not on every 100 ms tick.
        if (seconds != secondsLeft) {
            secondsLeft = seconds;
            Q_EMIT changed();
        }
        return;
    }
    stopTimer();
    qvtLaunch(renew(false), "QR de pointage");
}

QCoro::Task<> PointageQrBadgeState::renew(bool reset)
{
    stopTimer();
    // The ticket taken before the await identifies this renewal; any later renew or pause
    // increments generation and makes this one stale.
    const int ticket = ++generation;
    // With reset, no previous code is sent to the backend.
    if (reset)
        lastCode.clear();
    codeShown.clear();
    error = false;
    message = u"Chargement du QR…"_s;
    Q_EMIT changed();
    // Captured before the request so the round-trip time is deducted from ttl_ms below.
    const qint64 startedAt = clockMs();

    // The object may be destroyed while the request is awaited; the QPointer tells whether it
    // still exists.
    QPointer self(this);
    QJsonObject reply;
    QString failure;
    try {
        if (!m_client)
            throw std::runtime_error("no client");
        reply = co_await pointageQr(*m_client, u"issue"_s, lastCode);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Pointage temporairement indisponible."_s;
    }
    if (!self || ticket != generation)
        co_return; // closed, or overtaken by a newer renewal or a pause

    if (failure.isEmpty()) {
        const QJsonValue used = reply.value("used"_L1);
        // Only the JSON boolean true counts. done is set and no timer restarts, so the receipt
        // stays, and onLifecycleChanged returns early from then on.
        if (used.isBool() && used.toBool()) {
            done = true;
            message = pointageReceipt(reply);
            Q_EMIT changed();
            co_return;
        }
        const QString code = qvtString(reply.value("code"_L1));
        const qint64 lifetime = qvtInt(reply.value("ttl_ms"_L1));
        // A malformed code or a non-positive ttl_ms counts as a failure.
        if (!pointageCodeMatches(code) || lifetime < 1)
            failure = u"QR de pointage indisponible."_s;
        else {
            // Kept even when the code expired on arrival, so the retry sends it back.
            lastCode = code;
            // Example: ttl_ms 30000 with a 400 ms round trip leaves 29600 ms, shown as 30 s.
            const qint64 remaining = lifetime - (clockMs() - startedAt);
            if (remaining < 1) {
                // Already expired on arrival: the loading state stays, ask again shortly.
                startTimer(TimerUse::Retry);
                co_return;
            }
            m_lifetimeMs = lifetime;
            m_startedAt = startedAt;
            codeShown = code;
            secondsLeft = secondsRoundedUp(remaining);
            const QJsonValue action = reply.value("action"_L1);
            message = action.isString() && action.toString() == "start"_L1
                          ? u"Présentez votre QR pour pointer votre arrivée."_s
                          : u"Présentez votre QR pour pointer votre départ."_s;
            startTimer(TimerUse::Ticker);
            Q_EMIT changed();
            co_return;
        }
    }
    // Reached on a request failure or an invalid code. codeShown stays empty, and error makes the
    // "Nouveau QR" button visible.
    message = failure;
    error = true;
    Q_EMIT changed();
}

void PointageQrBadgeState::onLifecycleChanged(QVTAppLifecycleState state)
{
    // Once a code is used, nothing renews the code or hides the receipt.
    if (done)
        return;
    if (state == QVTAppLifecycleState::Resumed) {
        // Resuming always fetches a fresh code, even if one is still shown.
        qvtLaunch(renew(false), "QR de pointage");
        return;
    }
    // Away from the program: drop any reply in flight and hide the code.
    ++generation;
    stopTimer();
    if (!codeShown.isEmpty()) {
        codeShown.clear();
        Q_EMIT changed();
    }
}

// ---- dialog ---------------------------------------------------------------------------

namespace {

// The body's parts carry object names; the dialog finds them after construction.
QWidget *badgeBody()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *message = new QLabel(body);
    message->setObjectName(u"pointageQrMessage"_s);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(qvtFont(15, 500));
    message->setStyleSheet(u"color: %1;"_s.arg(KitColor::navy.name()));
    column->addWidget(message);

    auto *codeBox = new QWidget(body);
    codeBox->setObjectName(u"pointageQrCodeBox"_s);
    auto *codeColumn = new QVBoxLayout(codeBox);
    codeColumn->setContentsMargins(0, 10, 0, 0);
    codeColumn->setSpacing(8);
    auto *code = new QrCodeView(codeBox);
    code->setObjectName(u"pointageQrCode"_s);
    codeColumn->addWidget(code, 0, Qt::AlignHCenter);
    auto *countdown = new QLabel(codeBox);
    countdown->setObjectName(u"pointageQrCountdown"_s);
    countdown->setAlignment(Qt::AlignCenter);
    countdown->setFont(qvtFont(13));
    countdown->setStyleSheet(u"color: %1;"_s.arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
    codeColumn->addWidget(countdown);
    column->addWidget(codeBox);

    // The button gets its parent only through setParent; render shows it only while s.error is
    // set.
    auto *renew = new SolidSiteBtn({.label = u"Nouveau QR"_s});
    renew->setObjectName(u"pointageQrRenew"_s);
    renew->setParent(body);
    column->addSpacing(16);
    column->addWidget(renew);
    return body;
}

WhiteSiteDialog::Props badgeProps(QWidget *body)
{
    WhiteSiteDialog::Props props;
    props.title = u"Pointer"_s;
    props.child = body;
    props.maxWidth = 420;
    props.maxHeight = 640;
    props.liftFooter = false; // "Nouveau QR" comes and goes with the error
    return props;
}

} // namespace

PointageQrBadge::PointageQrBadge(QVTMobileApiClient *client, QWidget *parent)
    : WhiteSiteDialog(badgeProps(badgeBody()), parent)
{
    setObjectName(u"pointageQrBadge"_s);
    // These lookups rely on the object names set in badgeBody; a renamed child would leave a null
    // pointer here.
    m_message = findChild<QLabel *>(u"pointageQrMessage"_s);
    m_codeBox = findChild<QWidget *>(u"pointageQrCodeBox"_s);
    m_code = findChild<QrCodeView *>(u"pointageQrCode"_s);
    m_countdown = findChild<QLabel *>(u"pointageQrCountdown"_s);
    m_renew = findChild<SolidSiteBtn *>(u"pointageQrRenew"_s);
    m_state = new PointageQrBadgeState(client, this);
    // The tap action holds a QPointer, so a tap after the state is gone does nothing; renew(true)
    // sends no last code.
    QPointer<PointageQrBadgeState> state = m_state;
    m_renew->setTapAction([state] {
        if (state)
            qvtLaunch(state->renew(true), "QR de pointage");
    });
    connect(m_state, &PointageQrBadgeState::changed, this, &PointageQrBadge::render);
    // Rendered once before start so the loading message shows at once; start then asks for the
    // first code.
    render();
    m_state->start();
}

void PointageQrBadge::render()
{
    const PointageQrBadgeState &s = *m_state;
    m_message->setText(s.message);
    // The code box and countdown are visible only while a code is shown, although the countdown
    // text is still refreshed while hidden.
    const bool showing = !s.codeShown.isEmpty();
    m_code->setText(s.codeShown);
    m_countdown->setText(u"Nouveau code dans "_s + QString::number(s.secondsLeft) + u" s"_s);
    m_codeBox->setVisible(showing);
    m_renew->setVisible(s.error);
    bodyScroll()->updateGeometry(); // the frame follows the body's height
}
