// The printer directory calls.

#include "printing/mobile_api_client_printers.h"

#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "printing/desktop_print_relay.h"
#include "printing/device_print_settings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<QJsonObject> companyPrinters(QVTMobileApiClient &client, std::optional<QJsonObject> data)
{
    // Without data, the request asks for the list and passes the client's print channel as
    // "legacy_channel". The payload is always wrapped under the "printer_directory" action.
    const QJsonObject sent = data ? *data
                                  : QJsonObject{{u"action"_s, u"list"_s},
                                                {u"legacy_channel"_s, client.printChannel()}};
    RequestOptions options;
    options.body = QJsonObject{{u"action"_s, u"printer_directory"_s}, {u"data"_s, sent}};
    const ApiCallResult reply = co_await client.request(u"POST"_s, u"/settings.php"_s, options);
    co_return asMap(reply.data);
}

QCoro::Task<std::optional<QJsonObject>> localDesktopPrinterAgent(QVTMobileApiClient &client)
{
    // An inventory exists only when the client's relay is a DesktopPrintRelay. Any other relay, or
    // none, gives nullopt.
    auto *agent = dynamic_cast<DesktopPrintRelay *>(client.printRelay());
    if (!agent)
        co_return std::nullopt;
    co_return co_await agent->localPrinterInventory();
}

QCoro::Task<QList<QJsonObject>> desktopPrinterAgents(QVTMobileApiClient &client)
{
    const QJsonObject data{{u"action"_s, u"relay_printers"_s}};
    const QJsonObject reply = co_await companyPrinters(client, data);
    // qvtMapList coerces the reply's "agents" value into a list of objects.
    co_return qvtMapList(reply.value("agents"_L1));
}

// Gathers the IP printers of the three kinds into one entry per host, port and paper width. For
// example, if the receipt kind is "ip" on host "h" port 9100 and the preparation kind is "same",
// both kinds yield that printer. The result is one entry named "Imprimante Caisse" with types
// ["receipt","preparation"].
QList<QJsonObject> qvtLegacyNetworkPrintersFromRecord(const QJsonObject &record)
{
    struct Kind
    {
        QString key;
        QString name;
    };
    const QList<Kind> kinds{{u"receipt"_s, u"Caisse"_s}, {u"preparation"_s, u"Préparation"_s},
                            {u"haccp"_s, u"HACCP"_s}};
    QList<QString> order;
    QHash<QString, QJsonObject> merged;
    for (const Kind &kind : kinds) {
        const QJsonObject profile = qvtDevicePrintProfileFromRecord(record, kind.key).toObject();
        if (qvtString(profile.value("method"_L1)) != "ip"_L1)
            continue;
        for (const QJsonObject &printer : qvtMapList(profile.value("printers"_L1))) {
            // Printers whose host is blank, the extra preparation printers included, are skipped.
            if (qvtString(printer.value("host"_L1)).trimmed().isEmpty())
                continue;
            const auto stored = [&](const char *key) {
                const QJsonValue value = printer.value(QLatin1String(key));
                // A missing field counts as null, so a missing port and a null port produce the
                // same key.
                return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
            };
            // The key is the compact JSON text of [host, port, paper_width]. A port stored as
            // "9100" and one stored as 9100 therefore make two separate entries.
            const QString key = QString::fromUtf8(
                QJsonDocument(QJsonArray{stored("host"), stored("port"), stored("paper_width")})
                    .toJson(QJsonDocument::Compact));
            if (!merged.contains(key)) {
                // The first kind to find a printer sets its name and the rest of its fields. Later
                // kinds only add to "types".
                QJsonObject entry = printer;
                entry.insert(u"method"_s, u"ip"_s);
                entry.insert(u"name"_s, QString(u"Imprimante "_s + kind.name));
                entry.insert(u"types"_s, QJsonArray{});
                merged.insert(key, entry);
                order.append(key);
            }
            QJsonObject &entry = merged[key];
            QJsonArray types = entry.value("types"_L1).toArray();
            types.append(kind.key);
            entry.insert(u"types"_s, types);
        }
    }
    QList<QJsonObject> out;
    // The order list keeps the first-seen order, which the QHash alone does not keep.
    for (const QString &key : std::as_const(order))
        out.append(merged.value(key));
    return out;
}

QCoro::Task<QList<QJsonObject>> legacyNetworkPrinters(QVTMobileApiClient &client)
{
    Q_UNUSED(client);
    // The client is not used. The printers come only from this device's stored settings.
    const QJsonObject record = co_await devicePrintSettings();
    co_return qvtLegacyNetworkPrintersFromRecord(record);
}
