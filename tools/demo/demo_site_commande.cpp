// The demo establishment's ordering site, kept in memory: "get" returns the
// site record with the featured product's choices and the customer reviews,
// "save" and "save_reviews" store and answer with the whole record again.
// The custom domain flow: "mon-resto.fr" (and any other well-formed name) is
// available and may be ordered with the quote of its check; "pris.fr" is
// taken; an order without the quote of a check is refused with 409. An order
// is "submitted", then "verification" at the first status poll and "active"
// at the second.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

namespace {

// All mutable state of the ordering site, shared by the route lambdas through one shared pointer.
// site is the editable record, and domainOrder is the current custom-domain order, empty when
// there is none. quotes keeps one live quote per domain, quoteCount numbers the quotes, and polls
// counts status checks since the last order. logoVersion is appended to the logo URL, so each
// upload gets a new address.
struct DemoSiteCommande
{
    QJsonObject site;
    QJsonArray reviews;
    QJsonObject domainOrder;
    QHash<QString, QString> quotes; // domain → quote of its last check
    int quoteCount = 0;
    int polls = 0;
    QByteArray logo; // the picture saved last, served on the demo's origin
    int logoVersion = 0;
};

// Builds one day's opening slots as start/end objects in the given order. An empty list means
// closed, and an end earlier than its start, such as 18:30 to 01:00, is passed through as given.
QJsonArray demoSiteDay(std::initializer_list<std::pair<const char *, const char *>> slots)
{
    QJsonArray list;
    for (const auto &slot : slots)
        list.append(QJsonObject{{QStringLiteral("start"), QString::fromLatin1(slot.first)},
                                {QStringLiteral("end"), QString::fromLatin1(slot.second)}});
    return list;
}

// The same body answers get, save and save_reviews: the stored site, order and reviews, plus fixed
// domain texts and a fixed product list.
QJsonObject demoSiteReply(const DemoSiteCommande &store, const QString &message)
{
    QJsonObject body{
        {QStringLiteral("ok"), true},
        {QStringLiteral("site"), store.site},
        {QStringLiteral("domain_order"), store.domainOrder},
        {QStringLiteral("domain_price"), QStringLiteral("Nom de domaine : 24,00 € TTC par an, renouvelé automatiquement.")},
        {QStringLiteral("domain_consent"),
         QStringLiteral("J’autorise QUORVANTE à réserver ce nom de domaine en mon nom et à le facturer avec mon abonnement.")},
        {QStringLiteral("domain_consent_version"), QStringLiteral("2026-01")},
        {QStringLiteral("products"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), 101}, {QStringLiteral("label"), QStringLiteral("Burger du chef")}},
                    QJsonObject{{QStringLiteral("id"), 102}, {QStringLiteral("label"), QStringLiteral("Salade César")}},
                    QJsonObject{{QStringLiteral("id"), 103}, {QStringLiteral("label"), QStringLiteral("Tiramisu maison")}}}},
        {QStringLiteral("reviews"), store.reviews},
    };
    if (!message.isEmpty())
        body.insert(QStringLiteral("message"), message);
    return body;
}

// "Mon-Resto.FR " → "mon-resto.fr"; empty when the name is not a .fr name.
QString demoSiteDomain(const QString &typed)
{
    // Only a trailing ".fr" is removed. What is left must then be a single label.
    QString name = typed.trimmed().toLower();
    if (name.endsWith(QLatin1String(".fr")))
        name.chop(3);
    // 1 to 63 letters, digits or hyphens, not starting or ending with a hyphen, and with no dot.
    // So "a.b.fr" and a name such as "x.com" both give an empty result.
    static const QRegularExpression label(QStringLiteral("^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$"));
    if (!label.match(name).hasMatch())
        return {};
    return name + QStringLiteral(".fr");
}

