#pragma once

// How every screen shows an order: French labels and images of the modes,
// status label and badge colours, marketplace names, reference and customer
// text; plus the dashboard's slot width and a user's role label.

#include <QColor>
#include <QString>

struct Order;

QString qvtModeLabel(const QString &modeKey);
QString qvtModeAsset(const QString &modeKey);

QString qvtOrderStatusLabelForOrder(const Order &order);
QColor qvtOrderStatusColorForOrder(const Order &order); // badge text
QColor qvtOrderStatusBgForOrder(const Order &order);    // badge background

bool qvtIsMarketplaceType(const QString &type);
bool qvtIsMissedMarketplaceOrderStatus(qint64 status, const QString &type);
QString qvtMarketplaceName(const QString &type);
QString qvtNormalizePlatformDeliveryLabel(const QString &label, const QString &fallback);

QString qvtOrderDisplayReference(const Order &order);
QString qvtOrderCustomerText(const Order &order);

// Width of a dashboard slot of `percent` of `total`, gaps of 10 included.
double qvtGridSlotWidth(double total, double percent);
QString qvtRoleLabelLikeSite(const QString &role);
