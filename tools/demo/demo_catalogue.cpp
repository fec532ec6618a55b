// The demo's catalogue, embedded in every order the editor opens: sections
// and sub-sections, articles with their photos (our own drawings, in
// photos/), a required single-choice group, a group with quantities, an
// on/off group and an edit-only one; and the order line endpoints that
// change the sample orders.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace {

// Builds one option of an option group; its uuid comes from the id alone, so option 301 gets
// "demo-option-301", and the price is the amount in euros that demoCatalogueRecount adds to each
// unit of a line carrying the option.
QJsonObject demoCatalogueOption(qint64 id, const QString &name, double price)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("price"), price},
                       {QStringLiteral("uuid"), QStringLiteral("demo-option-%1").arg(id)}};
}

// Builds one option group; editOnly is false unless given, and only the burger's "Retirer" group
// sets it. The catalogue below uses type 1 with one required choice, type 2 with up to three
// choices, and type 3 with max_choices 0.
QJsonObject demoCatalogueGroup(qint64 id, const QString &name, int type, bool required, int maxChoices,
                               const QJsonArray &options, bool editOnly = false)
{
    return QJsonObject{{QStringLiteral("id"), id},           {QStringLiteral("name"), name},
                       {QStringLiteral("type"), type},       {QStringLiteral("required"), required},
                       {QStringLiteral("max_choices"), maxChoices}, {QStringLiteral("edit_only"), editOnly},
                       {QStringLiteral("options"), options}};
}

// Builds one article. has_options is true only when groups is non-empty. image_url is a path only,
// "/demo-photos/burger.png" for photo "burger"; demoWithCatalogue prefixes the server's origin to
// it, and demoRegisterCatalogue serves a route at the same path for each PNG file it finds.
QJsonObject demoCatalogueProduct(qint64 id, const QString &name, double price, const QJsonArray &rayons,
                                 const QString &photo, const QJsonArray &groups = {},
                                 const QString &stock = QStringLiteral("disponible"),
                                 const QString &stockState = QStringLiteral("success"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("price"), price},
                       {QStringLiteral("rayon_ids"), rayons},
                       {QStringLiteral("has_options"), !groups.isEmpty()},
                       {QStringLiteral("option_groups"), groups},
                       {QStringLiteral("stock_label"), stock},
                       {QStringLiteral("stock_state"), stockState},
                       {QStringLiteral("image_url"), QStringLiteral("/demo-photos/%1.png").arg(photo)}};
}

// Builds the sections. parent_id 0 marks a top-level section, so Burgers (11) and Salades (12) are
// sub-sections of Plats (1).
QJsonArray demoCatalogueRayons()
{
    // Like the articles, each section's image_url is a path, and demoWithCatalogue makes it
    // absolute.
    const auto rayon = [](qint64 id, const QString &name, qint64 parent, const QString &photo, const QString &color) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("parent_id"), parent},
                           {QStringLiteral("couleur"), color},
                           {QStringLiteral("image_url"), QStringLiteral("/demo-photos/%1.png").arg(photo)}};
    };
    // Uses ids 1 to 3 for top-level sections and 11 and 12 for sub-sections; articles refer to
    // these ids in rayon_ids.
    return {rayon(1, QStringLiteral("Plats"), 0, QStringLiteral("rayon-plats"), QStringLiteral("red")),
            rayon(2, QStringLiteral("Boissons"), 0, QStringLiteral("rayon-boissons"), QStringLiteral("blue")),
            rayon(3, QStringLiteral("Desserts"), 0, QStringLiteral("rayon-desserts"), QStringLiteral("orange")),
            rayon(11, QStringLiteral("Burgers"), 1, QStringLiteral("burger"), QStringLiteral("red")),
            rayon(12, QStringLiteral("Salades"), 1, QStringLiteral("salade"), QStringLiteral("green"))};
}

