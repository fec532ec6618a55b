/*
 * Simulates the backend's printer directory endpoint on a FakeBackend route, keeping its state in
 * public fields that tests set beforehand and inspect afterwards. install() registers one handler
 * for /settings.php that forwards to handle(). handle() filters for printer directory requests,
 * checks the bearer token, records each data object in received, then dispatches on data.action.
 * Saves and deletes change printers in place, so a later list shows them. fakeTicketAppearancePage
 * registers static HTML pages on the same backend.
 */
#include "fake_printer_directory.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

FakeReply directoryRefusal(const QString &message, int status)
{
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), message}}, status);
}

QJsonArray directoryList(const QList<QJsonObject> &objects)
{
    QJsonArray out;
    for (const QJsonObject &o : objects)
        out.append(o);
    return out;
}

} // namespace

std::optional<FakeReply> FakePrinterDirectory::handle(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    // Anything that is not a POST whose action is printer_directory yields nullopt, which
    // install() turns into a 404.
    if (request.method != "POST" || body.value(QLatin1String("action")).toString() != u"printer_directory")
        return std::nullopt;
    // An empty token accepts every request; otherwise the authorization header must match "Bearer
    // " plus the token byte for byte.
    if (!token.isEmpty() && request.header("authorization") != "Bearer " + token.toUtf8())
        return directoryRefusal(QStringLiteral("Session expirée."), 401);
    const QJsonObject data = body.value(QLatin1String("data")).toObject();
    // The data is recorded after authorization but before the action is known, so refused and
    // unknown actions are still counted by countOf().
    received.append(data);
    const QString action = data.value(QLatin1String("action")).toString();
    if (action == u"list") {
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("printers"), directoryList(printers)},
                                           {QStringLiteral("configured"), configured}});
    }
    if (action == u"save" || action == u"delete") {
        // A set refusal blocks both save and delete before any lookup, leaving printers unchanged.
        if (!refusal.isEmpty())
            return directoryRefusal(refusal, 400);
        // Ids are compared through their QVariant string forms, on both the request and the stored
        // entries.
        const QString id = data.value(QLatin1String("id")).toVariant().toString();
        auto it = std::find_if(printers.begin(), printers.end(), [&](const QJsonObject &p) {
            return p.value(QLatin1String("id")).toVariant().toString() == id;
        });
        if (action == u"delete") {
            if (it == printers.end())
                return directoryRefusal(QStringLiteral("Imprimante introuvable."), 404);
            printers.erase(it);
        } else {
            // The stored entry is the request's data minus action and legacy_ip, so any other
            // field the client sends is kept as it is.
            QJsonObject entry = data;
            entry.remove(QStringLiteral("action"));
            entry.remove(QStringLiteral("legacy_ip"));
            // An empty id creates an entry numbered from the counter, starting at "1", and a
            // number is never reused after a delete.
            if (id.isEmpty()) {
                entry.insert(QStringLiteral("id"), QString::number(m_nextId++));
                printers.append(entry);
            } else if (it != printers.end()) {
                // Blank credentials keep the stored ones.
                for (const char *secret : {"sid", "token"}) {
                    // Only sid and token fall back to the stored values; for example, a save with
                    // sid "" keeps the old sid, while any other blank field overwrites the stored
                    // one.
                    if (entry.value(QLatin1String(secret)).toString().isEmpty())
                        entry.insert(QLatin1String(secret), it->value(QLatin1String(secret)));
                }
                *it = entry;
            } else {
                // A non-empty id that matches no entry is refused rather than created.
                return directoryRefusal(QStringLiteral("Imprimante introuvable."), 404);
            }
            // configured turns true on the first successful save, and a delete never resets it.
            configured = true;
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("printers"), directoryList(printers)},
                                           {QStringLiteral("configured"), configured}});
    }
    if (action == u"relay_printers")
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("agents"), directoryList(agents)}});
    if (action == u"relay_connect") {
        // Any nonzero relayConnectStatus is used as the HTTP status of the refusal.
        if (relayConnectStatus != 0)
            return directoryRefusal(QStringLiteral("Relais refusé."), relayConnectStatus);
        // Without an override, the agent id is built from entreprise and the device_id that was
        // sent; for example, 42 and "abc" give desktop-42-abc.
        const QString agentId = agentIdOverride.isEmpty()
            ? QStringLiteral("desktop-%1-%2").arg(entreprise).arg(data.value(QLatin1String("device_id")).toString())
            : agentIdOverride;
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("agent_id"), agentId},
                                           {QStringLiteral("proof"), proof},
                                           {QStringLiteral("expires_at"), expiresAt}});
    }
    return directoryRefusal(QStringLiteral("Action inconnue."), 400);
}

void FakePrinterDirectory::install(FakeBackend &backend)
{
    // The route is registered for every method, so a GET also reaches handle() and then gets the
    // 404 from this lambda.
    backend.on("*", FakeBackend::api(QStringLiteral("/settings.php")), [this](const FakeRequest &request) {
        if (std::optional<FakeReply> reply = handle(request))
            return *reply;
        return directoryRefusal(QStringLiteral("Not found"), 404);
    });
}

int FakePrinterDirectory::countOf(const QString &action) const
{
    // Counts recorded data objects by their inner action, including ones that were later refused.
    return int(std::count_if(received.begin(), received.end(), [&](const QJsonObject &d) {
        return d.value(QLatin1String("action")).toString() == action;
    }));
}

void fakeTicketAppearancePage(FakeBackend &backend)
{
    backend.on("GET", FakeBackend::api(QStringLiteral("/ticket_appearance_webview.php")), [](const FakeRequest &request) {
        const QString h = request.queryValue(QStringLiteral("h"));
        // The height defaults to 420 pixels when h is absent; a non-numeric h becomes toInt's 0.
        const int height = h.isEmpty() ? 420 : h.toInt();
        const QString theme = request.queryValue(QStringLiteral("theme"));
        // The height and theme are spliced into the page. The buttons call
        // QVTTicketAppearance.postMessage, so clicking them only works when the host page provides
        // that object.
        const QByteArray page =
            "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:0}main{height:"
            + QByteArray::number(height)
            + "px}</style></head><body class=\"qvt-ticket-appearance\" data-theme=\"" + theme.toUtf8()
            + "\"><main><h3>Personnalisation des tickets</h3>"
              "<a id=\"away\" href=\"/other.html\">Autre page</a>"
              "<button id=\"header\" onclick=\"QVTTicketAppearance.postMessage(JSON.stringify({type:'pickImage',value:'header_image'}))\">"
              "Image d\xe2\x80\x99" "en-t\xc3\xaate</button>"
              "<button id=\"save\" onclick=\"QVTTicketAppearance.postMessage(JSON.stringify({type:'saved',value:'Apparence enregistr\xc3\xa9" "e.'}))\">"
              "Enregistrer</button></main>"
              "<script>window.qvtReceived=[];"
              "window.qvtSetTicketImage=function(slot,name,mime,data){window.qvtReceived.push({slot:slot,name:name,"
              "mime:mime,size:atob(data).length});};</script></body></html>";
        return FakeReply::text(page, 200, "text/html; charset=utf-8");
    });
    // The target of the page's away link is served by the same backend, so following it stays on
    // the same origin.
    backend.on("GET", QStringLiteral("/other.html"), FakeReply::text("<html><body>autre</body></html>", 200, "text/html"));
}
