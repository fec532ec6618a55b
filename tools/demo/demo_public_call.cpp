// The public call screen of the demo: opening it ("/call_screen.php"), its
// settings (colours, logo, categories), the board "/ecran-appel" made from
// the sample orders with the settings' theme and logo, warm-ups, and a voice
// for each order (a WAV of tones made here). The board is pushed on the
// orders socket, without a token, to the call screens whenever it changes.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// The screen key: every call-screen address carries it as ecran or start_sql, and a request with
// any other value gets a 404 or no tokenless access.
const QString demoPublicKey = QStringLiteral("5e1c0a7d9b3f42e8a6c4d2b0f1e3a5c7");

// Settings edited by POST /call_screen.php and read by the board; held in a shared pointer so
// every handler and the push closure see the same copy.
struct DemoPublicCallSettings
{
    QJsonObject colours{{QStringLiteral("background_color"), QStringLiteral("#0E121B")},
                        {QStringLiteral("secondary_color"), QStringLiteral("#171C2B")},
                        {QStringLiteral("primary_color"), QStringLiteral("#FF6F00")}};
    // Raw image bytes decoded from logo_base64; empty means no logo, and then no logo address is
    // handed out anywhere.
    QByteArray logo;
    // The category codes the board should show, in the order received; it starts with all three.
    QStringList display{QStringLiteral("sp"), QStringLiteral("ae"), QStringLiteral("del")};
    // The SHA-256 hex of the last board pushed, used to skip a push when nothing changed.
    QString lastPushed;
};

// Returns the colour fields at top level plus the logo address, the fixed category labels and the
// display list; the logo is an empty string when none is set.
QJsonObject demoPublicSettingsJson(const DemoPublicCallSettings &s)
{
    QJsonObject out = s.colours;
    out.insert(QStringLiteral("ok"), true);
    out.insert(QStringLiteral("logo"),
               s.logo.isEmpty() ? QString()
                                : QStringLiteral("/ecran-appel?ecran=%1&format=logo").arg(demoPublicKey));
    out.insert(QStringLiteral("categories"), QJsonObject{{QStringLiteral("sp"), QStringLiteral("Sur place")},
                                                         {QStringLiteral("ae"), QStringLiteral("À emporter")},
                                                         {QStringLiteral("del"), QStringLiteral("Livraison")}});
    out.insert(QStringLiteral("display_categories"), QJsonArray::fromStringList(s.display));
    return out;
}

// For example, format "audio" and id 1042 give "/ecran-appel?ecran=<key>&format=audio&id=1042";
// the first arg call fills %1 and %2, the second fills %3.
QString demoPublicAddress(const QString &format, qint64 id)
{
    return QStringLiteral("/ecran-appel?ecran=%1&format=%2&id=%3").arg(demoPublicKey, format).arg(id);
}

// The public view of one order: key is the full id and reference its last three digits (id 1042
// gives "42"); any mode other than ae or del is labelled Sur place.
QJsonObject demoPublicOrder(const QJsonObject &order)
{
    const qint64 id = order.value(QStringLiteral("id")).toInteger();
    const QString mode = order.value(QStringLiteral("mode")).toString();
    const QString label = mode == u"ae" ? QStringLiteral("À emporter")
                          : mode == u"del" ? QStringLiteral("Livraison")
                                          : QStringLiteral("Sur place");
    return QJsonObject{{QStringLiteral("key"), QString::number(id)},
                       {QStringLiteral("reference"), QString::number(id % 1000)},
                       {QStringLiteral("platform"), label},
                       {QStringLiteral("category"), mode},
                       {QStringLiteral("warmup"), demoPublicAddress(QStringLiteral("warmup"), id)},
                       {QStringLiteral("audio"), demoPublicAddress(QStringLiteral("audio"), id)}};
}

// Walks the orders from last to first, so later entries of orderList come first; status_code 2
// goes to prepa, 4 goes to ready, and every other status is left off.
QJsonObject demoPublicBoard(DemoState &state, const DemoPublicCallSettings &s)
{
    QJsonArray prepa;
    QJsonArray ready;
    const QList<QJsonObject> &orders = state.orderList();
    for (auto it = orders.crbegin(); it != orders.crend(); ++it) {
        const int status = it->value(QStringLiteral("status_code")).toInt();
        if (status == 2)
            prepa.append(demoPublicOrder(*it));
        else if (status == 4)
            ready.append(demoPublicOrder(*it));
    }
    QJsonObject board{{QStringLiteral("ok"), true},
                      {QStringLiteral("prepa"), prepa},
                      {QStringLiteral("ready"), ready},
                      {QStringLiteral("display_categories"), QJsonArray::fromStringList(s.display)},
                      {QStringLiteral("theme"),
                       QJsonObject{{QStringLiteral("background"), s.colours.value(QStringLiteral("background_color"))},
                                   {QStringLiteral("primary"), s.colours.value(QStringLiteral("primary_color"))},
                                   {QStringLiteral("secondary"),
                                    s.colours.value(QStringLiteral("secondary_color"))}}}};
    // The logo key is present only when a logo is set.
    if (!s.logo.isEmpty())
        board.insert(QStringLiteral("logo"),
                     QStringLiteral("/ecran-appel?ecran=%1&format=logo").arg(demoPublicKey));
    return board;
}

