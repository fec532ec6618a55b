#pragma once

// Print requests and the execution of their answers. The backend composes
// every document; its answer (a PrintPayload) says how this device completes
// the print: nothing to do, raw bytes to network printers, or a print view to
// open in the browser.

#include "client/notices.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class QVTMobileApiClient;

// The answer of every print endpoint, read leniently.
struct PrintPayload
{
    QString mode;                 // "directory", "ip", "default", "escpos", "agent", "expedy"…
    QString printUrl;
    QString message;
    QStringList printWarnings;    // the text elements of "print_warnings"
    QJsonObject directoryJob;
    QJsonValue ticketUrl;         // passed on unchanged
    QList<QJsonObject> ipPrinters;// "ip_printers", else the one "ip_printer"
    QString escposBase64;

    static PrintPayload fromApiJson(const QJsonObject &json);
};

struct PrintOrderOptions
{
    QString context; // "", "preparation" or "preparation_zone:<id>"
    std::optional<qint64> paymentId;
    std::optional<qint64> preparationChangeId;
    bool simplified = false;
    std::optional<QJsonObject> billing;
};

// POST /order_print.php.
QCoro::Task<PrintPayload> printOrder(QVTMobileApiClient &client, qint64 orderId, PrintOrderOptions options = {});
// The body printOrder sends (profile already built for the resulting context).
QJsonObject qvtOrderPrintBody(qint64 orderId, int printChannel, const PrintOrderOptions &options,
                              const QJsonValue &receiptProfile, const QJsonValue &preparationProfile);

// POST /comptabilite_print_dispatch.php; a blank URL fails before any request.
QCoro::Task<PrintPayload> comptabilitePrintDispatch(QVTMobileApiClient &client, QString printUrl);

// Executes a payload on this device: none when everything printed, a warning
// when some printers failed; QVTApiException when nothing could be printed.
QCoro::Task<std::optional<QString>> handleTicketPrint(QVTMobileApiClient &client, PrintPayload payload);

// Modes other than "directory" and "ip": open the print view, or nothing.
QCoro::Task<> qvtHandlePrintPayloadForMobile(QString message, QString mode, QString printUrl);

// The result of failure lines and successes: none without errors, the joined
// errors as a warning when something printed, else thrown.
std::optional<QString> ticketPrintWarning(const QStringList &errors, qint64 successes);

// "Ticket imprimé", or the warning after "Ticket envoyé aux imprimantes disponibles.".
void qvtShowTicketPrintNotice(QObject *context, const std::optional<QString> &warning);

using QVTPrintNoticeCallback = std::function<void(const QString &message, QVTNoticeTone tone)>;

// After an order-line operation: starts the kitchen print its reply asks for
// ("preparation_change_print"."id" > 0) and returns at once.
void handlePreparationChangePrint(QVTMobileApiClient &client, const QJsonObject &reply, qint64 orderId,
                                  QVTPrintNoticeCallback notice);
// Prints the kitchen ticket and reports through the callback; never throws.
QCoro::Task<> printAfterPreparation(QVTMobileApiClient &client, qint64 orderId, QVTPrintNoticeCallback notice,
                                    std::optional<qint64> preparationChangeId = std::nullopt);
