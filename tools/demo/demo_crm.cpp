// The demo's customer directory and loyalty programme: 40 customers (one
// without a name), each with consumed products and a points history, and a
// loyalty programme with its articles and rewards. Everything is kept in
// memory, so saves show on the next load.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <memory>

namespace {

// One customer as both the list and the detail endpoint serve it: the contact entries live in
// fields, which a detail POST overwrites, while orders, spent and points are set once by
// demoCrmSample and no handler changes them.
struct DemoCrmCustomer
{
    // Compared with the id taken from the customer_detail.php request; the sample ids run from 101
    // to 140.
    qint64 id = 0;
    // Copied whole into the detail reply's "customer" object, so any key a POST adds to it, other
    // than id, shows there too.
    QJsonObject fields; // first_name, last_name, phone, email, adresse, complement, zip, city, pays
    qint64 orders = 0;
    double spent = 0;
    qint64 points = 0;
};

// Held by a shared_ptr that all three CRM handlers capture, so a change made by one request is
// what the next request of any handler sees.
struct DemoCrmBook
{
    QList<DemoCrmCustomer> customers;
    // Replaced only by the loyalty "settings" action and echoed back as points_per_euro; the
    // sample customers' points come from spent alone.
    qint64 pointsPerEuro = 1;
    QJsonArray articles;
    QJsonArray rewards;
    // Starts above the sample rewards' ids 1 to 3 and is incremented for each reward the loyalty
    // "reward" action appends.
    qint64 nextRewardId = 10;
};

// Builds the article object that is listed on its own and embedded in rewards; the photo key
// becomes the path, e.g. "cafe" gives "/demo-photos/cafe.png".
QJsonObject demoCrmArticle(qint64 id, const QString &name, double price, const QString &photo)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("price"), price},
            {QStringLiteral("image_url"), QStringLiteral("/demo-photos/%1.png").arg(photo)}};
}

// Derives every customer from its index i. For i = 0 this gives id 101, the phone "06 10 20 30
// 40", zip 69001, a "2e étage" complement (i % 5 == 0), 1 order, 11.5 spent and 11 points. For i =
// 17 it gives 5 orders and 5 × (11.5 + 5 × 2.35) = 116.25 spent, so 116 points.
std::shared_ptr<DemoCrmBook> demoCrmSample()
{
    auto book = std::make_shared<DemoCrmBook>();
    static const char *const firsts[] = {"Camille", "Lucas", "Emma", "Hugo", "Léa", "Nathan", "Chloé", "Louis",
                                         "Manon", "Jules"};
    static const char *const lasts[] = {"Martin", "Bernard", "Petit", "Durand", "Leroy", "Moreau", "Simon", "Laurent"};
    static const char *const streets[] = {"12 rue de la République", "4 quai Saint-Antoine", "8 cours Lafayette",
                                          "27 avenue Jean Jaurès"};
    for (int i = 0; i < 40; ++i) {
        DemoCrmCustomer c;
        c.id = 101 + i;
        // Only index 17 is anonymous: its names and email are empty strings, but its phone and
        // address are still filled.
        const bool anonymous = i == 17;
        // Last names use (i * 3) % 8 and first names use i % 10, so the two lists pair differently
        // as i grows. The zip suffix 1 + i % 9 keeps the zips between 69001 and 69009.
        c.fields = {{QStringLiteral("first_name"), anonymous ? QString() : QString::fromUtf8(firsts[i % 10])},
                    {QStringLiteral("last_name"), anonymous ? QString() : QString::fromUtf8(lasts[(i * 3) % 8])},
                    {QStringLiteral("phone"), QStringLiteral("06 %1 %2 %3 %4")
                                                  .arg(10 + i)
                                                  .arg(20 + (i * 7) % 80)
                                                  .arg(30 + (i * 3) % 60)
                                                  .arg(40 + i % 50)},
                    {QStringLiteral("email"), anonymous ? QString()
                                                        : QStringLiteral("client%1@exemple.fr").arg(c.id)},
                    {QStringLiteral("adresse"), QString::fromUtf8(streets[i % 4])},
                    {QStringLiteral("complement"), i % 5 == 0 ? QStringLiteral("2e étage") : QString()},
                    {QStringLiteral("zip"), QStringLiteral("6900%1").arg(1 + i % 9)},
                    {QStringLiteral("city"), QStringLiteral("Lyon")},
                    {QStringLiteral("pays"), QStringLiteral("France")}};
        // Gives 1 to 23 orders. Spent is the order count times a basket of 11.5 to 23.25, stepping
        // by i % 6.
        c.orders = 1 + (i * 7) % 23;
        c.spent = c.orders * (11.5 + (i % 6) * 2.35);
        // The conversion truncates toward zero, so 116.25 spent gives 116 points.
        c.points = qint64(c.spent);
        book->customers.append(c);
    }
    book->articles = QJsonArray{demoCrmArticle(1, QStringLiteral("Café"), 2.2, QStringLiteral("cafe")),
                                demoCrmArticle(2, QStringLiteral("Cookie"), 2.9, QStringLiteral("cookie")),
                                demoCrmArticle(3, QStringLiteral("Frites"), 3.5, QStringLiteral("frites")),
                                demoCrmArticle(4, QStringLiteral("Burger classique"), 11.9, QStringLiteral("burger")),
                                demoCrmArticle(5, QStringLiteral("Limonade maison"), 3.8, QStringLiteral("limonade"))};
    // The sample rewards embed the articles at positions 0, 1 and 3, which are the articles with
    // ids 1, 2 and 4, at 60, 80 and 400 points.
    book->rewards = QJsonArray{
        QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("points_required"), 60},
                    {QStringLiteral("article"), book->articles.at(0)}},
        QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("points_required"), 80},
                    {QStringLiteral("article"), book->articles.at(1)}},
        QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("points_required"), 400},
                    {QStringLiteral("article"), book->articles.at(3)}}};
    return book;
}

