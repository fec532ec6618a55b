#pragma once

// The establishment's printer directory on the backend (list, save, delete,
// the desktop agents' printers, the agents' registration), this device's
// network printers as the directory's first entries, and the print agent of
// this computer as the directory sees it.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

class QVTMobileApiClient;

// POST /settings.php {"action": "printer_directory", "data": data}; without
// data the list ({"action": "list", "legacy_channel": the print channel}).
// The reply object.
QCoro::Task<QJsonObject> companyPrinters(QVTMobileApiClient &client, std::optional<QJsonObject> data = std::nullopt);

// The attached desktop agent's {"agent_id", "label", "printers"}, or none
// when no agent is attached.
QCoro::Task<std::optional<QJsonObject>> localDesktopPrinterAgent(QVTMobileApiClient &client);

// The directory's desktop agents ({"action": "relay_printers"}): the objects
// of its "agents".
QCoro::Task<QList<QJsonObject>> desktopPrinterAgents(QVTMobileApiClient &client);

// This device's network printers (receipt, preparation, HACCP profiles whose
// method is "ip"), merged by address and paper width.
QCoro::Task<QList<QJsonObject>> legacyNetworkPrinters(QVTMobileApiClient &client);
// The same from a device print settings record.
QList<QJsonObject> qvtLegacyNetworkPrintersFromRecord(const QJsonObject &record);
