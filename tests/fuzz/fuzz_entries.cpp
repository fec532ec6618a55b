#include "fuzz_entries.h"

#include "backoffice/help_html.h"
#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/order.h"
#include "client/orders_result.h"
#include "client/realtime_parsing.h"
#include "client/reply_document.h"

#include <QJsonDocument>

namespace {

QByteArray fuzzBytes(QByteArrayView data)
{
    return QByteArray(data.data(), data.size());
}

// What every order must be, whatever it was read from.
void fuzzCheckOrder(const Order &order)
{
    if (order.mode != qvtNormalizeModeKey(order.mode))
        qFatal("order mode not normalised");
    if (order.cover_count && *order.cover_count < 1)
        qFatal("cover count below 1");
    if (order.paid_product_ids) {
        for (qint64 id : *order.paid_product_ids) {
            if (id <= 0)
                qFatal("paid product id not above 0");
        }
    }
    if (!order.article_display_mode.isEmpty() && order.article_display_mode != u"simple"
        && order.article_display_mode != u"image")
        qFatal("unknown article display mode");
}

} // namespace

void qvtFuzzOrdersReplyBytes(QByteArrayView data)
{
    const auto document = QVTReplyDocument::parse(fuzzBytes(data));
    if (!document)
        return;
    (void)document->refused();
    (void)document->text(QLatin1StringView("message"), QStringLiteral("Erreur API"));
    const QVTOrdersResult result = document->ordersResult();
    for (const Order &order : result.orders)
        fuzzCheckOrder(order);
    fuzzCheckOrder(document->order());
}

void qvtFuzzOrderRecordsJson(QByteArrayView data)
{
    const QJsonObject reply = asMap(decodeReplyText(decodeBodyText(fuzzBytes(data))));
    const QVTOrdersResult result = QVTOrdersResult::fromApiJson(reply);
    for (const Order &order : result.orders)
        fuzzCheckOrder(order);
    fuzzCheckOrder(Order::fromApiJson(asMap(reply.value(QLatin1StringView("order")))));
    fuzzCheckOrder(Order::fromApiJson(reply));
}

void qvtFuzzEventStream(QByteArrayView data)
{
    const QString body = QString::fromUtf8(data);
    if (foldEventStream(body) && !body.contains(QLatin1StringView("data:")))
        qFatal("event folded from a body without data");
}

void qvtFuzzSocketMessage(QByteArrayView data)
{
    if (const auto event = realtimeEventFromSocketText(QString::fromUtf8(data))) {
        if (event->type.isEmpty() || event->type == u"connected")
            qFatal("socket event without a usable type");
    }
    (void)establishmentWatchSignals(QString::fromUtf8(data));
}

void qvtFuzzHelpHtml(QByteArrayView data)
{
    const QString html = QString::fromUtf8(data);
    const QVTHelpHtmlRefusal input = qvtHelpHtmlInputRefusal(html);
    QVTHelpHtmlRefusal why = QVTHelpHtmlRefusal::none;
    const QList<QVTHelpHtmlNode> nodes = qvtHelpHtmlParse(html, nullptr, &why);
    if (input != QVTHelpHtmlRefusal::none && why != input)
        qFatal("answer over the input limits not refused for them");
    if (why != QVTHelpHtmlRefusal::none) {
        if (!nodes.isEmpty())
            qFatal("refused answer with nodes");
        return;
    }
    // The tree stops at its depth and its number of nodes.
    qsizetype count = 0;
    QList<QPair<const QVTHelpHtmlNode *, int>> pending;
    for (const QVTHelpHtmlNode &node : nodes)
        pending.append({&node, 1});
    while (!pending.isEmpty()) {
        const auto [node, depth] = pending.takeLast();
        ++count;
        if (depth > kHelpHtmlMaxDepth + 1)
            qFatal("answer tree deeper than its limit");
        if (!node->element && !node->children.isEmpty())
            qFatal("text node with children");
        for (const QVTHelpHtmlNode &child : node->children)
            pending.append({&child, depth + 1});
    }
    if (count > kHelpHtmlMaxNodes)
        qFatal("answer tree over its nodes");
    const QVTHelpHtmlPlan plan = qvtHelpHtmlPlan(nodes, QStringLiteral("#112233"));
    if (plan.refused()) {
        if (!plan.blocks.isEmpty())
            qFatal("refused plan with blocks");
        return;
    }
    // What is drawn is what was counted, within the limits.
    qsizetype widgets = 0;
    for (const QVTHelpHtmlBlock &block : plan.blocks) {
        switch (block.kind) {
        case QVTHelpHtmlBlock::Kind::text:
            ++widgets;
            if (block.html.size() > kHelpHtmlMaxRichText)
                qFatal("rich text over its limit");
            break;
        case QVTHelpHtmlBlock::Kind::image:
            ++widgets;
            (void)qvtHelpHtmlImageUrl(block.source, QStringLiteral("https://web.example"));
            break;
        case QVTHelpHtmlBlock::Kind::line:
            widgets += block.pieces.size() + 1;
            if (block.pieces.isEmpty())
                qFatal("line without pieces");
            break;
        }
    }
    if (widgets != plan.widgets || widgets > kHelpHtmlMaxWidgets)
        qFatal("widgets drawn not as counted");
}

const QVTFuzzTarget *qvtFuzzTargets(int *count)
{
    static const QVTFuzzTarget targets[] = {
        {"orders_reply_bytes", qvtFuzzOrdersReplyBytes},
        {"order_records_json", qvtFuzzOrderRecordsJson},
        {"event_stream", qvtFuzzEventStream},
        {"socket_message", qvtFuzzSocketMessage},
        {"help_html", qvtFuzzHelpHtml},
    };
    *count = int(std::size(targets));
    return targets;
}