// The list row carries only the names and the counters, with no contact fields. The anonymous
// customer shows empty strings here.
QJsonObject demoCrmSummary(const DemoCrmCustomer &c)
{
    return {{QStringLiteral("id"), c.id},
            {QStringLiteral("first_name"), c.fields.value(QStringLiteral("first_name"))},
            {QStringLiteral("last_name"), c.fields.value(QStringLiteral("last_name"))},
            {QStringLiteral("orders"), c.orders},
            {QStringLiteral("spent"), c.spent},
            {QStringLiteral("points"), c.points}};
}

// Returns 3 + id % 3 top products, so 3 to 5 of them. They are taken round the five products
// starting at id % 5, and quantity orders / (k + 1) + 1 shrinks down the list. For id 101 (1
// order) this gives five products starting with Frites, with quantities 2, 1, 1, 1, 1.
QJsonObject demoCrmDetail(const DemoCrmCustomer &c)
{
    QJsonObject customer = c.fields;
    customer.insert(QStringLiteral("id"), c.id);
    static const char *const products[] = {"Burger classique", "Frites", "Café", "Cookie", "Limonade maison"};
    static const char *const photos[] = {"burger", "frites", "cafe", "cookie", "limonade"};
    QJsonArray top;
    // At most five iterations, so (id + k) % 5 never repeats a product within one customer.
    for (int k = 0; k < 3 + c.id % 3; ++k) {
        const int p = int((c.id + k) % 5);
        top.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(products[p])},
                               {QStringLiteral("image_url"), QStringLiteral("/demo-photos/%1.png").arg(QLatin1String(photos[p]))},
                               {QStringLiteral("quantity"), qint64(c.orders / (k + 1) + 1)}});
    }
    // The three entries always add up to c.points: points / 2, then −60, then points − points / 2
    // + 60. For 11 points this is 5, −60 and 66. The last entry has an empty label.
    QJsonArray history{
        QJsonObject{{QStringLiteral("points"), c.points / 2}, {QStringLiteral("label"), QStringLiteral("Commande sur place")}},
        QJsonObject{{QStringLiteral("points"), -60}, {QStringLiteral("label"), QStringLiteral("Café offert")}},
        QJsonObject{{QStringLiteral("points"), c.points - c.points / 2 + 60}, {QStringLiteral("label"), QString()}}};
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("customer"), customer},
            {QStringLiteral("points"), c.points},
            {QStringLiteral("top_products"), top},
            {QStringLiteral("history"), history}};
}

// Reflects the book's current setting, articles and rewards. It is the reply to every authorised
// GET and to every accepted POST on loyalty.php.
QJsonObject demoCrmLoyalty(const DemoCrmBook &book)
{
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("settings"), QJsonObject{{QStringLiteral("points_per_euro"), book.pointsPerEuro}}},
            {QStringLiteral("articles"), book.articles},
            {QStringLiteral("rewards"), book.rewards}};
}

} // namespace