// Rebuilds the whole article list on every call. demoCatalogueProductById and demoWithCatalogue
// both call it, so lookups always see these fixed values.
QJsonArray demoCatalogueProducts()
{
    // Burger groups: one required cooking choice among three free options, up to three priced
    // extras, and an edit-only group of two free removals; the trailing true is editOnly.
    const QJsonArray burgerGroups{
        demoCatalogueGroup(31, QStringLiteral("Cuisson"), 1, true, 1,
                           {demoCatalogueOption(301, QStringLiteral("Saignant"), 0),
                            demoCatalogueOption(302, QStringLiteral("À point"), 0),
                            demoCatalogueOption(303, QStringLiteral("Bien cuit"), 0)}),
        demoCatalogueGroup(32, QStringLiteral("Suppléments"), 2, false, 3,
                           {demoCatalogueOption(304, QStringLiteral("Cheddar"), 1.0),
                            demoCatalogueOption(305, QStringLiteral("Bacon"), 1.5),
                            demoCatalogueOption(306, QStringLiteral("Oignons frits"), 0.5)}),
        demoCatalogueGroup(33, QStringLiteral("Retirer"), 3, false, 0,
                           {demoCatalogueOption(307, QStringLiteral("Oignons"), 0),
                            demoCatalogueOption(308, QStringLiteral("Cornichons"), 0)},
                           true),
    };
    // Fries sauces: only Barbecue costs extra, 0.30 per unit of the line.
    const QJsonArray friesGroups{demoCatalogueGroup(
        34, QStringLiteral("Sauces"), 3, false, 0,
        {demoCatalogueOption(309, QStringLiteral("Ketchup"), 0), demoCatalogueOption(310, QStringLiteral("Mayonnaise"), 0),
         demoCatalogueOption(311, QStringLiteral("Barbecue"), 0.3)})};
    // The Cola size is required. Choosing 50 cl makes the unit 2.8 + 1.0 = 3.8 when
    // demoCatalogueRecount totals the line.
    const QJsonArray colaGroups{demoCatalogueGroup(35, QStringLiteral("Format"), 1, true, 1,
                                                   {demoCatalogueOption(312, QStringLiteral("33 cl"), 0),
                                                    demoCatalogueOption(313, QStringLiteral("50 cl"), 1.0)})};
    // Frites, Pizza and Wrap sit directly in Plats (1), not in a sub-section, and Café has no
    // section at all. The Wrap passes an explicit empty group list to reach the stock arguments
    // and is the only article not shown as "disponible".
    return {demoCatalogueProduct(201, QStringLiteral("Burger maison"), 12.5, {11}, QStringLiteral("burger"), burgerGroups),
            demoCatalogueProduct(202, QStringLiteral("Frites"), 3.5, {1}, QStringLiteral("frites"), friesGroups),
            demoCatalogueProduct(203, QStringLiteral("Salade César"), 11.0, {12}, QStringLiteral("salade")),
            demoCatalogueProduct(204, QStringLiteral("Pizza margherita"), 10.9, {1}, QStringLiteral("pizza")),
            demoCatalogueProduct(205, QStringLiteral("Wrap poulet"), 8.5, {1}, QStringLiteral("wrap"), {},
                                 QStringLiteral("stock faible"), QStringLiteral("warning")),
            demoCatalogueProduct(206, QStringLiteral("Limonade"), 3.0, {2}, QStringLiteral("limonade")),
            demoCatalogueProduct(207, QStringLiteral("Cola"), 2.8, {2}, QStringLiteral("cola"), colaGroups),
            demoCatalogueProduct(208, QStringLiteral("Cookie"), 2.5, {3}, QStringLiteral("cookie")),
            demoCatalogueProduct(209, QStringLiteral("Café"), 1.8, {}, QStringLiteral("cafe"))};
}