// A voice of our own: one short tone per digit of the number, 16-bit mono PCM.
QByteArray demoPublicVoice(qint64 id)
{
    // At 16 kHz, each tone of rate/4 samples lasts 0.25 s and each gap of rate/10 samples lasts
    // 0.1 s.
    const int rate = 16000;
    QByteArray samples;
    // Uses the same last three digits as the reference shown, so id 1042 is voiced as "42", two
    // tones.
    const QString digits = QString::number(id % 1000);
    for (const QChar digit : digits) {
        // Digit 0 is 440 Hz and each step up adds 60 Hz, so 7 gives 860 Hz.
        const double freq = 440.0 + 60.0 * digit.digitValue();
        for (int i = 0; i < rate / 4; ++i) {
            // A linear ramp over the first and last 400 samples (25 ms) keeps the tone from
            // clicking; the gain is 1.0 in between.
            const double fade = std::min(1.0, std::min(i, rate / 4 - i) / 400.0);
            // An amplitude of 9000 stays well inside the 16-bit range of ±32767.
            const qint16 v = qint16(9000 * fade * std::sin(2 * std::numbers::pi * freq * i / rate));
            char le[2];
            qToLittleEndian<qint16>(v, le);
            samples.append(le, 2);
        }
        // 1600 silent samples, two bytes each.
        samples.append(QByteArray(rate / 10 * 2, '\0'));
    }
    // A 44-byte RIFF/WAVE header for PCM: format tag 1, one channel, byte rate rate*2 = 32000,
    // block align 2, 16 bits. For "42", the samples are 2*(8000+3200) = 22400 bytes, the RIFF size
    // is 22436 and the file is 22444 bytes.
    QByteArray wav(44, '\0');
    char *h = wav.data();
    memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after these first eight bytes: the 36 remaining header bytes
    // plus the data.
    qToLittleEndian<quint32>(quint32(36 + samples.size()), h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(rate, h + 24);
    qToLittleEndian<quint32>(rate * 2, h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(samples.size()), h + 40);
    return wav + samples;
}

// The tokenless rule for the orders socket: both query values must match exactly, unlike the
// substring test used when choosing which clients to push to.
bool demoPublicIsCallScreen(const FakeRequest &request)
{
    return request.queryValue(QStringLiteral("end_sql")) == u"call-screen"
           && request.queryValue(QStringLiteral("start_sql")) == demoPublicKey;
}

} // namespace