// Registers the list, detail and loyalty endpoints over one sample book. Each handler first checks
// the session against the DemoState and answers 401 when authorised refuses it.
void demoRegisterCrm(FakeBackend &server, DemoState &state)
{
    auto book = demoCrmSample();
    // The handlers keep this address, so the DemoState passed in must outlive the server's
    // handlers.
    DemoState *st = &state;
    const auto refused = [](const FakeRequest &request, const DemoState &s) { return !authorised(request, s); };

    // Besides the rows, it reports the largest spent over all customers, which stays 0 when the
    // list is empty.
    server.on("GET", FakeBackend::api(QStringLiteral("/customers.php")), [book, st, refused](const FakeRequest &r) {
        if (refused(r, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        QJsonArray list;
        double maxSpent = 0;
        // std::as_const keeps the range-for from detaching the QList, which is reached through a
        // non-const pointer.
        for (const DemoCrmCustomer &c : std::as_const(book->customers)) {
            list.append(demoCrmSummary(c));
            maxSpent = std::max(maxSpent, c.spent);
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("customers"), list},
                                           {QStringLiteral("max_spent"), maxSpent}});
    });
    // Accepts any method. A POST reads the id from the form and saves, and any other method reads
    // it from the query string.
    server.on("*", FakeBackend::api(QStringLiteral("/customer_detail.php")), [book, st, refused](const FakeRequest &r) {
        if (refused(r, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        const bool saving = r.method == "POST";
        // A missing or non-numeric id converts to 0, which matches no customer and ends in the 404
        // below.
        const qint64 id = (saving ? r.formValue(QStringLiteral("id")) : r.queryValue(QStringLiteral("id"))).toLongLong();
        for (DemoCrmCustomer &c : book->customers) {
            if (c.id != id)
                continue;
            if (saving) {
                // Every form field except id is inserted, replacing or adding keys. The counters
                // are never touched, and the reply is the detail after the save.
                for (const QPair<QString, QString> &field : r.form())
                    if (field.first != QLatin1String("id"))
                        c.fields.insert(field.first, field.second);
            }
            return FakeReply::json(demoCrmDetail(c));
        }
        return refusal(QStringLiteral("Client introuvable."), 404);
    });
    // GET only reads. A POST carries a JSON body whose "action" picks the change, and then the
    // whole loyalty state is returned.
    server.on("*", FakeBackend::api(QStringLiteral("/loyalty.php")), [book, st, refused](const FakeRequest &r) {
        if (refused(r, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        if (r.method == "POST") {
            const QJsonObject body = r.json().toObject();
            const QString action = body.value(QStringLiteral("action")).toString();
            if (action == QLatin1String("settings")) {
                // toInteger turns a missing or non-integer value into 0, and that 0 is stored as
                // it is.
                book->pointsPerEuro = body.value(QStringLiteral("points_per_euro")).toInteger();
            } else if (action == QLatin1String("reward")) {
                // A reward is appended only for an article whose id matches. An unknown article_id
                // adds nothing but still gets the normal reply. points_required is copied as sent,
                // without conversion.
                const qint64 articleId = body.value(QStringLiteral("article_id")).toInteger();
                for (const QJsonValue &a : std::as_const(book->articles)) {
                    if (a.toObject().value(QStringLiteral("id")).toInteger() != articleId)
                        continue;
                    book->rewards.append(QJsonObject{
                        {QStringLiteral("id"), book->nextRewardId++},
                        {QStringLiteral("points_required"), body.value(QStringLiteral("points_required"))},
                        {QStringLiteral("article"), a}});
                }
            } else if (action == QLatin1String("delete_reward")) {
                // Removes every reward with this id. The i-- makes the loop re-check the element
                // that shifted into slot i. An unknown id leaves the list unchanged.
                const qint64 id = body.value(QStringLiteral("id")).toInteger();
                for (qsizetype i = 0; i < book->rewards.size(); ++i)
                    if (book->rewards.at(i).toObject().value(QStringLiteral("id")).toInteger() == id)
                        book->rewards.removeAt(i--);
            } else {
                // Only POSTs reach this point; any other action string, including an empty one,
                // gets 400.
                return refusal(QStringLiteral("Action inconnue."), 400);
            }
        }
        return FakeReply::json(demoCrmLoyalty(*book));
    });
}
