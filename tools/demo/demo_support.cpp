// Sample support code: each request issues a new four-digit code valid for
// two minutes; the telephone support is open from 9:00 to 19:00.

#include "demo_backend.h"
#include "fake_backend.h"
#include "help_center_fixture.h"

#include "backoffice/support_code.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>

#include <memory>

// Registers the demo's support endpoints on the fake server: a support code, support tickets and
// the help centre. The API handlers first check the session token held in DemoState and answer 401
// otherwise; they keep a pointer to that state, so it must outlive the routes. Ticket data lives
// in one store shared by the GET and POST handlers, which list, read, create, answer and re-status
// tickets. Each attached upload registers a further GET route on the same server. Ticket replies
// are compact JSON with fixed status and priority labels spliced in front.
void demoRegisterSupport(FakeBackend &server, DemoState &state)
{
    DemoState *st = &state;
    server.on("POST", FakeBackend::api(QStringLiteral("/support_code.php")), [st](const FakeRequest &request) {
        // Compares the raw header bytes with Bearer and the demo token; a mismatch answers 401
        // with ok false and a message.
        if (request.header("authorization") != "Bearer " + st->token.toUtf8())
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false},
                                               {QStringLiteral("message"), QStringLiteral("Session expirée.")}},
                                   401);
        // Uses the local hour: open from 9:00 through 18:59, so at 19:00 the status turns to
        // fermé.
        const int hour = QTime::currentTime().hour();
        const bool open = hour >= 9 && hour < 19;
        // bounded(10000) draws 0–9999, zero-padded to four digits, so 7 becomes 0007. Nothing
        // stores the code, so each request gets a new one.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(10000), 4, 10, QLatin1Char('0'));
        // identifier is QV followed by entreprise × 1000 + 482, so entreprise 12 gives QV12482.
        // remaining_seconds and expires_at count the same 120 seconds from now.
        return FakeReply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("identifier"), QStringLiteral("QV%1").arg(st->entreprise * 1000 + 482)},
            {QStringLiteral("code"), code},
            {QStringLiteral("remaining_seconds"), 120},
            {QStringLiteral("expires_at"), QDateTime::currentDateTime().addSecs(120).toString(Qt::ISODate)},
            {QStringLiteral("support_is_open"), open},
            {QStringLiteral("support_status_label"), open ? QStringLiteral("ouvert") : QStringLiteral("fermé")},
            {QStringLiteral("support_hours_label"), QStringLiteral("9h – 19h")},
            {QStringLiteral("support_phone_tel"), qvtDefaultSupportPhone()},
        });
    });
}

// ---- support tickets ----------------------------------------------------------
//
// Two sample tickets kept in memory: one waiting for the establishment, the
// support's answer carrying a picture on the web origin (QVT_WEB_ORIGIN points
// at this server in tools/run), and one closed. New tickets, replies and
// status changes are kept until the demo ends; texts arrive in Base64.

namespace {

// The ticket data of one registration, owned through a shared pointer that both ticket handlers
// capture.
struct DemoSupportStore
{
    // New tickets are prepended, so the list stays newest first; replies and status changes do not
    // reorder it.
    QList<QJsonObject> tickets;                 // newest first
    // A ticket without an entry reads as an empty message list.
    QHash<QString, QList<QJsonObject>> messages; // by ticket code
    // The next number for TCK- codes, starting after the seeded ones and incremented on each
    // creation.
    int nextCode = 1043;
    // Numbers the upload paths, so each upload gets its own route and earlier ones stay served.
    int nextUpload = 1;
};

// A JSON fragment ending in a comma, meant to sit right after the opening brace of a compact
// object; demoSupportReply splices it there.
const char demoSupportLabels[] =
    R"("statuses":{"open":"Ouvert","waiting_support":"En attente support","waiting_client":"En attente client","closed":"Résolu"},)"
    R"("priorities":{"low":"Basse","normal":"Normale","high":"Haute","urgent":"Urgente"},)";

// Local time in the same format as the seeded tickets, used for created_at and last_activity.
QString demoSupportNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Keys take the form set/key, such as status/open. An unknown pair gives an empty string, which
// the POST handler uses to refuse unknown statuses and replace unknown priorities.
QString demoSupportLabel(const QString &set, const QString &key)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("status/open"), QStringLiteral("Ouvert")},
        {QStringLiteral("status/waiting_support"), QStringLiteral("En attente support")},
        {QStringLiteral("status/waiting_client"), QStringLiteral("En attente client")},
        {QStringLiteral("status/closed"), QStringLiteral("Résolu")},
        {QStringLiteral("priority/low"), QStringLiteral("Basse")},
        {QStringLiteral("priority/normal"), QStringLiteral("Normale")},
        {QStringLiteral("priority/high"), QStringLiteral("Haute")},
        {QStringLiteral("priority/urgent"), QStringLiteral("Urgente")}};
    return labels.value(set + QLatin1Char('/') + key);
}

