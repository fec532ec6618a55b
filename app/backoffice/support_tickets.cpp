/*
 * Turns the support tickets list and detail replies into tickets, messages and key-to-label lists,
 * and supplies the statuses, priorities and categories used when a reply gives none. A decoded
 * JSON object and a parsed reply document both go through the same template builders. The two
 * differ only in how labels are read: a QJsonObject hands its keys back sorted, while the
 * document's fieldsInOrder keeps the order the reply wrote. Label lookups are linear scans over
 * the pairs, so the first matching key wins when keys repeat.
 */
#include "backoffice/support_tickets.h"

#include "client/json_coercion.h"
#include "client/reply_document.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

// A scan in list order, so the first pair with a duplicate key wins. For example, key "closed"
// against {("open","Ouvert")} returns the fallback, which is empty unless one is given.
QString qvtSupportLabelOf(const QVTSupportLabels &labels, const QString &key, const QString &fallback)
{
    for (const auto &entry : labels) {
        if (entry.first == key)
            return entry.second;
    }
    return fallback;
}

bool qvtSupportHasKey(const QVTSupportLabels &labels, const QString &key)
{
    for (const auto &entry : labels) {
        if (entry.first == key)
            return true;
    }
    return false;
}

// Kept in display order. The first pair, open/Ouvert, matches the defaults a QVTSupportTicket is
// declared with.
QVTSupportLabels qvtSupportDefaultStatuses()
{
    return {{u"open"_s, u"Ouvert"_s},
            {u"waiting_support"_s, u"En attente support"_s},
            {u"waiting_client"_s, u"En attente client"_s},
            {u"closed"_s, u"Résolu"_s}};
}

QVTSupportLabels qvtSupportDefaultPriorities()
{
    return {{u"low"_s, u"Basse"_s}, {u"normal"_s, u"Normale"_s}, {u"high"_s, u"Haute"_s}, {u"urgent"_s, u"Urgente"_s}};
}

QStringList qvtSupportDefaultCategories()
{
    return {u"Technique"_s, u"API"_s, u"Facturation"_s, u"Compte"_s, u"Autre"_s};
}

// An empty list stands for a reply that gave no labels, such as a non-object or an empty map, and
// only then do the defaults replace it. A non-empty list is returned as is and is never merged
// with the defaults.
QVTSupportLabels qvtSupportStatusesOrDefault(const QVTSupportLabels &held)
{
    return held.isEmpty() ? qvtSupportDefaultStatuses() : held;
}

QVTSupportLabels qvtSupportPrioritiesOrDefault(const QVTSupportLabels &held)
{
    return held.isEmpty() ? qvtSupportDefaultPriorities() : held;
}

QStringList qvtSupportCategoriesOrDefault(const QStringList &held)
{
    return held.isEmpty() ? qvtSupportDefaultCategories() : held;
}

QVTSupportTicket QVTSupportTicket::fromApiJson(const QJsonObject &json)
{
    QVTSupportTicket t;
    t.code = qvtString(json.value("code"_L1));
    t.subject = qvtString(json.value("subject"_L1));
    t.category = qvtString(json.value("category"_L1));
    // Unlike the other fields, these four pass the member's declared value ("open", "Ouvert",
    // "normal", "Normale") as qvtString's second argument.
    t.status = qvtString(json.value("status"_L1), t.status);
    t.status_label = qvtString(json.value("status_label"_L1), t.status_label);
    t.priority = qvtString(json.value("priority"_L1), t.priority);
    t.priority_label = qvtString(json.value("priority_label"_L1), t.priority_label);
    t.last_activity = qvtString(json.value("last_activity"_L1));
    t.requester_name = qvtString(json.value("requester_name"_L1));
    t.requester_email = qvtString(json.value("requester_email"_L1));
    t.created_at = qvtString(json.value("created_at"_L1));
    return t;
}

bool QVTSupportMessage::isSupport() const
{
    // Trimming and lowercasing make " Agent " count as support. Any other role, an empty one
    // included, reads as the establishment's.
    return sender_role.trimmed().toLower() == "agent"_L1;
}