// The options of an article chosen by their ids (one entry per id).
QJsonArray demoCatalogueLineOptions(const QJsonObject &product, const QJsonArray &optionIds)
{
    // Entries follow the order of optionIds, not the catalogue's order. An id the article lacks
    // adds nothing, and an id given twice adds its option twice. An empty product, as
    // demoCatalogueProductById returns for an unknown id, yields an empty array.
    QJsonArray out;
    for (const QJsonValue &id : optionIds) {
        for (const QJsonValue &g : product.value(QStringLiteral("option_groups")).toArray()) {
            const QJsonObject group = g.toObject();
            for (const QJsonValue &o : group.value(QStringLiteral("options")).toArray()) {
                const QJsonObject option = o.toObject();
                // QJsonValue::toInteger gives 0 for anything that is not a JSON number, so an id
                // sent as a string such as "301" never matches.
                if (option.value(QStringLiteral("id")).toInteger() != id.toInteger())
                    continue;
                // The group name goes in "base" and the option name in "value". The copied "price"
                // is what demoCatalogueRecount adds to the line's unit price.
                out.append(QJsonObject{{QStringLiteral("option_id"), option.value(QStringLiteral("id"))},
                                       {QStringLiteral("uuid_option"), option.value(QStringLiteral("uuid"))},
                                       {QStringLiteral("base"), group.value(QStringLiteral("name"))},
                                       {QStringLiteral("value"), option.value(QStringLiteral("name"))},
                                       {QStringLiteral("price"), option.value(QStringLiteral("price"))}});
            }
        }
    }
    return out;
}

// Linear search over a freshly built catalogue. It returns an empty object when no article has the
// id; the add endpoint refuses on that, while the update endpoint passes it on and so clears the
// line's options.
QJsonObject demoCatalogueProductById(qint64 id)
{
    for (const QJsonValue &p : demoCatalogueProducts())
        if (p.toObject().value(QStringLiteral("id")).toInteger() == id)
            return p.toObject();
    return {};
}

// Recomputes the order total from its lines: for each line, (unit_price + every option price) ×
// quantity, summed and rounded to cents. VAT is always one 10% line taken out of that total.
// Example: a Burger at 12.50 with Bacon at 1.50, quantity 2, gives 28.00, and 28 × 10 / 110 =
// 2.545… is rounded to 2.55.
void demoCatalogueRecount(QJsonObject &order)
{
    double amount = 0;
    for (const QJsonValue &v : order.value(QStringLiteral("items")).toArray()) {
        const QJsonObject line = v.toObject();
        double unit = line.value(QStringLiteral("unit_price")).toDouble();
        for (const QJsonValue &option : line.value(QStringLiteral("options")).toArray())
            unit += option.toObject().value(QStringLiteral("price")).toDouble();
        amount += unit * line.value(QStringLiteral("quantity")).toDouble();
    }
    // Rounds to cents to drop floating error, for instance 10.9 × 3 computing as 32.6999… and
    // stored as 32.70.
    amount = std::round(amount * 100) / 100;
    order.insert(QStringLiteral("amount"), amount);
    // Replaces whatever vat_lines the order had before; the one entry has only rate and amount.
    order.insert(QStringLiteral("vat_lines"),
                 QJsonArray{QJsonObject{{QStringLiteral("rate"), 10},
                                        {QStringLiteral("amount"), std::round(amount * 10 / 110 * 100) / 100}}});
}

} // namespace

// Returns a copy of the order with the catalogue attached, so the stored order never carries the
// catalogue itself. Each image path becomes origin + "/demo-photos/….png", and both display modes
// are set to "image".
QJsonObject demoWithCatalogue(const QJsonObject &order, const QString &origin)
{
    QJsonObject out = order;
    QJsonArray products;
    for (QJsonValue p : demoCatalogueProducts()) {
        QJsonObject product = p.toObject();
        // The concatenation is wrapped in QString so that a plain string value is inserted into
        // the JSON object.
        product.insert(QStringLiteral("image_url"), QString(origin + product.value(QStringLiteral("image_url")).toString()));
        products.append(product);
    }
    QJsonArray rayons;
    for (QJsonValue r : demoCatalogueRayons()) {
        QJsonObject rayon = r.toObject();
        rayon.insert(QStringLiteral("image_url"), QString(origin + rayon.value(QStringLiteral("image_url")).toString()));
        rayons.append(rayon);
    }
    out.insert(QStringLiteral("catalog_products"), products);
    out.insert(QStringLiteral("catalog_rayons"), rayons);
    out.insert(QStringLiteral("article_display_mode"), QStringLiteral("image"));
    out.insert(QStringLiteral("rayon_display_mode"), QStringLiteral("image"));
    return out;
}