void demoRegisterPublicCallScreen(FakeBackend &server, DemoState &state)
{
    auto settings = std::make_shared<DemoPublicCallSettings>();

    server.on("GET", FakeBackend::api(QStringLiteral("/call_screen.php")), [&state, settings](const FakeRequest &r) {
        // Settings and actions need a session; the board, logo, audio and warm-up addresses under
        // /ecran-appel check only the screen key.
        if (!authorised(r, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        return FakeReply::json(demoPublicSettingsJson(*settings));
    });
    server.on("POST", FakeBackend::api(QStringLiteral("/call_screen.php")), [&state, settings](const FakeRequest &r) {
        if (!authorised(r, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const QJsonObject body = r.json().toObject();
        const QString action = body.value(QStringLiteral("action")).toString();
        // "open" gives the screen its two addresses: the board in JSON, and the socket, whose
        // query passes demoPublicIsCallScreen.
        if (action == u"open")
            return FakeReply::json(QJsonObject{
                {QStringLiteral("ok"), true},
                {QStringLiteral("restaurant"), demoBusinessSettings(state).value(QStringLiteral("nom")).toString()},
                {QStringLiteral("board_url"), QStringLiteral("/ecran-appel?ecran=%1&format=json").arg(demoPublicKey)},
                {QStringLiteral("websocket_url"),
                 QStringLiteral("/ws/orders?start_sql=%1&end_sql=call-screen").arg(demoPublicKey)}});
        if (action == u"display") {
            // The list is replaced, not merged: an empty or missing display_categories leaves no
            // category selected, and non-string entries become empty strings.
            settings->display.clear();
            for (const QJsonValue &v : body.value(QStringLiteral("display_categories")).toArray())
                settings->display.append(v.toString());
            QJsonObject out = demoPublicSettingsJson(*settings);
            out.insert(QStringLiteral("message"), QStringLiteral("Commandes à afficher enregistrées."));
            return FakeReply::json(out);
        }
        if (action == u"appearance") {
            // Each colour is overwritten even when it is absent from the body, in which case it
            // becomes an empty string.
            for (const QString &key : {QStringLiteral("background_color"), QStringLiteral("secondary_color"),
                                       QStringLiteral("primary_color")})
                settings->colours.insert(key, body.value(key).toString());
            // Removal runs before the upload check, so a body with both ends up with the new logo.
            if (body.value(QStringLiteral("remove_logo")).toBool())
                settings->logo.clear();
            if (body.contains(QStringLiteral("logo_base64")))
                settings->logo = QByteArray::fromBase64(body.value(QStringLiteral("logo_base64")).toString().toLatin1());
            QJsonObject out = demoPublicSettingsJson(*settings);
            out.insert(QStringLiteral("message"), QStringLiteral("Apparence enregistrée."));
            return FakeReply::json(out);
        }
        return refusal(QStringLiteral("Action inconnue."), 400);
    });

    const auto screenKeyOk = [](const FakeRequest &r) {
        return r.queryValue(QStringLiteral("ecran")) == demoPublicKey;
    };
    server.on("GET", QStringLiteral("/ecran-appel"), [&state, settings, screenKeyOk](const FakeRequest &r) {
        if (!screenKeyOk(r))
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}}, 404);
        const QString format = r.queryValue(QStringLiteral("format"));
        if (format == u"json")
            return FakeReply::json(demoPublicBoard(state, *settings));
        // Without a logo, format=logo falls through to the 404 below.
        if (format == u"logo" && !settings->logo.isEmpty())
            return FakeReply::text(settings->logo, 200, "image/png");
        // A missing or non-numeric id parses as 0, giving a single tone for "0".
        if (format == u"audio")
            return FakeReply::text(demoPublicVoice(r.queryValue(QStringLiteral("id")).toLongLong()), 200, "audio/wav");
        return FakeReply::empty(404);
    });
    server.on("POST", QStringLiteral("/ecran-appel"), [screenKeyOk](const FakeRequest &r) {
        // A warm-up does nothing but acknowledge with 204 when both the key and the format match.
        return screenKeyOk(r) && r.queryValue(QStringLiteral("format")) == u"warmup" ? FakeReply::empty(204)
                                                                                     : FakeReply::empty(404);
    });

    // The call screens connect to the orders socket without a token and get
    // the board whenever it changes.
    auto *channel = server.findChild<FakeWebSocketChannel *>();
    // Without a socket channel, the screens get the board only when they request it.
    if (!channel)
        return;
    channel->setTokenlessRule(demoPublicIsCallScreen);
    // always true forces a send; false sends only when the board's hash differs from lastPushed.
    // state is captured by reference, so it must outlive the server.
    auto push = [&state, settings, channel](bool always) {
        const QJsonObject board = demoPublicBoard(state, *settings);
        const QByteArray bytes = QJsonDocument(board).toJson(QJsonDocument::Compact);
        // The hash of the compact JSON serves as the cursor: identical boards give identical
        // cursors.
        const QString cursor =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        if (!always && cursor == settings->lastPushed)
            return;
        settings->lastPushed = cursor;
        const QString message = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("cursor"), cursor}, {QStringLiteral("signal"), board}})
                .toJson(QJsonDocument::Compact));
        // The message goes to every call-screen client, not only to a newly connected one.
        for (QWebSocket *client : channel->clients()) {
            if (client->requestUrl().query().contains(QStringLiteral("end_sql=call-screen")))
                client->sendTextMessage(message);
        }
    };
    // A new call screen triggers a forced push to all screens; it is deferred to the event loop
    // and tied to the client, so it is dropped if the client is destroyed first.
    QObject::connect(channel, &FakeWebSocketChannel::clientConnected, channel, [push](QWebSocket *client) {
        if (client->requestUrl().query().contains(QStringLiteral("end_sql=call-screen")))
            QTimer::singleShot(0, client, [push] { push(true); });
    });
    // Polls once a second with push(false), so order changes reach the screens within about a
    // second and an unchanged board sends nothing; the server owns the timer.
    auto *timer = new QTimer(&server);
    QObject::connect(timer, &QTimer::timeout, &server, [push] { push(false); });
    timer->start(1000);
}
