// The business settings record of the demo establishment, kept in memory:
// "business_get" returns it, "business_save" merges one section and answers
// with the whole record again. Other actions of "/settings.php" go on to the
// handlers registered before (printer directory, preparation zones).

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

// Installs the business record in the demo state. state.businessSettings hands out a copy of it,
// and state.settingsActions is wrapped so that business_get and business_save are answered here.
// Any other request falls through to the handler that was installed before this call, which is why
// this must run after the handlers it chains onto.
void demoRegisterBusinessSettings(FakeBackend &server, DemoState &state)
{
    Q_UNUSED(server);
    // The record sits behind a shared_ptr so the getter and the settings handler, both lambdas
    // stored in DemoState, read and change one object. A save made through business_save is
    // therefore seen by businessSettings too.
    auto record = std::make_shared<QJsonObject>(QJsonObject{
        {QStringLiteral("nom"), QStringLiteral("Le Comptoir Quorvante")},
        {QStringLiteral("denomination_juridique"), QStringLiteral("Le Comptoir Quorvante SAS")},
        {QStringLiteral("contact_email"), QStringLiteral("contact@comptoir-quorvante.fr")},
        {QStringLiteral("contact_phone"), QStringLiteral("0478000000")},
        {QStringLiteral("siret"), QStringLiteral("12345678900012")},
        {QStringLiteral("tva"), QStringLiteral("FR12345678900")},
        {QStringLiteral("adresse"), QStringLiteral("12 rue des Halles")},
        {QStringLiteral("zip"), QStringLiteral("69002")},
        {QStringLiteral("city"), QStringLiteral("Lyon")},
        {QStringLiteral("pays"), QStringLiteral("France")},
        {QStringLiteral("dbt_service"), QStringLiteral("04:00")},
        {QStringLiteral("duree_preparation_normal"), 600},
        {QStringLiteral("duree_preparation_retard"), 900},
        {QStringLiteral("reference_mode"), QStringLiteral("reference")},
        {QStringLiteral("affichage_rayon_produit"), QStringLiteral("image")},
        {QStringLiteral("rentabilite"), 500},
        {QStringLiteral("verouillage"), QStringLiteral("1h")},
        {QStringLiteral("ouverture"), 1},
        {QStringLiteral("cloture"), 1},
        {QStringLiteral("delivery_address"), QStringLiteral("12 rue des Halles, 69002 Lyon")},
        {QStringLiteral("delivery_zones"),
         QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Centre")},
                                {QStringLiteral("eta"), 10},
                                {QStringLiteral("km_from"), 0},
                                {QStringLiteral("km_to"), 3},
                                {QStringLiteral("fee"), 2.9}},
                    QJsonObject{{QStringLiteral("label"), QStringLiteral("Périphérie")},
                                {QStringLiteral("eta"), 20},
                                {QStringLiteral("km_from"), 3},
                                {QStringLiteral("km_to"), 7.5},
                                {QStringLiteral("fee"), 4.5}}}},
        {QStringLiteral("print_on_preparation"), 1},
        {QStringLiteral("preparation_ticket_type"), QStringLiteral("preparation")},
        {QStringLiteral("haccp_temp_debut_service"), QStringLiteral("10:00")},
        {QStringLiteral("haccp_huile_changement"), QStringLiteral("7d")},
        {QStringLiteral("identifiant_support"), QStringLiteral("QV1482")},
    });
    // Returns by value: callers get a snapshot and can only change the record through
    // business_save.
    state.businessSettings = [record] { return *record; };
    // The average preparation time shown with the delivery zones is measured
    // on the orders, in minutes.
    DemoState *st = &state;
    // Copies the record first, so the computed delivery_prep_average goes into the answer only and
    // is never stored in the record.
    auto reply = [record, st](const QString &message) {
        QJsonObject business = *record;
        // Rounds seconds to the nearest minute, at least 1. For example, 629 s gives (629+30)/60 =
        // 10, 89 s gives 119/60 = 1, and 0 s gives 0, which qMax raises to 1.
        business.insert(QStringLiteral("delivery_prep_average"),
                        qMax<qint64>(1, (demoAveragePreparationSeconds(*st) + 30) / 60));
        QJsonObject body{{QStringLiteral("ok"), true},
                         {QStringLiteral("business"), business},
                         {QStringLiteral("is_admin"), true},
                         {QStringLiteral("support"), QJsonObject{{QStringLiteral("is_open"), true},
                                                                 {QStringLiteral("status_label"), QStringLiteral("ouvert")},
                                                                 {QStringLiteral("phone_tel"), QStringLiteral("+33 1 84 80 00 00")}}}};
        // An empty message leaves the key out rather than sending an empty string.
        if (!message.isEmpty())
            body.insert(QStringLiteral("message"), message);
        return FakeReply::json(body);
    };
    // Copied before the reassignment so the new handler can hand requests on to the old one
    // instead of to itself.
    auto before = state.settingsActions;
    state.settingsActions = [record, reply, before](const FakeRequest &request) -> std::optional<FakeReply> {
        // business_get is recognised only as a GET with the action in the query string, while
        // business_save needs a POST with the action in the JSON body.
        if (request.method == "GET" && request.queryValue(QStringLiteral("action")) == u"business_get")
            return reply(QString());
        const QJsonObject body = request.json().toObject();
        if (request.method == "POST" && body.value(QLatin1String("action")).toString() == u"business_save") {
            const QJsonObject data = body.value(QLatin1String("data")).toObject();
            // Merges shallowly, key by key: each sent key replaces the stored value whole, unsent
            // keys stay, and new keys are added. "zones" is stored as delivery_zones, and
            // logo_base64, device_settings and pointage_device are never stored. For example,
            // {"city":"Paris","zones":[]} changes city and empties delivery_zones.
            for (auto it = data.begin(); it != data.end(); ++it) {
                if (it.key() == u"zones")
                    record->insert(QStringLiteral("delivery_zones"), it.value());
                else if (it.key() != u"logo_base64" && it.key() != u"device_settings" && it.key() != u"pointage_device")
                    record->insert(it.key(), it.value());
            }
            return reply(QString());
        }
        // Anything not handled here goes to the previous handler, or gets nullopt when there was
        // none.
        return before ? before(request) : std::nullopt;
    };
}
