// Sample sign-in data: the demo account, its two establishments, the unlock
// codes, the application configuration, registration and the preparation
// zones of the signed-in establishment.
//
// Demo account: demo@quorvante.fr with the password of QVT_DEMO_PASSWORD
// (default "demo1234"). Unlock codes: 123456 (the demo user), 654321 (the
// kitchen chef of the same establishment); the other user's code switches.

#include "demo_backend.h"
#include "fake_backend.h"

#include "client/app_settings.h"
#include "client/json_coercion.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

namespace {

// One establishment of the demo account. zones holds its preparation zones as id/name pairs, and
// nextZoneId is the id the next created zone receives.
struct DemoEstablishment
{
    qint64 id;
    QString name;
    QString address;
    QList<QPair<qint64, QString>> zones;
    qint64 nextZoneId;
};

// Establishments keyed by id. It is held through a shared pointer, so the route lambdas and the
// DemoState callbacks all see the same records and zone edits persist across requests.
struct DemoSessionData
{
    QMap<qint64, DemoEstablishment> establishments;
};

// The permission keys sent in every auth payload. Before role adjustments, the chef gets only the
// orders and prepare pages and the main user gets all of them.
const QStringList kPages{
    QStringLiteral("page_orders"),    QStringLiteral("page_prepare"),       QStringLiteral("page_dashboard"),
    QStringLiteral("page_articles"),  QStringLiteral("page_carte"),         QStringLiteral("page_options"),
    QStringLiteral("page_rayons"),    QStringLiteral("page_hygiene"),       QStringLiteral("page_perte"),
    QStringLiteral("page_crm"),       QStringLiteral("page_pointage"),      QStringLiteral("page_rapports"),
    QStringLiteral("page_comptabilite"), QStringLiteral("page_business"),   QStringLiteral("page_users"),
    QStringLiteral("page_permissions"), QStringLiteral("page_livraison"),   QStringLiteral("page_site_commande"),
    QStringLiteral("page_integrations"), QStringLiteral("page_appel"),      QStringLiteral("page_plan_tables"),
};

QString demoPassword()
{
    // Looked up on every login attempt rather than cached, with a built-in default as the
    // fallback.
    return qvtSetting("QVT_DEMO_PASSWORD", QStringLiteral("demo1234"));
}

// The auth payload of a user of an establishment.
QJsonObject authPayload(const DemoState &state, const DemoEstablishment &establishment, bool chef = false)
{
    // Starts from the fixed page grants. When applyRolePermissions is installed, it then receives
    // the role code ("3" for the chef, "1" otherwise) together with the map.
    QJsonObject permissions;
    for (const QString &page : kPages)
        permissions.insert(page, !chef || page == u"page_prepare" || page == u"page_orders");
    if (state.applyRolePermissions)
        state.applyRolePermissions(chef ? QStringLiteral("3") : QStringLiteral("1"), permissions);
    // The user id, role and identity depend only on chef. The establishment only supplies its id
    // and name.
    const QJsonObject user{
        {QStringLiteral("id"), chef ? 2 : 1},
        {QStringLiteral("entreprise"), establishment.id},
        {QStringLiteral("email"), chef ? QStringLiteral("chef@quorvante.fr") : QStringLiteral("demo@quorvante.fr")},
        {QStringLiteral("prenom"), chef ? QStringLiteral("Lucas") : QStringLiteral("Camille")},
        {QStringLiteral("nom"), chef ? QStringLiteral("Moreau") : QStringLiteral("Durand")},
        {QStringLiteral("role"), chef ? QStringLiteral("3") : QStringLiteral("1")},
        {QStringLiteral("company_name"), establishment.name},
        {QStringLiteral("company_logo_url"), QString()},
    };
    // The expiry is 30 days from the current local time. The token is the single state.token, so
    // every payload, for either user and any establishment, carries the same token.
    const QString expires = QDateTime::currentDateTime().addDays(30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("token"), state.token},
                       {QStringLiteral("expires_at"), expires},
                       {QStringLiteral("user"), user},
                       {QStringLiteral("permissions"), permissions}};
}

