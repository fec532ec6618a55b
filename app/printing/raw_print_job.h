#pragma once

// Printing without a print server: raw ticket bytes straight to a network
// printer of the local network, a print view opened in the system browser,
// and the test ticket of a network printer.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

class QVTMobileApiClient;

// Ticket content that cannot be decoded (bad Base64, an unusable address).
struct QVTMalformedContent : std::exception
{
    const char *what() const noexcept override { return "malformed print content"; }
};

// The time limits of a raw job; tests shorten them.
struct QVTRawPrintLimits
{
    std::chrono::milliseconds flush{8000};
    std::chrono::milliseconds close{8000};
};
QVTRawPrintLimits &qvtRawPrintLimits();

// The IPv4 address (host byte order) of a private or link-local printer
// (10/8, 172.16/12, 192.168/16, 169.254/16) written as a dotted quad; none
// for anything else (names, IPv6, public or loopback addresses).
std::optional<quint32> qvtPrivatePrinterAddress(const QString &host);

// The French message of a failed connection or transfer, from the system's
// error number (macOS and Linux numbers alike); 0 when there is none.
QString qvtRawPrintErrorMessage(int error, const QString &hostAsReceived, int port);

// Sends the bytes to host:port and completes once they are delivered and the
// connection closed. Fails with QVTApiException (a port outside 1-65535
// first); the connection is gone either way.
QCoro::Task<> qvtSendRawPrintJob(QString host, qint64 port, QByteArray bytes);

// Opens a print view (http or https) in the system browser.
QCoro::Task<> qvtOpenPrintUrlOnDevice(QString url);

// GET /settings.php?action=ip_print_test&<fields>[&haccp=1]: the test ticket's bytes.
QCoro::Task<QByteArray> fetchIpPrinterTestTicket(QVTMobileApiClient &client, QList<QPair<QString, QString>> fields,
                                                 bool haccp);

// Base64 text decoded; QVTMalformedContent when it is not valid Base64.
QByteArray qvtDecodePrintBase64(const QString &text);
