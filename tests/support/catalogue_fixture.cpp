/*
 * Builds fixture data and fake-backend routes for the catalogue tests. It provides a PNG
 * generator, an order JSON with an embedded catalogue, and handlers registered on a FakeBackend
 * for order-line writes, photos and one large inventory rayon. Small helpers filter the recorded
 * requests, capture notices and click dialog buttons. The order endpoints call the supplied order
 * function on every request, so a test can change what it returns between requests.
 * qvtCollectNotices installs a presenter that stays until the test resets it.
 */
#include "catalogue_fixture.h"

#include "client/notices.h"
#include "fake_backend.h"
#include "frame/white_site_dialog.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Fills the square with the colour, then paints a darker disc over the middle 60% so each picture
// is more than a flat fill, and encodes it as PNG in memory; for side 64 the disc's box starts at
// 12.8 and spans 38.4.
QByteArray qvtSamplePng(const QColor &color, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color.darker(160));
    p.drawEllipse(QRectF(side * 0.2, side * 0.2, side * 0.6, side * 0.6));
    // Painting is ended before the image is encoded so the disc is part of what gets saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

namespace {

// The uuid is derived from the id, so option 92 gets "opt-92", the same value the order's line
// carries in uuid_option.
QJsonObject fixtureOption(qint64 id, const QString &name, double price)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, name}, {u"price"_s, price}, {u"uuid"_s, u"opt-%1"_s.arg(id)}};
}

// has_options follows from whether any groups were given, so products built without groups report
// false; stock_label is the same for every product.
QJsonObject fixtureProduct(qint64 id, const QString &name, double price, QJsonArray rayons, QJsonArray groups = {})
{
    return QJsonObject{{u"id"_s, id},
                       {u"name"_s, name},
                       {u"price"_s, price},
                       {u"rayon_ids"_s, rayons},
                       {u"has_options"_s, !groups.isEmpty()},
                       {u"option_groups"_s, groups},
                       {u"stock_label"_s, u"disponible"_s}};
}

} // namespace

QJsonObject qvtCatalogueOrderJson(qint64 id, const QString &type)
{
    // Only the Burger gets these groups; they use types 1, 2 and 3, with group 1 required, group 2
    // capped by max_choices 2, and group 3 flagged edit_only.
    const QJsonArray burgerGroups{
        QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Cuisson"_s}, {u"type"_s, 1}, {u"required"_s, true},
                    {u"options"_s, QJsonArray{fixtureOption(91, u"Saignant"_s, 0), fixtureOption(92, u"À point"_s, 0)}}},
        QJsonObject{{u"id"_s, 2}, {u"name"_s, u"Suppléments"_s}, {u"type"_s, 2}, {u"max_choices"_s, 2},
                    {u"options"_s, QJsonArray{fixtureOption(93, u"Cheddar"_s, 1.5), fixtureOption(94, u"Bacon"_s, 2.0)}}},
        QJsonObject{{u"id"_s, 3}, {u"name"_s, u"Sans"_s}, {u"type"_s, 3}, {u"edit_only"_s, true},
                    {u"options"_s, QJsonArray{fixtureOption(95, u"Oignons"_s, 0)}}},
    };
    // A parent_id of 0 marks a top-level rayon; 11 is nested under 1.
    const QJsonArray rayons{
        QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Burgers"_s}, {u"parent_id"_s, 0}},
        QJsonObject{{u"id"_s, 11}, {u"name"_s, u"Veggie"_s}, {u"parent_id"_s, 1}},
        QJsonObject{{u"id"_s, 2}, {u"name"_s, u"Boissons"_s}, {u"parent_id"_s, 0}},
    };
    // Cookie has an empty rayon_ids, so it sits in no rayon, and Veggie burger sits only in the
    // sub-rayon 11.
    const QJsonArray products{
        fixtureProduct(9, u"Burger"_s, 9.0, {1}, burgerGroups),
        fixtureProduct(10, u"Cola"_s, 2.5, {2}),
        fixtureProduct(12, u"Veggie burger"_s, 10.0, {11}),
        fixtureProduct(13, u"Cookie"_s, 2.0, {}),
    };
    // The line's product_id 500 is the line's own id, while article_id 9 points at the Burger; its
    // option names option 92 both by id and by uuid.
    const QJsonArray items{QJsonObject{
        {u"product_id"_s, 500}, {u"article_id"_s, 9}, {u"name"_s, u"Burger"_s}, {u"quantity"_s, 1}, {u"unit_price"_s, 9.0},
        {u"options"_s, QJsonArray{QJsonObject{{u"option_id"_s, 92}, {u"uuid_option"_s, u"opt-92"_s},
                                              {u"base"_s, u"Cuisson"_s}, {u"value"_s, u"À point"_s}, {u"price"_s, 0}}}}}};
    // The reference is built from the id, e.g. 42 gives "R42"; type is passed through unchanged.
    return QJsonObject{{u"id"_s, id},
                       {u"reference"_s, u"R%1"_s.arg(id)},
                       {u"mode"_s, u"sp"_s},
                       {u"type"_s, type},
                       {u"payment_status"_s, 0},
                       {u"article_display_mode"_s, u"simple"_s},
                       {u"items"_s, items},
                       {u"catalog_rayons"_s, rayons},
                       {u"catalog_products"_s, products}};
}

