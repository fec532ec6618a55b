/*
 * Turns an Order, or a raw key, into what screens show: French labels and images for mode keys,
 * the status badge's label and colours, marketplace names, normalised delivery labels, reference
 * and customer text, a dashboard slot width and a role label. The three status accessors each call
 * statusLook, so label, text colour and background always come from the same switch case. Each
 * badge background is its text colour passed through qvtBadgeBackground. The functions are pure;
 * the only shared state is the static table built once inside the delivery-label normaliser.
 */
#include "order_display.h"

#include "catalog_records.h"
#include "json_coercion.h"
#include "order.h"
#include "palette.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Label, text colour and badge background are chosen together, so the three public accessors can
// never disagree for one order.
struct StatusLook
{
    QString label;
    QColor color;
    QColor background;
};

StatusLook statusLook(const Order &order)
{
    const auto look = [](const QString &label, const QColor &color) {
        return StatusLook{label, color, qvtBadgeBackground(color)};
    };
    const qint64 status = qvtIsMissedMarketplaceOrderStatus(order.status, order.type) ? 9 : order.status;
    switch (status) {
    case 1: return look(u"terminée"_s, QvtPalette::green);
    case 2: return look(u"en préparation"_s, QvtPalette::amber);
    case 3: return look(u"annulée par le client"_s, QvtPalette::red);
    case 4: return look(u"préparée"_s, QvtPalette::green);
    case 5: return look(u"livrée"_s, QvtPalette::green);
    case 6: return look(u"en livraison"_s, QvtPalette::amber);
    case 7: return look(u"annulée par le restaurant"_s, QvtPalette::red);
    case 8: return look(u"à accepter"_s, QvtPalette::amber);
    case 9: return look(u"manquée / rejetée"_s, QvtPalette::red);
    case 10: return look(u"servie"_s, QvtPalette::green);
    // Status 0, negative codes and codes above 10 land here. The text uses navy at 70% alpha, but
    // the background is derived from opaque navy, because qvtBadgeBackground replaces the alpha
    // anyway.
    default: {
        QColor navy = QvtPalette::navy;
        navy.setAlphaF(0.7f);
        return StatusLook{u"en cours"_s, navy, qvtBadgeBackground(QvtPalette::navy)};
    }
    }
}