QJsonArray zonesJson(const DemoEstablishment &establishment)
{
    QJsonArray out;
    // Zones are listed in list order, which is creation order. Deleted ids leave gaps and are not
    // reused.
    for (const auto &[id, name] : establishment.zones)
        out.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
    return out;
}

} // namespace

// The common failure shape of the demo routes: ok false with a message and the given HTTP status.
FakeReply refusal(const QString &message, int status)
{
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), message}}, status);
}

bool authorised(const FakeRequest &request, const DemoState &state)
{
    // Compares the Authorization header byte for byte with "Bearer " followed by the token, so any
    // difference in case or spacing fails.
    return request.header("authorization") == "Bearer " + state.token.toUtf8();
}

void demoRegisterSession(FakeBackend &server, DemoState &state)
{
    auto data = std::make_shared<DemoSessionData>();
    // Establishment 1 starts with zones 1 to 3, so its next id is 4. Establishment 2 has zone 1
    // and continues at 2.
    data->establishments.insert(1, {1, QStringLiteral("Le Comptoir Quorvante"),
                                    QStringLiteral("12 rue des Halles, 69002 Lyon"),
                                    {{1, QStringLiteral("Cuisine chaude")}, {2, QStringLiteral("Froid")},
                                     {3, QStringLiteral("Bar")}},
                                    4});
    data->establishments.insert(2, {2, QStringLiteral("Quorvante Croix-Rousse"),
                                    QStringLiteral("5 place de la Croix-Rousse, 69004 Lyon"),
                                    {{1, QStringLiteral("Grill")}},
                                    2});
    // Raw pointer captured by the handlers, so state must outlive every route registered here.
    DemoState *st = &state;
    // Resolves the establishment whose id is in state.entreprise, falling back to the lowest id
    // when that id is unknown. It returns a reference, so zone edits land in the shared data.
    auto current = [data, st]() -> DemoEstablishment & {
        auto it = data->establishments.find(st->entreprise);
        if (it == data->establishments.end())
            it = data->establishments.begin();
        return *it;
    };

    server.on("GET", FakeBackend::api(QStringLiteral("/app_config.php")), [](const FakeRequest &) {
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("show_registration_and_subscription"), true}});
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/login.php")), [st, current](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        const QString email = body.value(QLatin1String("email")).toString().trimmed().toLower();
        const QString password = body.value(QLatin1String("password")).toString();
        // The email is trimmed and lowercased before the comparison, and the password must match
        // exactly.
        if (email != u"demo@quorvante.fr" || password != demoPassword())
            return refusal(QStringLiteral("Email ou mot de passe incorrect."), 401);
        // A password login always signs in the main user, even if the chef was signed in before.
        st->chefSignedIn = false;
        return FakeReply::json(authPayload(*st, current()));
    });

    server.on("GET", FakeBackend::api(QStringLiteral("/session.php")), [st, current](const FakeRequest &request) {
        if (!authorised(request, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        // Replays the payload of whichever user is currently signed in, for the current
        // establishment.
        return FakeReply::json(authPayload(*st, current(), st->chefSignedIn));
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/unlock.php")), [st, current](const FakeRequest &request) {
        if (!authorised(request, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        // The code must be a JSON string; any other JSON type reads as an empty string and is
        // refused.
        const QString code = request.json().toObject().value(QLatin1String("code")).toString();
        // Each code belongs to one user: the signed-in one's keeps the
        // session, the other one's switches to its owner.
        if (code != u"123456" && code != u"654321")
            return refusal(QStringLiteral("Code incorrect."), 401);
        const bool chef = code == u"654321";
        // The code of the user already signed in only confirms the unlock, with switched false and
        // no new payload. The other user's code switches chefSignedIn and answers with a full
        // payload.
        if (chef == st->chefSignedIn)
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("switched"), false}});
        st->chefSignedIn = chef;
        QJsonObject payload = authPayload(*st, current(), chef);
        payload.insert(QStringLiteral("switched"), true);
        return FakeReply::json(payload);
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/forgot.php")), [](const FakeRequest &) {
        // Always answers ok, whatever the body holds.
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    // The establishments of the account (demo_establishments.cpp).
    state.establishmentList = [data] {
        QList<DemoEstablishmentCard> out;
        for (const DemoEstablishment &e : std::as_const(data->establishments))
            out.append({e.id, e.name, e.address});
        return out;
    };
    // Builds the main user's payload for establishment id, or nullopt for an unknown id.
    // operator[] runs only after contains, so no empty entry is created.
    state.authPayloadFor = [st, data](qint64 id) -> std::optional<QJsonObject> {
        if (!data->establishments.contains(id))
            return std::nullopt;
        return authPayload(*st, data->establishments[id]);
    };

    // Registered at a plain path rather than through FakeBackend::api, and it reads form fields,
    // not JSON.
    server.on("POST", QStringLiteral("/admin/register.php"), [st, current](const FakeRequest &request) {
        const QString action = request.formValue(QStringLiteral("action"));
        const QString email = request.formValue(QStringLiteral("email")).trimmed().toLower();
        // check_email reports only the demo address as taken and accepts only the one fixed
        // multi-restaurant code.
        if (action == u"check_email") {
            const bool taken = email == u"demo@quorvante.fr";
            const bool codeValid = request.formValue(QStringLiteral("multi_restaurant_code")) == u"DEMO-CODE";
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                               {QStringLiteral("email_taken"), taken},
                                               {QStringLiteral("code_valid"), codeValid}});
        }
        if (action == u"register") {
            // The demo address may register again only with that code, while any other address
            // passes this check. The terms must then be sent as exactly "1".
            if (email == u"demo@quorvante.fr"
                && request.formValue(QStringLiteral("multi_restaurant_code")) != u"DEMO-CODE")
                return refusal(QStringLiteral("Cette adresse email est déjà utilisée."), 409);
            if (request.formValue(QStringLiteral("cgu_accept")) != u"1")
                return refusal(QStringLiteral("Vous devez accepter les conditions générales."), 400);
            // A successful registration answers with the demo user's payload for the current
            // establishment; no account is stored.
            return FakeReply::json(authPayload(*st, current()));
        }
        return refusal(QStringLiteral("Action inconnue."), 400);
    });

    // Only the zones action of the settings endpoint lives here.
    server.on("*", FakeBackend::api(QStringLiteral("/settings.php")), [st, current](const FakeRequest &request) {
        if (!authorised(request, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        if (st->settingsActions) {
            if (std::optional<FakeReply> reply = st->settingsActions(request))
                return *reply;
        }
        // The query action selects the zones feature, while a POST body carries its own action for
        // the change itself.
        if (request.queryValue(QStringLiteral("action")) != u"preparation_zones")
            return refusal(QStringLiteral("Fonction indisponible en démo."), 404);
        DemoEstablishment &e = current();
        // GET only lists the zones. POST applies one change and then lists the updated zones of
        // the same establishment.
        if (request.method == "POST") {
            const QJsonObject change = request.json().toObject();
            const QString action = change.value(QLatin1String("action")).toString();
            const qint64 id = qvtInt(change.value(QLatin1String("id")));
            const QString name = qvtString(change.value(QLatin1String("name")));
            if (action == u"create") {
                if (name.isEmpty())
                    return refusal(QStringLiteral("Nom de zone obligatoire."), 400);
                // The post-increment hands out the current id and then advances it, so ids keep
                // growing even after deletions.
                e.zones.append({e.nextZoneId++, name});
            } else if (action == u"rename" || action == u"delete") {
                // Rename and delete both need an existing zone id. An unknown id gives 404 before
                // the name is checked.
                auto it = std::find_if(e.zones.begin(), e.zones.end(), [id](const auto &z) { return z.first == id; });
                if (it == e.zones.end())
                    return refusal(QStringLiteral("Zone introuvable."), 404);
                if (action == u"delete") {
                    e.zones.erase(it);
                } else {
                    // An empty name is refused for a rename, and the zone keeps its old name.
                    if (name.isEmpty())
                        return refusal(QStringLiteral("Nom de zone obligatoire."), 400);
                    it->second = name;
                }
            } else {
                return refusal(QStringLiteral("Action inconnue."), 400);
            }
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("zones"), zonesJson(e)}});
    });
}