// Each reply starts from a copy of extra, so an "ok" or "order" key given in extra is overwritten
// by the inserts below.
void qvtServeOrderItemEndpoints(FakeBackend &backend, std::function<QJsonObject()> order, QJsonObject extra)
{
    for (const char *endpoint : {"/order_item_add.php", "/order_item_update.php", "/order_item_delete.php",
                                 "/order_custom_item_add.php"}) {
        backend.on("POST", FakeBackend::api(QString::fromLatin1(endpoint)), [order, extra](const FakeRequest &) {
            QJsonObject reply = extra;
            reply.insert(u"ok"_s, true);
            // order() is evaluated at reply time, not at registration, so each request sees the
            // test's current order.
            reply.insert(u"order"_s, order());
            return FakeReply::json(reply);
        });
    }
}

// n runs from 1 to count inclusive; held routes set neverAnswer and carry no body or headers.
void qvtServeCataloguePhotos(FakeBackend &backend, int count, bool held)
{
    for (int n = 1; n <= count; ++n) {
        FakeReply reply;
        if (held) {
            reply.neverAnswer = true;
        } else {
            // Hue steps by 37 degrees modulo 360, so n 1 gives 37 and n 10 gives 10, giving
            // neighbouring photos different colours; side keeps its default of 64.
            reply.body = qvtSamplePng(QColor::fromHsv((n * 37) % 360, 160, 220));
            reply.headers = {{"content-type", "image/png"}};
        }
        backend.on("GET", u"/photos/%1.png"_s.arg(n), reply);
    }
}

// Article i uses photo 1 + i % 40, so only photos 1 to 40 are referenced: i 39 gives 40 and i 40
// wraps to 1.
void qvtServeOneLargeRayon(FakeBackend &backend, int count)
{
    QJsonArray articles;
    for (int i = 1; i <= count; ++i)
        articles.append(QJsonObject{{u"id"_s, i},
                                    {u"nom"_s, u"Article %1 maison"_s.arg(i)},
                                    {u"prix_label"_s, u"%1.50"_s.arg(i % 30)},
                                    {u"image"_s, u"/photos/%1.png"_s.arg(1 + i % 40)},
                                    {u"stock"_s, i % 7 == 0 ? 0 : 1},
                                    {u"stock_label"_s, u"disponible"_s}});
    const QJsonObject articlesReply{{u"articles"_s, articles}};
    const QJsonObject rayonsReply{{u"rayons"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"nom"_s, u"Grand rayon"_s}}}}};
    // One GET route answers both reads: mode "rayons" gets the rayon list, and any other or
    // missing mode gets the articles.
    backend.on("GET", FakeBackend::api(u"/inventory_articles.php"_s), [articlesReply, rayonsReply](const FakeRequest &req) {
        return FakeReply::json(req.queryValue(u"mode"_s) == u"rayons" ? rayonsReply : articlesReply);
    });
}

// Keeps only the "/admin/ajax.php" requests whose "f" query value equals endpoint, in the order
// requestsTo returns them.
QList<FakeRequest> qvtAjaxRequests(const FakeBackend &backend, const QString &endpoint)
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : backend.requestsTo(u"/admin/ajax.php"_s)) {
        if (r.queryValue(u"f"_s) == endpoint)
            out.append(r);
    }
    return out;
}

std::shared_ptr<QStringList> qvtCollectNotices()
{
    auto notices = std::make_shared<QStringList>();
    // The lambda shares ownership of the list, so the list lives as long as either the presenter
    // or the test holds it; the parent object and tone are ignored.
    qvtSetNoticePresenter([notices](QObject *, const QString &text, QVTNoticeTone) { notices->append(text); });
    return notices;
}

// Only the current DialogRoute is searched; the first button whose text matches exactly is
// clicked, and false means no route or no match.
bool qvtClickDialogButton(const QString &text)
{
    DialogRoute *route = DialogRoute::current();
    if (!route)
        return false;
    for (QPushButton *b : route->findChildren<QPushButton *>()) {
        if (b->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    return false;
}
