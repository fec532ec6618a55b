#pragma once

// A reply body parsed once by a fast JSON reader, for the big replies (order
// lists): records are read straight from it, without building Qt JSON values
// first. The readers apply exactly the rules of the fromApiJson readers (they
// share them, record_readers.h); the one difference is that a number written
// with a fraction ("12.0") stays a real number here, as the coercion rules
// say, where Qt's decoder cannot tell it from 12.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QLatin1StringView>
#include <QString>

#include <initializer_list>
#include <memory>

struct Order;
struct QVTOrdersResult;

class QVTReplyDocument
{
public:
    // Nothing when the bytes are not one JSON map the fast reader takes
    // (empty, not JSON, malformed UTF-8, a lone surrogate, a number beyond
    // 64 bits, nesting deeper than 1024…): the caller then decodes the reply
    // the ordinary way, so odd replies keep their usual outcome.
    static std::shared_ptr<const QVTReplyDocument> parse(const QByteArray &bytes);
    ~QVTReplyDocument();

    // "ok" is exactly the boolean false.
    bool refused() const;
    // A top-level value as qvtString reads it.
    QString text(QLatin1StringView key, const QString &fallback = {}) const;
    // A top-level value as a Qt value (missing: undefined).
    QJsonValue value(QLatin1StringView key) const;
    // The whole reply as a Qt map.
    QJsonObject object() const;
    // The fields of a top-level map in the order the reply wrote them (Qt
    // maps sort their keys); empty when the value is not a map.
    QList<QPair<QString, QJsonValue>> fieldsInOrder(QLatin1StringView key) const;
    // Each map of the reply's "orders" list, in order, holding only the given
    // keys, as Qt maps: the few fields a list reads beside the orders.
    QList<QJsonObject> orderMaps(std::initializer_list<QLatin1StringView> keys) const;

    // The orders list reply (as QVTOrdersResult::fromApiJson) and the one
    // order of an order reply (its "order" map, as Order::fromApiJson).
    QVTOrdersResult ordersResult() const;
    Order order() const;

    struct Impl;

private:
    explicit QVTReplyDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