QVTSupportMessage QVTSupportMessage::fromApiJson(const QJsonObject &json)
{
    QVTSupportMessage m;
    m.sender_role = qvtString(json.value("sender_role"_L1));
    m.sender_name = qvtString(json.value("sender_name"_L1));
    m.message = qvtString(json.value("message"_L1));
    m.attachment_path = qvtString(json.value("attachment_path"_L1));
    m.created_at = qvtString(json.value("created_at"_L1));
    return m;
}

QVTSupportLabels qvtSupportLabelsFrom(const QList<QPair<QString, QJsonValue>> &fields)
{
    QVTSupportLabels labels;
    // Keys and labels are taken as they come, so a blank label or a repeated key stays in the
    // list.
    for (const auto &field : fields)
        labels.append({qvtString(field.first), qvtString(field.second)});
    return labels;
}

QVTSupportLabels qvtSupportLabelsFrom(const QJsonValue &value)
{
    // Arrays, strings and null give an empty list, which the OrDefault helpers then swap for the
    // defaults.
    if (!value.isObject())
        return {};
    QList<QPair<QString, QJsonValue>> fields;
    const QJsonObject map = value.toObject();
    for (auto it = map.begin(); it != map.end(); ++it)
        fields.append({it.key(), it.value()});
    return qvtSupportLabelsFrom(fields);
}

namespace {

QStringList supportCategoriesFrom(const QJsonValue &value)
{
    QStringList categories;
    if (!value.isArray())
        return categories;
    // Entries that read as empty text are dropped, and the rest keep their order.
    for (const QJsonValue &element : value.toArray()) {
        const QString text = qvtString(element);
        if (!text.isEmpty())
            categories.append(text);
    }
    return categories;
}

// A decoded map sorts its keys, so its labels come in key order; a parsed
// reply gives them in the order it wrote them.
QVTSupportLabels supportLabelsOf(const QJsonObject &json, QLatin1StringView key)
{
    return qvtSupportLabelsFrom(json.value(key));
}

QVTSupportLabels supportLabelsOf(const QVTReplyDocument &document, QLatin1StringView key)
{
    return qvtSupportLabelsFrom(document.fieldsInOrder(key));
}

// This works for both QJsonObject and QVTReplyDocument because each offers value(). Overload
// resolution on supportLabelsOf then picks sorted or written label order.
template <typename Reply>
QVTSupportTicketsResult supportTicketsResultOf(const Reply &reply)
{
    QVTSupportTicketsResult r;
    r.tickets = qvtRecordList<QVTSupportTicket>(reply.value("tickets"_L1));
    r.categories = supportCategoriesFrom(reply.value("categories"_L1));
    r.statuses = supportLabelsOf(reply, "statuses"_L1);
    r.priorities = supportLabelsOf(reply, "priorities"_L1);
    return r;
}

template <typename Reply>
QVTSupportTicketDetailResult supportTicketDetailOf(const Reply &reply)
{
    QVTSupportTicketDetailResult r;
    r.ticket = QVTSupportTicket::fromApiJson(qvtMap(reply.value("ticket"_L1)));
    r.messages = qvtRecordList<QVTSupportMessage>(reply.value("messages"_L1));
    r.statuses = supportLabelsOf(reply, "statuses"_L1);
    r.priorities = supportLabelsOf(reply, "priorities"_L1);
    return r;
}

} // namespace

QVTSupportTicketsResult QVTSupportTicketsResult::fromApiJson(const QJsonObject &json)
{
    return supportTicketsResultOf(json);
}

// Use this entry point where the statuses or priorities must keep the order the reply gave them.
QVTSupportTicketsResult QVTSupportTicketsResult::fromDocument(const QVTReplyDocument &document)
{
    return supportTicketsResultOf(document);
}

QVTSupportTicketDetailResult QVTSupportTicketDetailResult::fromApiJson(const QJsonObject &json)
{
    return supportTicketDetailOf(json);
}

QVTSupportTicketDetailResult QVTSupportTicketDetailResult::fromDocument(const QVTReplyDocument &document)
{
    return supportTicketDetailOf(document);
}