// Also true for an empty string, since all_of over no characters holds. Only ASCII digits count;
// other Unicode digits make it false.
bool isDigitsOnly(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// The key is normalised first. Both restaurant-delivery keys share one label, and any other
// normalised key is shown upper-cased.
QString qvtModeLabel(const QString &modeKey)
{
    const QString key = qvtNormalizeModeKey(modeKey);
    if (key == u"sp")
        return u"Sur place"_s;
    if (key == u"ae")
        return u"À emporter"_s;
    if (key == u"del" || key == u"dbr")
        return u"Livraison par le restaurant"_s;
    if (key == u"dbu")
        return u"Livraison par Uber Eats"_s;
    if (key == u"dbd")
        return u"Livraison par Deliveroo"_s;
    if (key == u"dbp")
        return u"Livraison par la plateforme"_s;
    return key.toUpper();
}

// Every delivery key shares the delivery image, and an unknown key falls back to the default image
// asset.
QString qvtModeAsset(const QString &modeKey)
{
    const QString key = qvtNormalizeModeKey(modeKey);
    if (key == u"sp")
        return u"assets/images/sp.png"_s;
    if (key == u"ae")
        return u"assets/images/ae.png"_s;
    if (key == u"del" || key == u"dbr" || key == u"dbu" || key == u"dbd" || key == u"dbp")
        return u"assets/images/del.png"_s;
    return qvtDefaultImageAsset();
}

QString qvtOrderStatusLabelForOrder(const Order &order)
{
    return statusLook(order).label;
}

QColor qvtOrderStatusColorForOrder(const Order &order)
{
    return statusLook(order).color;
}

QColor qvtOrderStatusBgForOrder(const Order &order)
{
    return statusLook(order).background;
}

// Case and surrounding blanks are ignored. "web" is not a marketplace here, even though
// qvtMarketplaceName gives it a name.
bool qvtIsMarketplaceType(const QString &type)
{
    const QString t = type.trimmed().toLower();
    return t == u"uber" || t == u"ubereats" || t == u"deliveroo";
}

bool qvtIsMissedMarketplaceOrderStatus(qint64 status, const QString &type)
{
    return status == 9 && qvtIsMarketplaceType(type);
}

// Any unrecognised type, the empty string included, gets the combined name of both marketplaces.
QString qvtMarketplaceName(const QString &type)
{
    const QString t = type.trimmed().toLower();
    if (t == u"uber" || t == u"ubereats")
        return u"Uber Eats"_s;
    if (t == u"deliveroo")
        return u"Deliveroo"_s;
    if (t == u"web")
        return u"Site web"_s;
    return u"Uber Eats / Deliveroo"_s;
}

// A blank label returns the fallback untouched. Otherwise the whole trimmed, lower-cased text must
// equal one word of a row, and the first matching row wins. Unmatched text comes back trimmed with
// its own case, e.g. " Livraison Express " gives "Livraison Express".
QString qvtNormalizePlatformDeliveryLabel(const QString &label, const QString &fallback)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    static const struct
    {
        QStringList words;
        QString label;
    } table[] = {
        {{u"dbu"_s, u"uber"_s, u"ubereats"_s, u"uber eats"_s, u"livraison uber eats"_s, u"livraison par uber eats"_s},
         u"Livraison par Uber Eats"_s},
        {{u"dpd"_s, u"dbd"_s, u"deliveroo"_s, u"livraison deliveroo"_s, u"livraison par deliveroo"_s},
         u"Livraison par Deliveroo"_s},
        {{u"web"_s, u"site web"_s, u"commande web"_s}, u"Commande web"_s},
        {{u"dbp"_s, u"plateforme"_s, u"platforme"_s, u"platform"_s, u"livraison plateforme"_s,
          u"livraison par la plateforme"_s},
         u"Livraison par la plateforme"_s},
        {{u"dbr"_s, u"livraison restaurant"_s, u"livraison par le restaurant"_s}, u"Livraison par le restaurant"_s},
    };
    const QString lower = trimmed.toLower();
    for (const auto &row : table) {
        if (row.words.contains(lower))
            return row.label;
    }
    return trimmed;
}

// An absent or blank display reference falls back to the raw reference. A display reference that
// is present is returned trimmed.
QString qvtOrderDisplayReference(const Order &order)
{
    const QString display = order.reference_display.value_or(QString()).trimmed();
    return display.isEmpty() ? order.reference : display;
}

// client_short is tried before customer. A candidate is skipped when it is empty, "0", "client" in
// any case, or digits only. For example, client_short "1234" with customer " Table 4 " gives
// "Table 4". When both candidates are rejected, the result is an empty string.
QString qvtOrderCustomerText(const Order &order)
{
    for (const QString &candidate : {order.client_short.value_or(QString()).trimmed(), order.customer.trimmed()}) {
        if (candidate.isEmpty() || candidate == u"0" || candidate.compare(u"client", Qt::CaseInsensitive) == 0
            || isDigitsOnly(candidate)) {
            continue;
        }
        return candidate;
    }
    return QString();
}

// The slot gives up its share of the 10-unit gaps. For total 1000 and percent 50, f is 0.5 and the
// width is 500 − 5 = 495; percent 100 gives the whole total. The result is clamped to [0,
// max(total, 0)], so a negative total gives 0.
double qvtGridSlotWidth(double total, double percent)
{
    const double f = std::clamp(percent, 0.0, 100.0) / 100.0;
    const double width = total * f - (1 - f) * 10;
    return std::clamp(width, 0.0, std::max(total, 0.0));
}

// Numeric codes and names both match, in any case. Blank text gives the generic user label, and an
// unknown role is returned trimmed with its own case.
QString qvtRoleLabelLikeSite(const QString &role)
{
    const QString trimmed = role.trimmed();
    const QString r = trimmed.toLower();
    if (r.isEmpty())
        return u"Utilisateur"_s;
    if (r == u"1" || r == u"admin")
        return u"Admin"_s;
    if (r == u"2" || r == u"manager")
        return u"Manager"_s;
    if (r == u"3" || r == u"employe" || r == u"employé" || r == u"employee")
        return u"Employé"_s;
    if (r == u"4" || r == u"comptable")
        return u"Comptable"_s;
    return trimmed;
}