FakeReply demoSiteDomainAction(DemoSiteCommande &store, const QString &action, const QJsonObject &body)
{
    // domain_status needs no domain in the body, so it is handled before any name validation.
    if (action == u"domain_status") {
        if (store.domainOrder.isEmpty())
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("status"), QStringLiteral("none")}});
        // Each poll of an order not yet active advances it. The first poll sets verification and
        // the second sets active, which also copies the domain into the site's custom_domain. Once
        // active, polls only echo the order.
        if (store.domainOrder.value(QLatin1String("status")).toString() != u"active") {
            ++store.polls;
            if (store.polls >= 2) {
                store.domainOrder.insert(QStringLiteral("status"), QStringLiteral("active"));
                store.domainOrder.insert(QStringLiteral("message"), QStringLiteral("Votre nom de domaine est actif."));
                store.site.insert(QStringLiteral("custom_domain"), store.domainOrder.value(QLatin1String("domain")));
            } else {
                store.domainOrder.insert(QStringLiteral("status"), QStringLiteral("verification"));
                store.domainOrder.insert(QStringLiteral("message"),
                                         QStringLiteral("Vérification en cours auprès du registre des noms en .fr."));
            }
        }
        // The reply is a copy with ok added, so the stored order never holds ok.
        QJsonObject reply = store.domainOrder;
        reply.insert(QStringLiteral("ok"), true);
        return FakeReply::json(reply);
    }
    const QString domain = demoSiteDomain(body.value(QLatin1String("domain")).toString());
    // Invalid names still answer ok true with status "error", not an HTTP failure.
    if (domain.isEmpty())
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("status"), QStringLiteral("error")},
                                           {QStringLiteral("message"), QStringLiteral("Ce nom de domaine n’est pas valide.")}});
    if (action == u"domain_check") {
        // Only this one name is reported taken, and it gets no quote.
        if (domain == u"pris.fr")
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                               {QStringLiteral("status"), QStringLiteral("unavailable")},
                                               {QStringLiteral("domain"), domain},
                                               {QStringLiteral("message"), QString(domain + QStringLiteral(" est déjà réservé."))}});
        // Each check issues a new numbered quote and replaces any earlier one for that domain, so
        // only the latest check's quote can be ordered.
        const QString quote = QStringLiteral("demo-quote-%1").arg(++store.quoteCount);
        store.quotes.insert(domain, quote);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("status"), QStringLiteral("available")},
                                           {QStringLiteral("domain"), domain},
                                           {QStringLiteral("offer"), true},
                                           {QStringLiteral("orderable"), true},
                                           {QStringLiteral("quote"), quote},
                                           {QStringLiteral("message"), QString(domain + QStringLiteral(" est disponible."))}});
    }
    if (action == u"domain_order") {
        const QString quote = body.value(QLatin1String("quote")).toString();
        // The quote must equal the latest one issued for this normalised domain. An older quote,
        // one from another domain or one already used gives 409.
        if (quote.isEmpty() || store.quotes.value(domain) != quote)
            return refusal(QStringLiteral("Ce devis n’est plus valable : vérifiez à nouveau la disponibilité."), 409);
        // The consent must equal the domain_consent_version sent in demoSiteReply, otherwise 422.
        // The quote is not consumed, so the same quote can be sent again.
        if (body.value(QLatin1String("consent")).toString() != u"2026-01")
            return refusal(QStringLiteral("Merci d’accepter les conditions de commande."), 422);
        // The quote is consumed and the poll counter reset. A new order replaces any previous one
        // and restarts the submitted, verification, active sequence.
        store.quotes.remove(domain);
        store.polls = 0;
        store.domainOrder = QJsonObject{{QStringLiteral("status"), QStringLiteral("submitted")},
                                        {QStringLiteral("domain"), domain},
                                        {QStringLiteral("message"),
                                         QString(QStringLiteral("Commande envoyée : nous réservons ") + domain + QStringLiteral("."))}};
        QJsonObject reply = store.domainOrder;
        reply.insert(QStringLiteral("ok"), true);
        return FakeReply::json(reply);
    }
    return refusal(QStringLiteral("Action inconnue."), 400);
}

} // namespace