// The support's picture: a drawn settings screen (shapes only: the demo runs
// without a font database).
QByteArray demoSupportPicture()
{
    // Painted once, when the ticket routes are registered, and served as fixed bytes from then on.
    QImage image(480, 300, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF7, 0xFB));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 480, 48), QColor(0x1F, 0x30, 0x4F));
    p.fillRect(QRect(16, 18, 160, 12), QColor(0xF8, 0xFA, 0xFC));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(Qt::white);
        p.setPen(QColor(0xD9, 0xE1, 0xEC));
        p.drawRoundedRect(QRect(16, 70 + i * 64, 448, 48), 10, 10);
        p.fillRect(QRect(32, 88 + i * 64, 120 + 60 * i, 12), QColor(0x1F, 0x30, 0x4F, 170));
    }
    p.setBrush(QColor(0x58, 0xD1, 0x41));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(440, 94), 8, 8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xFF, 0x69, 0x61), 4));
    // The ring is drawn last, so it stays on top of the first row.
    p.drawEllipse(QRect(20, 64, 300, 60));
    p.end();
    return demoPng(image);
}

// An empty attachment means the message has none, which is also what demoSupportUpload returns
// when nothing is attached.
QJsonObject demoSupportMessage(const QString &role, const QString &name, const QString &text,
                               const QString &attachment, const QString &at)
{
    return QJsonObject{{QStringLiteral("sender_role"), role},
                       {QStringLiteral("sender_name"), name},
                       {QStringLiteral("message"), text},
                       {QStringLiteral("attachment_path"), attachment},
                       {QStringLiteral("created_at"), at}};
}

// Labels are looked up from status and priority, so an unknown value gets an empty label; the
// requester fields are the same for every ticket.
QJsonObject demoSupportTicket(const QString &code, const QString &subject, const QString &category,
                              const QString &status, const QString &priority, const QString &created,
                              const QString &activity)
{
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("subject"), subject},
                       {QStringLiteral("category"), category},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("status_label"), demoSupportLabel(QStringLiteral("status"), status)},
                       {QStringLiteral("priority"), priority},
                       {QStringLiteral("priority_label"), demoSupportLabel(QStringLiteral("priority"), priority)},
                       {QStringLiteral("requester_name"), QStringLiteral("Claire Martin")},
                       {QStringLiteral("requester_email"), QStringLiteral("claire@comptoir-quorvante.fr")},
                       {QStringLiteral("created_at"), created},
                       {QStringLiteral("last_activity"), activity}};
}

// The reply with the labels in their order (a Qt map would sort them).
FakeReply demoSupportReply(QJsonObject body)
{
    // Adding ok also guarantees the object is non-empty, so index 1 of its text is just past the
    // opening brace.
    body.insert(QStringLiteral("ok"), true);
    QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Puts the labels first, in their written order, and the fragment's trailing comma joins them
    // to the object's own first key: {"ok":true} becomes
    // {"statuses":{…},"priorities":{…},"ok":true}.
    text.insert(1, demoSupportLabels);
    return FakeReply::text(text, 200, "application/json; charset=utf-8");
}

QString demoSupportDecoded(const QJsonObject &body, const char *key)
{
    // Reads a Base64 field as UTF-8 and trims it; a missing field gives an empty string, which the
    // handlers' length checks refuse.
    return QString::fromUtf8(QByteArray::fromBase64(body.value(QLatin1String(key)).toString().toLatin1())).trimmed();
}

// Keeps an attached picture and serves it on the origin; its path, or "".
QString demoSupportUpload(FakeBackend &server, DemoSupportStore &store, const QJsonObject &body)
{
    // An absent or empty attachment_base64 gives no bytes and no route. Otherwise the bytes are
    // served at a new numbered path, with the MIME type the client sent, for as long as the server
    // runs.
    const QByteArray bytes = QByteArray::fromBase64(body.value(QStringLiteral("attachment_base64")).toString().toLatin1());
    if (bytes.isEmpty())
        return {};
    const QString path = QStringLiteral("/demo-support/uploads/%1.img").arg(store.nextUpload++);
    server.on("GET", path, FakeReply::text(bytes, 200, body.value(QStringLiteral("attachment_mime")).toString().toUtf8()));
    return path;
}

} // namespace

