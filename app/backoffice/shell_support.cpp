// The support card's part of the shell state: the support code, its
// countdown and renewal, the service's state and its line.

#include "backoffice/shell_support.h"

#include "backoffice/mobile_api_client_support.h"
#include "client/mobile_api_client.h"
#include "platform/task_launch.h"
#include "platform/url_opener.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {
// Shown when the backend gives no code or the fetch fails; supportCodeActive treats it as no code
// at all.
const QString kNoCode = u"----"_s;
const QString kNoIdentifier = u"------"_s;
} // namespace

ShellSupport::ShellSupport(ShellPartHost &host, QObject *parent)
    : ShellPart(host, parent)
{
}

QCoro::Task<> ShellSupport::loadSupportModule()
{
    // A load already running, or a host no longer alive, makes the call a no-op, so a tick and a
    // manual reload cannot overlap.
    if (supportLoading || !host().alive())
        co_return;
    // Checked after the await, because this part may be destroyed while the fetch is pending.
    QPointer self(this);
    supportLoading = true;
    std::optional<QVTSupportCodePayload> got;
    if (QVTMobileApiClient *client = host().client()) {
        try {
            got = co_await fetchSupportCode(*client);
        } catch (...) {
            // Never shown: the card falls back to "no code".
        }
    }
    if (!self)
        co_return;
    if (!host().alive()) {
        supportLoading = false;
        co_return;
    }
    if (got) {
        const QString identifier = got->identifier.trimmed();
        const QString code = got->code.trimmed();
        // The remaining time is clamped to 0..120 before it narrows to int: a reply of 300 gives
        // 120, and -5 gives 0.
        const int seconds = int(std::clamp<qint64>(got->remaining_seconds, 0, 120));
        // Without a label sent, this stays empty and the open flag picks "ouvert" or "fermé"
        // below.
        const QString label = got->support_status_label_sent ? got->support_status_label.trimmed() : QString();
        const QString phone = got->support_phone_tel.trimmed();
        supportIdentifier = identifier.isEmpty() ? kNoIdentifier : identifier;
        supportOpen = got->support_is_open;
        supportStatusLabel = !label.isEmpty() ? label : (supportOpen ? u"ouvert"_s : u"fermé"_s);
        supportPhone = phone.isEmpty() ? qvtDefaultSupportPhone() : phone;
        supportImageUrl = got->support_image_url.trimmed();
        supportCode = code.isEmpty() ? kNoCode : code;
        // A blank code gets no countdown, so supportTimerShown stays false.
        supportSecondsLeft = code.isEmpty() ? 0 : seconds;
        supportLoading = false;
        host().emitChanged();
        // The tick starts only with a code and time left; otherwise any running timer is dropped.
        if (!code.isEmpty() && seconds > 0)
            startSupportTick();
        else
            stopSupportTick();
    } else {
        // On failure or without a client, the identifier, phone and picture keep their earlier
        // values; only the code, countdown and open state are reset.
        supportCode = kNoCode;
        supportSecondsLeft = 0;
        supportOpen = true;
        supportStatusLabel = u"ouvert"_s;
        supportLoading = false;
        host().emitChanged();
        stopSupportTick();
    }
}

void ShellSupport::startSupportTick()
{
    // Drops any earlier timer first, so only one countdown ticks at a time.
    stopSupportTick();
    supportTimer = new QTimer(this);
    connect(supportTimer, &QTimer::timeout, this, &ShellSupport::supportTick);
    supportTimer->start(supportTickPeriod);
}

void ShellSupport::stopSupportTick()
{
    if (!supportTimer)
        return;
    supportTimer->stop();
    // deleteLater rather than delete, because this runs from supportTick, inside the timer's own
    // timeout.
    supportTimer->deleteLater();
    supportTimer = nullptr;
}

void ShellSupport::supportTick()
{
    if (!host().alive()) {
        stopSupportTick();
        return;
    }
    // Each tick takes one second off and refreshes the card: 61 reads 01:01, then 01:00.
    if (supportSecondsLeft > 0) {
        supportSecondsLeft = std::max(0, supportSecondsLeft - 1);
        host().emitChanged();
        return;
    }
    // At zero the timer stops and a fresh code is fetched; loadSupportModule restarts the tick if
    // the new code has time.
    stopSupportTick();
    qvtLaunch(loadSupportModule(), "Support");
}

bool ShellSupport::supportCodeActive() const
{
    const QString code = supportCode.trimmed();
    return !code.isEmpty() && code != kNoCode;
}

bool ShellSupport::supportTimerShown() const
{
    // A timer still running keeps the line visible at zero seconds, until the renewal replaces the
    // code.
    return supportCodeActive() && (supportSecondsLeft > 0 || supportTimer);
}

QString ShellSupport::supportPad2(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

QString ShellSupport::supportTimerLabel() const
{
    const int left = std::max(0, supportSecondsLeft);
    // For example, 75 seconds reads "Temps restant : 01:15".
    return u"Temps restant : "_s + supportPad2(left / 60) + u":"_s + supportPad2(left % 60);
}

QCoro::Task<> ShellSupport::callSupportPhone()
{
    QString number;
    bool hasDigit = false;
    // Only digits and "+" are kept, so "+33 1 99" dials "+33199".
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