void demoRegisterSiteCommande(FakeBackend &server, DemoState &state)
{
    auto store = std::make_shared<DemoSiteCommande>();
    store->site = QJsonObject{
        {QStringLiteral("restaurant_name"), QStringLiteral("Le Comptoir Quorvante")},
        {QStringLiteral("subdomain"), QStringLiteral("comptoir-quorvante")},
        {QStringLiteral("primary_color"), QStringLiteral("#c0392b")},
        {QStringLiteral("secondary_color"), QStringLiteral("#1f304f")},
        {QStringLiteral("primary_text_color"), QStringLiteral("#ffffff")},
        {QStringLiteral("hero_eyebrow"), QStringLiteral("Cuisine de marché")},
        {QStringLiteral("hero_title"), QStringLiteral("Commandez en ligne")},
        {QStringLiteral("hero_text"), QStringLiteral("Retrait en 15 minutes ou livraison dans le quartier.")},
        {QStringLiteral("menu_title"), QStringLiteral("Notre carte")},
        {QStringLiteral("pickup_enabled"), true},
        {QStringLiteral("delivery_enabled"), true},
        {QStringLiteral("dinein_enabled"), false},
        {QStringLiteral("payment_counter_enabled"), true},
        {QStringLiteral("payment_stripe_enabled"), true},
        {QStringLiteral("payment_stripe_publishable_key"), QStringLiteral("pk_test_demo51QvtSite")},
        {QStringLiteral("payment_stripe_secret_key"), QStringLiteral("sk_test_demo51QvtSecret")},
        {QStringLiteral("payment_mollie_enabled"), false},
        {QStringLiteral("featured_product_id"), 101},
        {QStringLiteral("opening_hours"),
         QJsonObject{{QStringLiteral("mon"), demoSiteDay({{"11:30", "14:30"}, {"18:30", "22:30"}})},
                     {QStringLiteral("tue"), demoSiteDay({{"11:30", "14:30"}, {"18:30", "22:30"}})},
                     {QStringLiteral("wed"), demoSiteDay({{"11:30", "14:30"}})},
                     {QStringLiteral("thu"), demoSiteDay({{"11:30", "14:30"}, {"18:30", "22:30"}})},
                     {QStringLiteral("fri"), demoSiteDay({{"11:30", "14:30"}, {"18:30", "01:00"}})},
                     {QStringLiteral("sat"), demoSiteDay({{"18:30", "01:00"}})},
                     {QStringLiteral("sun"), QJsonArray{}}}},
    };
    // Review 2 starts unpublished and review 3 has no customer name, so both cases appear in the
    // reviews list.
    store->reviews = QJsonArray{
        QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("rating"), 5},
                    {QStringLiteral("comment"), QStringLiteral("Burger excellent, livré encore chaud.")},
                    {QStringLiteral("customer_name"), QStringLiteral("Camille")}, {QStringLiteral("is_published"), true}},
        QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("rating"), 3}, {QStringLiteral("comment"), QString()},
                    {QStringLiteral("customer_name"), QStringLiteral("Malik")}, {QStringLiteral("is_published"), false}},
        QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("rating"), 4},
                    {QStringLiteral("comment"), QStringLiteral("Très bon accueil, un peu d’attente le samedi soir.")},
                    {QStringLiteral("is_published"), true}},
    };
    DemoState *st = &state;
    const QString path = FakeBackend::api(QStringLiteral("/site_commande.php"));
    server.on("GET", path, [st, store](const FakeRequest &request) {
        if (!authorised(request, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        // Only action=get from the query is served by GET; every change goes through POST.
        if (request.queryValue(QStringLiteral("action")) != u"get")
            return refusal(QStringLiteral("Action inconnue."), 400);
        return FakeReply::json(demoSiteReply(*store, QString()));
    });
    server.on("POST", path, [st, store](const FakeRequest &request) {
        if (!authorised(request, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        const QJsonObject body = request.json().toObject();
        const QString action = body.value(QLatin1String("action")).toString();
        if (action == u"save") {
            const QJsonObject data = body.value(QLatin1String("data")).toObject();
            // save merges only the keys sent into the stored record. Keys missing from data keep
            // their values, and unknown keys are stored as given.
            for (auto it = data.begin(); it != data.end(); ++it) {
                // logo_base64 is taken as a data URL, and everything after the first comma is
                // decoded. Without a comma, indexOf gives -1 and the whole string is decoded. The
                // picture itself is kept outside site, which only gets a URL built from the
                // request's Host header and a new version number.
                if (it.key() == u"logo_base64") {
                    const QString url = it.value().toString();
                    const qsizetype comma = url.indexOf(u',');
                    store->logo = QByteArray::fromBase64(url.mid(comma + 1).toLatin1());
                    const QString address = QStringLiteral("http://") + QString::fromLatin1(request.header("host"))
                                            + QStringLiteral("/demo-site/logo.png?v=%1").arg(++store->logoVersion);
                    store->site.insert(QStringLiteral("logo_public_url"), address);
                } else if (it.key() == u"featured_product_id") {
                    // The featured product id is read as a string and stored as a number.
                    store->site.insert(it.key(), it.value().toString().toLongLong());
                } else {
                    store->site.insert(it.key(), it.value());
                }
            }
            return FakeReply::json(demoSiteReply(*store, QString()));
        }
        if (action == u"save_reviews") {
            // Maps review ids to their new flag. An entry without is_published counts as
            // published, listed ids unknown to the store are ignored, and reviews not listed keep
            // their flag.
            QHash<qint64, bool> published;
            for (const QJsonValue &item : body.value(QLatin1String("reviews")).toArray())
                published.insert(item.toObject().value(QLatin1String("id")).toInteger(),
                                 item.toObject().value(QLatin1String("is_published")).toBool(true));
            // Reviews are rewritten in place by index, and only is_published can change.
            for (qsizetype i = 0; i < store->reviews.size(); ++i) {
                QJsonObject review = store->reviews.at(i).toObject();
                const qint64 id = review.value(QLatin1String("id")).toInteger();
                if (published.contains(id))
                    review.insert(QStringLiteral("is_published"), published.value(id));
                store->reviews.replace(i, review);
            }
            return FakeReply::json(demoSiteReply(*store, QString()));
        }
        // Every other action beginning with domain_ goes to demoSiteDomainAction, which refuses
        // names it does not know with 400.
        if (action.startsWith(u"domain_"))
            return demoSiteDomainAction(*store, action, body);
        return refusal(QStringLiteral("Action inconnue."), 400);
    });
    // Served at a plain path without authorisation, at the address that save puts in
    // logo_public_url.
    server.on("GET", QStringLiteral("/demo-site/logo.png"), [store](const FakeRequest &) {
        if (store->logo.isEmpty())
            return FakeReply::empty(404);
        // A picture that begins with the PNG file signature is served as image/png; anything else
        // is labelled image/jpeg.
        return FakeReply::text(store->logo, 200, store->logo.startsWith("\x89PNG") ? "image/png" : "image/jpeg");
    });
}
