// The support card's data: the establishment's support identifier, a
// short-lived code counted down second by second and renewed when it runs
// out, the service's state and the line the card's picture dials.

#include "home_shell_state.h"

#include "backoffice/mobile_api_client_support.h"
#include "backoffice/support_code.h"
#include "client/mobile_api_client.h"
#include "platform/url_opener.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kNoCode = u"----"_s;
const QString kNoIdentifier = u"------"_s;
} // namespace

QCoro::Task<> HomeShellState::loadSupportModule()
{
    // The supportLoading flag makes overlapping calls return at once, so a tick that fires during
    // a fetch does not start a second request.
    if (supportLoading || !alive())
        co_return;
    // The guard notices if the state object is destroyed during the co_await; the return after the
    // fetch then touches no member.
    QPointer self(this);
    supportLoading = true;
    std::optional<QVTSupportCodePayload> got;
    if (m_client) {
        try {
            // Any exception is swallowed and leaves got empty, so a failed fetch takes the same
            // fallback branch as a missing client.
            got = co_await fetchSupportCode(*m_client);
        } catch (...) {
            // Never shown: the card falls back to "no code".
        }
    }
    if (!self)
        co_return;
    if (!alive()) {
        supportLoading = false;
        co_return;
    }
    if (got) {
        const QString identifier = got->identifier.trimmed();
        const QString code = got->code.trimmed();
        // Clamped to 0..120: a reply of 300 seconds shows as 2:00, and a negative one as 0.
        const int seconds = int(std::clamp<qint64>(got->remaining_seconds, 0, 120));
        const QString label = got->support_status_label_sent ? got->support_status_label.trimmed() : QString();
        const QString phone = got->support_phone_tel.trimmed();
        supportIdentifier = identifier.isEmpty() ? kNoIdentifier : identifier;
        supportOpen = got->support_is_open;
        // The label is used only when the backend says it sent one and it is not blank; otherwise
        // it follows the open flag.
        supportStatusLabel = !label.isEmpty() ? label : (supportOpen ? u"ouvert"_s : u"fermé"_s);
        supportPhone = phone.isEmpty() ? qvtDefaultSupportPhone() : phone;
        supportImageUrl = got->support_image_url.trimmed();
        supportCode = code.isEmpty() ? kNoCode : code;
        // A blank code means no countdown, even if the reply carried seconds.
        supportSecondsLeft = code.isEmpty() ? 0 : seconds;
        supportLoading = false;
        emitChanged();
        // A code with zero seconds left stops the timer, and nothing reloads the card until
        // loadSupportModule is called again.
        if (!code.isEmpty() && seconds > 0)
            startSupportTick();
        else
            stopSupportTick();
    } else {
        // The fallback keeps the previous identifier, phone and image, and shows the service as
        // open.
        supportCode = kNoCode;
        supportSecondsLeft = 0;
        supportOpen = true;
        supportStatusLabel = u"ouvert"_s;
        supportLoading = false;
        emitChanged();
        stopSupportTick();
    }
}

void HomeShellState::startSupportTick()
{
    // Stopping first keeps a single timer driving the countdown when a reload restarts it.
    stopSupportTick();
    supportTimer = new QTimer(this);
    connect(supportTimer, &QTimer::timeout, this, &HomeShellState::supportTick);
    supportTimer->start(supportTickPeriod);
}

void HomeShellState::stopSupportTick()
{
    if (!supportTimer)
        return;
    supportTimer->stop();
    // deleteLater rather than delete, because supportTick reaches here from inside this timer's
    // own timeout.
    supportTimer->deleteLater();
    supportTimer = nullptr;
}

void HomeShellState::supportTick()
{
    if (!alive()) {
        stopSupportTick();
        return;
    }
    if (supportSecondsLeft > 0) {
        supportSecondsLeft = std::max(0, supportSecondsLeft - 1);
        emitChanged();
        return;
    }
    // At zero the timer stops and a fresh code is fetched; loadSupportModule restarts the timer if
    // the new code has seconds left.
    stopSupportTick();
    launch(loadSupportModule(), "Support");
}

bool HomeShellState::supportCodeActive() const
{
    const QString code = supportCode.trimmed();
    return !code.isEmpty() && code != kNoCode;
}

bool HomeShellState::supportTimerShown() const
{
    // Still shown at zero while the timer runs, up to the tick that triggers the reload.
    return supportCodeActive() && (supportSecondsLeft > 0 || supportTimer);
}

QString HomeShellState::supportPad2(int value)
{
    // Pads to at least two digits: 7 gives "07", and 123 stays "123".
    return QString::number(value).rightJustified(2, u'0');
}

QString HomeShellState::supportTimerLabel() const
{
    const int left = std::max(0, supportSecondsLeft);
    // For example, 95 seconds gives minutes 1 and seconds 35, shown as "01:35".
    return u"Temps restant : "_s + supportPad2(left / 60) + u":"_s + supportPad2(left % 60);
}

QCoro::Task<> HomeShellState::callSupportPhone()
{
    QString number;
    bool hasDigit = false;
    // Only digits and plus signs are kept, so "+33 1 23" dials "+33123".
    for (const QChar c : supportPhone) {
        const bool digit = c >= u'0' && c <= u'9';
        if (digit || c == u'+')
            number += c;
        hasDigit = hasDigit || digit;
    }
    // A number of plus signs alone dials nothing either.
    if (hasDigit)
        qvtOpenUrl(QUrl(u"tel:"_s + number));
    co_return;
}