// Registers the photo routes, then four POST endpoints that edit an order's lines. All four go
// through the same change lambda, which captures server and state by reference, so both must
// outlive the registered handlers.
void demoRegisterCatalogue(FakeBackend &server, DemoState &state)
{
    // The photos, read once from the demo's folder.
    const QDir photos(QStringLiteral(QVT_DEMO_PHOTOS_DIR));
    // Only regular *.png files are served, each read once here. A file that cannot be opened gets
    // no route, and a photo added to the folder later is not served.
    for (const QString &file : photos.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        QFile f(photos.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        FakeReply reply;
        reply.body = f.readAll();
        // Clients may cache each photo for an hour.
        reply.headers = {{"content-type", "image/png"}, {"cache-control", "max-age=3600"}};
        server.on("GET", QStringLiteral("/demo-photos/") + file, reply);
    }

    // The counter is held in a shared pointer so that the copies captured by the standard-add and
    // custom-add endpoints increment the same value. Line ids are therefore unique across both
    // endpoints, and the first line added gets 9001.
    auto nextLine = std::make_shared<qint64>(9000);
    // Runs a change on the order of the request and answers it, or refuses.
    const auto change = [&server, &state](const FakeRequest &request,
                                          const std::function<std::optional<QString>(QJsonObject &, const QJsonObject &)> &apply,
                                          bool kitchenTicket) {
        const QJsonObject body = request.json().toObject();
        // With no orderById set, every request is answered "Commande introuvable.".
        QJsonObject *order = state.orderById ? state.orderById(body.value(QStringLiteral("order_id")).toInteger()) : nullptr;
        if (!order)
            return refusal(QStringLiteral("Commande introuvable."), 404);
        const QString type = order->value(QStringLiteral("type")).toString();
        if (type == u"uber" || type == u"ubereats" || type == u"deliveroo")
            return refusal(QStringLiteral("Les commandes des plateformes ne se modifient pas ici."), 409);
        if (const std::optional<QString> refused = apply(*order, body))
            return refusal(*refused, 422);
        // Recounting after every accepted change keeps "amount" and "vat_lines" in step with the
        // lines.
        demoCatalogueRecount(*order);
        QJsonObject reply{{QStringLiteral("ok"), true}, {QStringLiteral("order"), demoWithCatalogue(*order, server.origin())}};
        if (kitchenTicket)
            reply.insert(QStringLiteral("preparation_change_print"),
                         QJsonObject{{QStringLiteral("id"), order->value(QStringLiteral("id")).toInteger() * 100 + 1}});
        return FakeReply::json(reply);
    };
    // Lines are matched on "product_id", which holds the line id from nextLine, not on the article
    // id. Returns -1 when no line matches.
    const auto findLine = [](QJsonArray &items, qint64 lineId) -> qsizetype {
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items.at(i).toObject().value(QStringLiteral("product_id")).toInteger() == lineId)
                return i;
        return -1;
    };

    // Adds a catalogue article as a new line and asks for a kitchen ticket. A quantity that is
    // zero, negative or missing becomes 1.
    server.on("POST", FakeBackend::api(QStringLiteral("/order_item_add.php")), [change, nextLine](const FakeRequest &request) {
        return change(request, [nextLine](QJsonObject &order, const QJsonObject &body) -> std::optional<QString> {
            const QJsonObject product = demoCatalogueProductById(body.value(QStringLiteral("article_id")).toInteger());
            if (product.isEmpty())
                return QStringLiteral("Article introuvable.");
            QJsonArray items = order.value(QStringLiteral("items")).toArray();
            // The options are resolved against the article at the moment of the add, so the line
            // keeps the option names and prices it was created with.
            items.append(QJsonObject{
                {QStringLiteral("product_id"), ++*nextLine},
                {QStringLiteral("article_id"), product.value(QStringLiteral("id"))},
                {QStringLiteral("name"), product.value(QStringLiteral("name"))},
                {QStringLiteral("quantity"), qMax<qint64>(1, body.value(QStringLiteral("quantity")).toInteger())},
                {QStringLiteral("unit_price"), product.value(QStringLiteral("price"))},
                {QStringLiteral("options"),
                 demoCatalogueLineOptions(product, body.value(QStringLiteral("option_ids")).toArray())},
                {QStringLiteral("note"), body.value(QStringLiteral("note")).toString()}});
            // value() returned a copy of the array, so the edited array has to be inserted back
            // into the order.
            order.insert(QStringLiteral("items"), items);
            return std::nullopt;
        }, true);
    });

    // Replaces a line's quantity (at least 1) and note. A missing note becomes an empty string. No
    // kitchen ticket is requested.
    server.on("POST", FakeBackend::api(QStringLiteral("/order_item_update.php")), [change, findLine](const FakeRequest &request) {
        return change(request, [findLine](QJsonObject &order, const QJsonObject &body) -> std::optional<QString> {
            QJsonArray items = order.value(QStringLiteral("items")).toArray();
            const qsizetype at = findLine(items, body.value(QStringLiteral("product_id")).toInteger());
            if (at < 0)
                return QStringLiteral("Ligne introuvable.");
            QJsonObject line = items.at(at).toObject();
            line.insert(QStringLiteral("quantity"), qMax<qint64>(1, body.value(QStringLiteral("quantity")).toInteger()));
            line.insert(QStringLiteral("note"), body.value(QStringLiteral("note")).toString());
            // Options are rebuilt from "option_ids" unless the request sets preserve_options or
            // the line is custom. A missing or empty "option_ids" therefore clears the line's
            // options.
            if (!body.value(QStringLiteral("preserve_options")).toBool() && !line.value(QStringLiteral("is_custom")).toBool()) {
                const QJsonObject product = demoCatalogueProductById(line.value(QStringLiteral("article_id")).toInteger());
                line.insert(QStringLiteral("options"),
                            demoCatalogueLineOptions(product, body.value(QStringLiteral("option_ids")).toArray()));
            }
            // Writes the line back at the same position, so the order of lines is unchanged.
            items.replace(at, line);
            order.insert(QStringLiteral("items"), items);
            return std::nullopt;
        }, false);
    });

    // Removes one line by its line id. An order left with no lines recounts to an amount of 0.
    server.on("POST", FakeBackend::api(QStringLiteral("/order_item_delete.php")), [change, findLine](const FakeRequest &request) {
        return change(request, [findLine](QJsonObject &order, const QJsonObject &body) -> std::optional<QString> {
            QJsonArray items = order.value(QStringLiteral("items")).toArray();
            const qsizetype at = findLine(items, body.value(QStringLiteral("product_id")).toInteger());
            if (at < 0)
                return QStringLiteral("Ligne introuvable.");
            items.removeAt(at);
            order.insert(QStringLiteral("items"), items);
            return std::nullopt;
        }, false);
    });

    // Adds a line with a free name and price and asks for a kitchen ticket. The line has no
    // article_id and no options, and is_custom keeps the update endpoint from rebuilding its
    // options.
    server.on("POST", FakeBackend::api(QStringLiteral("/order_custom_item_add.php")), [change, nextLine](const FakeRequest &request) {
        return change(request, [nextLine](QJsonObject &order, const QJsonObject &body) -> std::optional<QString> {
            // Accepts up to four integer digits with an optional point and up to two decimals, or
            // a point followed by one or two digits. "12", "12.", "12.5" and ".5" pass; "12345",
            // "1,5", "-3" and "" fail. A price sent as a JSON number reads as an empty string here
            // and is refused.
            static const QRegularExpression price(QStringLiteral("^([0-9]{1,4}(\\.[0-9]{0,2})?|\\.[0-9]{1,2})$"));
            const QString priceText = body.value(QStringLiteral("price")).toString();
            if (!price.match(priceText).hasMatch())
                return QStringLiteral("Prix invalide.");
            // A name that is empty or only spaces gets the default label.
            QString name = body.value(QStringLiteral("name")).toString().trimmed();
            if (name.isEmpty())
                name = QStringLiteral("Article personnalisé");
            QJsonArray items = order.value(QStringLiteral("items")).toArray();
            // unit_price is the accepted text read as a number, so "12." gives 12.0 and ".5" gives
            // 0.5.
            items.append(QJsonObject{{QStringLiteral("product_id"), ++*nextLine},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("quantity"), qMax<qint64>(1, body.value(QStringLiteral("quantity")).toInteger())},
                                     {QStringLiteral("unit_price"), priceText.toDouble()},
                                     {QStringLiteral("is_custom"), true}});
            order.insert(QStringLiteral("items"), items);
            return std::nullopt;
        }, true);
    });
}
