#include "inventory_article_display.h"

#include "client/app_settings.h"
#include "client/mobile_api_client.h"
#include "frame/theme.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

QString articleDisplayOrigin(const QString &baseUrl)
{
    const QUrl url(baseUrl.trimmed());
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return {};
    QString origin = scheme + u"://"_s + url.host();
    if (url.port() != -1)
        origin += u':' + QString::number(url.port());
    return origin;
}

} // namespace

// The stock_class text decides first: "warning" gives amber, "danger" gives red. Otherwise zero
// stock in "today" mode is amber, any nonzero stock (negative included) green, and zero in any
// other mode red.
QColor inventoryStockColor(const InventoryArticle &article)
{
    const QString cls = article.stock_class.toLower();
    if (cls.contains("warning"_L1))
        return KitColor::amber;
    if (cls.contains("danger"_L1))
        return KitColor::red;
    if (article.stock == 0 && article.stock_mode == u"today")
        return KitColor::amber;
    if (article.stock != 0)
        return KitColor::green;
    return KitColor::red;
}

QString inventoryApiOrigin(const QVTMobileApiClient *client)
{
    const QString origin = client ? articleDisplayOrigin(client->baseUrl()) : QString();
    if (!origin.isEmpty())
        return origin;
    QString web = qvtSetting("QVT_WEB_ORIGIN", u"https://quorvante.fr"_s).trimmed();
    while (web.endsWith(u'/'))
        web.chop(1);
    return web;
}

// A blank path gets the default product picture; http, https, protocol-relative and data:
// addresses come back unchanged; "/x.png" gives origin + "/x.png"; "./img/a.png" gives origin +
// "/shared_restaurants/img/a.png".
QString inventoryResolveArticleImageUrl(const QString &path, const QString &origin)
{
    QString p = path.trimmed();
    if (p.isEmpty())
        return origin + u"/shared_restaurants/images/product.png"_s;
    const QString lower = p.toLower();
    for (const char *prefix : {"http://", "https://", "//", "data:"}) {
        if (lower.startsWith(QLatin1String(prefix)))
            return p;
    }
    if (p.startsWith(u'/'))
        return origin + p;
    if (p.startsWith("./"_L1))
        p = p.mid(2);
    return origin + u"/shared_restaurants/"_s + p;
}
