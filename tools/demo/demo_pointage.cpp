// The demo's QR time clock: the signed-in user may show a badge and this
// computer may scan. Each badge code lives 30 s; a scanned code is reported
// as used at the badge's next renewal, with the receipt of an arrival.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A badge code is the fixed prefix followed by 48 random hex digits, 54 characters in all.
QString newBadgeCode()
{
    QString code = u"QVTP1-"_s;
    for (int i = 0; i < 48; ++i)
        code += QChar(u"0123456789abcdef"[QRandomGenerator::global()->bounded(16)]);
    return code;
}

// arrival true yields action "start" and false yields "end"; the time is the local clock at the
// moment of the answer.
QJsonObject receipt(bool arrival)
{
    return QJsonObject{{u"ok"_s, true},
                       {u"employee_name"_s, u"Julie Caron"_s},
                       {u"action"_s, arrival ? u"start"_s : u"end"_s},
                       {u"time"_s, QTime::currentTime().toString(u"HH:mm"_s)}};
}

// State shared by every request through the shared pointer that the handler captures.
struct DemoPointage
{
    // Codes handed out by "issue" and not yet scanned; a scan must remove its code from here to
    // succeed.
    QSet<QString> issued;
    // Scanned codes waiting for the badge's next "issue" call to report them as used.
    QSet<QString> scanned;
    bool running = false; // the sample user is clocked in
};

} // namespace

void demoRegisterPointage(FakeBackend &server, DemoState &)
{
    auto data = std::make_shared<DemoPointage>();
    server.on("POST", FakeBackend::api(u"/pointage_qr.php"_s), [data](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        const QString action = body.value(u"action"_s).toString();
        const QString code = body.value(u"code"_s).toString();
        if (action == "state"_L1) {
            return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"mode"_s, u"classic"_s},
                                               {u"can_issue"_s, true},
                                               {u"can_scan"_s, true},
                                               {u"can_manage_device"_s, true},
                                               {u"device_authorized"_s, body.contains(u"device"_s)}});
        }
        if (action == "issue"_L1) {
            // When the badge sends back a code that was scanned, the scan is reported once and the
            // code is dropped from scanned; otherwise a fresh code is issued.
            if (!code.isEmpty() && data->scanned.contains(code)) {
                data->scanned.remove(code);
                // running was already toggled by the scan, so this repeats the receipt the scanner
                // got.
                QJsonObject used = receipt(data->running);
                used.insert(u"used"_s, true);
                return FakeReply::json(used);
            }
            const QString fresh = newBadgeCode();
            data->issued.insert(fresh);
            // "action" announces what the next scan will do: "end" while clocked in, "start"
            // otherwise.
            return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"used"_s, false},
                                               {u"code"_s, fresh},
                                               {u"ttl_ms"_s, 30000},
                                               {u"action"_s, data->running ? u"end"_s : u"start"_s}});
        }
        if (action == "scan"_L1) {
            // remove returns false for an unknown code or for one already scanned, so each code
            // clocks at most once.
            if (!data->issued.remove(code))
                return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"QR de pointage expiré."_s}}, 409);
            // Each successful scan flips between arrival and departure: from clocked out, a scan
            // clocks in and the receipt says "start".
            data->running = !data->running;
            data->scanned.insert(code);
            return FakeReply::json(receipt(data->running));
        }
        if (action == "authorize_device"_L1)
            return FakeReply::json(QJsonObject{{u"ok"_s, true}});
        return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Action inconnue."_s}}, 400);
    });
}