void demoRegisterSupportTickets(FakeBackend &server, DemoState &state)
{
    DemoState *st = &state;
    FakeBackend *srv = &server;
    // Shared so both handlers see one store and keep it alive after this function returns; srv and
    // st are plain pointers, so server and state must outlive the routes.
    auto store = std::make_shared<DemoSupportStore>();
    // Serves the picture that the seeded agent answer links to as its attachment.
    server.on("GET", QStringLiteral("/demo-support/reglages.png"),
              FakeReply::text(demoSupportPicture(), 200, "image/png"));

    // The seed tickets are listed newest first, matching the prepend on creation.
    store->tickets = {
        demoSupportTicket(QStringLiteral("TCK-1042"), QStringLiteral("L'imprimante cuisine n'imprime plus"),
                          QStringLiteral("Technique"), QStringLiteral("waiting_client"), QStringLiteral("high"),
                          QStringLiteral("2026-05-02 09:12:00"), QStringLiteral("2026-05-02 10:05:00")),
        demoSupportTicket(QStringLiteral("TCK-1031"), QStringLiteral("Facture d'avril en double"),
                          QStringLiteral("Facturation"), QStringLiteral("closed"), QStringLiteral("low"),
                          QStringLiteral("2026-04-28 15:40:00"), QStringLiteral("2026-04-29 11:20:00")),
    };
    store->messages.insert(
        QStringLiteral("TCK-1042"),
        {demoSupportMessage(QStringLiteral("client"), QStringLiteral("Claire Martin"),
                            QStringLiteral("Depuis ce matin, les bons de la cuisine ne sortent plus."), {},
                            QStringLiteral("2026-05-02 09:12:00")),
         demoSupportMessage(QStringLiteral("agent"), QString(),
                            QStringLiteral("Bonjour Claire, vérifiez l'adresse de l'imprimante dans les réglages "
                                           "(capture ci-dessous), puis relancez une impression de test."),
                            QStringLiteral("/demo-support/reglages.png"), QStringLiteral("2026-05-02 10:05:00"))});
    store->messages.insert(
        QStringLiteral("TCK-1031"),
        {demoSupportMessage(QStringLiteral("client"), QStringLiteral("Claire Martin"),
                            QStringLiteral("La facture d'avril apparaît deux fois."), {},
                            QStringLiteral("2026-04-28 15:40:00")),
         demoSupportMessage(QStringLiteral("agent"), QStringLiteral("Hugo"),
                            QStringLiteral("C'est corrigé : le doublon a été annulé."), {},
                            QStringLiteral("2026-04-29 11:20:00"))});

    const QString path = FakeBackend::api(QStringLiteral("/support_tickets.php"));
    server.on("GET", path, [st, store](const FakeRequest &request) {
        if (!authorised(request, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        // A ticket parameter selects the detail view, even an empty one when it comes first in the
        // query. An empty code matches no ticket and answers 404 instead of falling through to the
        // list.
        const QString code = request.queryValue(QStringLiteral("ticket")).trimmed();
        if (!code.isEmpty() || request.rawQuery.startsWith(QStringLiteral("ticket="))) {
            for (const QJsonObject &ticket : std::as_const(store->tickets)) {
                if (ticket.value(QStringLiteral("code")).toString() != code)
                    continue;
                QJsonArray messages;
                // value() gives an empty list for a code without messages, so the ticket still
                // comes back.
                for (const QJsonObject &m : store->messages.value(code))
                    messages.append(m);
                return demoSupportReply(
                    QJsonObject{{QStringLiteral("ticket"), ticket}, {QStringLiteral("messages"), messages}});
            }
            return refusal(QStringLiteral("Ticket introuvable."), 404);
        }
        // List view: st keeps tickets whose status matches exactly, and q keeps those whose code
        // or subject contains it, ignoring case. Empty filters keep every ticket.
        const QString status = request.queryValue(QStringLiteral("st")).trimmed();
        const QString search = request.queryValue(QStringLiteral("q")).trimmed();
        QJsonArray tickets;
        for (const QJsonObject &ticket : std::as_const(store->tickets)) {
            if (!status.isEmpty() && ticket.value(QStringLiteral("status")).toString() != status)
                continue;
            if (!search.isEmpty() && !ticket.value(QStringLiteral("code")).toString().contains(search, Qt::CaseInsensitive)
                && !ticket.value(QStringLiteral("subject")).toString().contains(search, Qt::CaseInsensitive))
                continue;
            tickets.append(ticket);
        }
        // categories is a fixed list, and new tickets are not checked against it.
        return demoSupportReply(QJsonObject{
            {QStringLiteral("tickets"), tickets},
            {QStringLiteral("categories"),
             QJsonArray{QStringLiteral("Technique"), QStringLiteral("API"), QStringLiteral("Facturation"),
                        QStringLiteral("Compte"), QStringLiteral("Autre")}}});
    });
    server.on("POST", path, [st, srv, store](const FakeRequest &request) {
        if (!authorised(request, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        const QJsonObject body = request.json().toObject();
        const QString action = body.value(QStringLiteral("action")).toString();
        const QString now = demoSupportNow();
        // Both status and reply need an existing ticket_code. Any other action, a missing one
        // included, creates a ticket.
        if (action == QLatin1String("status") || action == QLatin1String("reply")) {
            const QString code = body.value(QStringLiteral("ticket_code")).toString();
            for (QJsonObject &ticket : store->tickets) {
                if (ticket.value(QStringLiteral("code")).toString() != code)
                    continue;
                if (action == QLatin1String("status")) {
                    const QString status = body.value(QStringLiteral("status")).toString();
                    // The label table doubles as the list of valid statuses; an unknown one
                    // answers 422 and changes nothing.
                    if (demoSupportLabel(QStringLiteral("status"), status).isEmpty())
                        return refusal(QStringLiteral("Statut inconnu."), 422);
                    ticket.insert(QStringLiteral("status"), status);
                    ticket.insert(QStringLiteral("status_label"), demoSupportLabel(QStringLiteral("status"), status));
                } else {
                    // A reply under two characters after trimming is refused before any upload
                    // route is made.
                    const QString text = demoSupportDecoded(body, "message_b64");
                    if (text.size() < 2)
                        return refusal(QStringLiteral("Message trop court."), 422);
                    store->messages[code].append(demoSupportMessage(QStringLiteral("client"),
                                                                    QStringLiteral("Claire Martin"), text,
                                                                    demoSupportUpload(*srv, *store, body), now));
                    // A client reply hands the ticket back to the support whatever its status was,
                    // closed included.
                    ticket.insert(QStringLiteral("status"), QStringLiteral("waiting_support"));
                    ticket.insert(QStringLiteral("status_label"), demoSupportLabel(QStringLiteral("status"),
                                                                                   QStringLiteral("waiting_support")));
                }
                // Both actions refresh last_activity, and the ticket keeps its place in the list.
                ticket.insert(QStringLiteral("last_activity"), now);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
            return refusal(QStringLiteral("Ticket introuvable."), 404);
        }
        // Creation needs a subject of at least 3 characters and a message of at least 5 after
        // trimming. The check runs before the upload, so a refused request registers no route.
        const QString subject = demoSupportDecoded(body, "subject_b64");
        const QString message = demoSupportDecoded(body, "message_b64");
        if (subject.size() < 3 || message.size() < 5)
            return refusal(QStringLiteral("Objet et message obligatoires."), 422);
        QString priority = body.value(QStringLiteral("priority")).toString();
        // An unknown or missing priority becomes normal rather than an error, and category is
        // stored as sent.
        if (demoSupportLabel(QStringLiteral("priority"), priority).isEmpty())
            priority = QStringLiteral("normal");
        // Codes continue from nextCode's start and never repeat while the demo runs.
        const QString code = QStringLiteral("TCK-%1").arg(store->nextCode++);
        store->tickets.prepend(demoSupportTicket(code, subject, body.value(QStringLiteral("category")).toString(),
                                                 QStringLiteral("open"), priority, now, now));
        // Each code is fresh, so this insert starts the ticket's thread with its first message.
        store->messages.insert(code, {demoSupportMessage(QStringLiteral("client"), QStringLiteral("Claire Martin"),
                                                         message, demoSupportUpload(*srv, *store, body), now)});
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("code"), code}});
    });
}

// ---- help centre ------------------------------------------------------------------
//
// Five topics whose answers use chips of each tone, inline SVG icons and a
// picture served on the web origin.

void demoRegisterHelpCenter(FakeBackend &server, DemoState &state)
{
    DemoState *st = &state;
    // The picture route is a fixed reply with no session check, like the other picture routes.
    server.on("GET", QStringLiteral("/demo-help/caisse.png"),
              FakeReply::text(helpCenterSamplePicture(), 200, "image/png"));
    // Topics come from the help-centre fixture, so every authorised call gets the same reply.
    server.on("GET", FakeBackend::api(QStringLiteral("/help_center.php")), [st](const FakeRequest &request) {
        if (!authorised(request, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("topics"), helpCenterSampleTopics()}});
    });
}
