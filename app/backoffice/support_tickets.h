#pragma once

// The establishment's support tickets: a ticket, a message of its
// conversation, the list and detail replies, and the labels and categories
// the pages fall back on when a reply gives none.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QVTReplyDocument;

// Key → label pairs in the order they came (the first is the fallback choice).
using QVTSupportLabels = QList<QPair<QString, QString>>;

// The label of a key, or the fallback when the key is absent.
QString qvtSupportLabelOf(const QVTSupportLabels &labels, const QString &key, const QString &fallback = {});
bool qvtSupportHasKey(const QVTSupportLabels &labels, const QString &key);

// The support defaults, in order.
QVTSupportLabels qvtSupportDefaultStatuses();
QVTSupportLabels qvtSupportDefaultPriorities();
QStringList qvtSupportDefaultCategories();
// The held labels, or the defaults when none are held.
QVTSupportLabels qvtSupportStatusesOrDefault(const QVTSupportLabels &held);
QVTSupportLabels qvtSupportPrioritiesOrDefault(const QVTSupportLabels &held);
QStringList qvtSupportCategoriesOrDefault(const QStringList &held);

struct QVTSupportTicket
{
    QString code;
    QString subject;
    QString category;
    QString status = QStringLiteral("open");
    QString status_label = QStringLiteral("Ouvert");
    QString priority = QStringLiteral("normal");
    QString priority_label = QStringLiteral("Normale");
    QString last_activity;
    QString requester_name;
    QString requester_email;
    QString created_at;

    static QVTSupportTicket fromApiJson(const QJsonObject &json);
};

struct QVTSupportMessage
{
    QString sender_role;
    QString sender_name;
    QString message;
    QString attachment_path;
    QString created_at;

    // Written by the support team ("agent", any case, spaces around).
    bool isSupport() const;
    static QVTSupportMessage fromApiJson(const QJsonObject &json);
};

// "statuses" / "priorities": a map read as key → label pairs; anything else
// reads as none.
QVTSupportLabels qvtSupportLabelsFrom(const QList<QPair<QString, QJsonValue>> &fields);
QVTSupportLabels qvtSupportLabelsFrom(const QJsonValue &value);

struct QVTSupportTicketsResult
{
    QList<QVTSupportTicket> tickets;
    QStringList categories;
    QVTSupportLabels statuses;
    QVTSupportLabels priorities;

    // Qt maps sort their keys: the labels then come in key order.
    static QVTSupportTicketsResult fromApiJson(const QJsonObject &json);
    // The labels in the order the reply wrote them.
    static QVTSupportTicketsResult fromDocument(const QVTReplyDocument &document);
};

struct QVTSupportTicketDetailResult
{
    QVTSupportTicket ticket;
    QList<QVTSupportMessage> messages;
    QVTSupportLabels statuses;
    QVTSupportLabels priorities;

    static QVTSupportTicketDetailResult fromApiJson(const QJsonObject &json);
    static QVTSupportTicketDetailResult fromDocument(const QVTReplyDocument &document);
};
