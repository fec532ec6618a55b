// The address service of the demo: a few Lyon streets, so that the
// registration's address suggestions work offline (QVT_PLACES_HOST pointed
// at the demo backend).

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// One sample address, its parts kept apart so autocomplete can join number and route while the
// details reply returns each part as its own component.
struct DemoPlace
{
    // Matched exactly against the place_id query by the details handler; it is compared as
    // Latin-1, so it must stay ASCII.
    const char *id;
    const char *number;
    // UTF-8 text with accents, hence the fromUtf8 conversions wherever it is read.
    const char *route;
    const char *zip;
};

const DemoPlace kPlaces[] = {
    {"demo-1", "12", "Rue de la République", "69002"},
    {"demo-2", "4", "Rue Mercière", "69002"},
    {"demo-3", "27", "Quai Saint-Antoine", "69002"},
    {"demo-4", "8", "Place Bellecour", "69002"},
    {"demo-5", "31", "Rue Garibaldi", "69006"},
};

// The text both handlers show: "12" and "Rue de la République" give "12 Rue de la République".
QString street(const DemoPlace &p)
{
    return QString::fromUtf8(p.number) + u' ' + QString::fromUtf8(p.route);
}

} // namespace

void demoRegisterPlaces(FakeBackend &server)
{
    server.on("GET", QStringLiteral("/maps/api/place/autocomplete/json"), [](const FakeRequest &request) {
        // Trimmed so that leading or trailing spaces do not stop a match.
        const QString input = request.queryValue(QStringLiteral("input")).trimmed();
        QJsonArray predictions;
        // Pass 0 keeps only the matches; pass 1 runs only when pass 0 found none and adds every
        // place, so typing "Paris" still lists all five. An empty input matches every street on
        // pass 0, since any string contains the empty string.
        for (int pass = 0; pass < 2 && predictions.isEmpty(); ++pass) {
            // The streets that match what was typed; none match: all of them.
            for (const DemoPlace &p : kPlaces) {
                const QString main = street(p);
                // Case-insensitive substring test on "number route": "merc" matches "4 Rue
                // Mercière", and "12 rue" matches the first place.
                if (pass == 0 && !main.contains(input, Qt::CaseInsensitive))
                    continue;
                predictions.append(QJsonObject{
                    {QStringLiteral("place_id"), QString::fromUtf8(p.id)},
                    {QStringLiteral("description"), QString(main + QStringLiteral(", Lyon, France"))},
                    {QStringLiteral("structured_formatting"),
                     QJsonObject{{QStringLiteral("main_text"), main},
                                 {QStringLiteral("secondary_text"), QStringLiteral("Lyon, France")}}},
                });
            }
        }
        if (predictions.isEmpty())
            return FakeReply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ZERO_RESULTS")}});
        return FakeReply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("OK")},
                                           {QStringLiteral("predictions"), predictions}});
    });
    server.on("GET", QStringLiteral("/maps/api/place/details/json"), [](const FakeRequest &request) {
        // An unknown or missing id falls through the loop to the 404 below.
        const QString id = request.queryValue(QStringLiteral("place_id"));
        for (const DemoPlace &p : kPlaces) {
            if (id != QLatin1String(p.id))
                continue;
            // Builds one address component in the shape of the details reply: a name and a types
            // array with a single entry.
            auto component = [](const QString &name, const char *type) {
                return QJsonObject{{QStringLiteral("long_name"), name},
                                   {QStringLiteral("types"), QJsonArray{QString::fromLatin1(type)}}};
            };
            const QJsonArray components{component(QString::fromUtf8(p.number), "street_number"),
                                        component(QString::fromUtf8(p.route), "route"),
                                        component(QString::fromUtf8(p.zip), "postal_code"),
                                        component(QStringLiteral("Lyon"), "locality"),
                                        component(QStringLiteral("France"), "country")};
            return FakeReply::json(QJsonObject{
                {QStringLiteral("status"), QStringLiteral("OK")},
                {QStringLiteral("result"), QJsonObject{{QStringLiteral("address_components"), components},
                                                       {QStringLiteral("formatted_address"), QString(street(p) + QStringLiteral(", Lyon"))}}}});
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("NOT_FOUND")}}, 404);
    });
}
