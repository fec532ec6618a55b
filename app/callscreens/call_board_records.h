#pragma once

// The internal call board as the backend's call-board service sends it: the
// orders in preparation and the ready orders of one call screen for the
// business day.

#include <QJsonObject>
#include <QList>
#include <QString>

struct QVTCallBoardOrder
{
    qint64 id = 0;
    QString reference;
    QString display_reference;
    QString type; // the order's channel ("uber", "deliveroo", "web"...)
    QString mode; // normalised mode key ("sp", "ae", "del", "dbr", "dbu", "dbd", "dbp")
    int status_preparation = 0; // 1 in preparation, 2 ready
    QString logo_url;
    QString platform_label;

    static QVTCallBoardOrder fromApiJson(const QJsonObject &json);
};

struct QVTCallBoardResult
{
    QList<QVTCallBoardOrder> prepa;
    QList<QVTCallBoardOrder> ready;

    // Each of "prepa" and "ready": an array's object elements in order, other
    // elements skipped; any other value an empty list.
    static QVTCallBoardResult fromApiJson(const QJsonObject &json);
    bool isEmpty() const { return prepa.isEmpty() && ready.isEmpty(); }
};

// The number an order is called by: its display reference, else its
// reference, else its id (each trimmed); one leading "#" and the blanks
// around it removed.
QString qvtCallBoardNumber(const QVTCallBoardOrder &order);
