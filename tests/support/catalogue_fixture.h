#pragma once

// A sample catalogue embedded in an order for the order editor's tests and
// benchmarks, the backend's order line endpoints on the fake backend,
// photo routes serving real PNG pictures, at once or held, a large rayon
// of the Articles page's grid for its benchmarks; and the small helpers the
// catalogue pages' tests share.

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FakeBackend;
struct FakeRequest;

// A PNG picture of one colour with a darker disc, side × side.
QByteArray qvtSamplePng(const QColor &color, int side = 64);

// An order (id, type) whose catalogue holds: section 1 "Burgers" (sub-section
// 11 "Veggie"), section 2 "Boissons"; articles 9 "Burger" (9.00, a required
// single-choice "Cuisson" group 1 with options 91 "Saignant"/92 "À point",
// a "Suppléments" group 2 with quantities, max 2, options 93 "Cheddar" 1.50 /
// 94 "Bacon" 2.00, an edit-only group 3 "Sans" type 3 with 95 "Oignons"),
// 10 "Cola" (2.50, section 2, no options), 12 "Veggie burger" (section 11),
// 13 "Cookie" (no section); one line (id 500, article 9, "À point").
QJsonObject qvtCatalogueOrderJson(qint64 id = 42, const QString &type = QStringLiteral("caisse"));

// "/order_item_add.php", "/order_item_update.php", "/order_item_delete.php"
// and "/order_custom_item_add.php" answering {"ok": true, "order": order()}
// plus the extra keys given (a "preparation_change_print" for instance).
void qvtServeOrderItemEndpoints(FakeBackend &backend, std::function<QJsonObject()> order,
                                QJsonObject extra = {});

// "/photos/<n>.png" for n in 1..count on the backend's origin: a PNG each,
// or never answered while held.
void qvtServeCataloguePhotos(FakeBackend &backend, int count, bool held);

// "/inventory_articles.php" on the fake backend: the rayons read gets one
// rayon (1, "Grand rayon"), an articles read gets count articles
// "Article <n> maison" (photo "/photos/<1 + n % 40>.png", every seventh out
// of stock).
void qvtServeOneLargeRayon(FakeBackend &backend, int count);

// The requests the back office's gateway "/admin/ajax.php" got for one
// endpoint ("f"), oldest first.
QList<FakeRequest> qvtAjaxRequests(const FakeBackend &backend, const QString &endpoint);

// Shows every notice's text in the list returned instead of on screen
// (until qvtSetNoticePresenter({})).
std::shared_ptr<QStringList> qvtCollectNotices();

// Clicks the button of the shown dialog route with that text (false: none).
bool qvtClickDialogButton(const QString &text);
