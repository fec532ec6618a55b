// Raw network printing, print views and the network printer's test ticket.

#include "printing/raw_print_job.h"

#include "client/api_exception.h"
#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "platform/raw_tcp_socket.h"
#include "platform/url_opener.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// One set of limits shared by every raw job, created on first use; tests assign to its fields, and
// each later job copies them onto its socket.
QVTRawPrintLimits &qvtRawPrintLimits()
{
    static QVTRawPrintLimits limits;
    return limits;
}

std::optional<quint32> qvtPrivatePrinterAddress(const QString &host)
{
    // Dotted quads only: the system's parser would also take "10.1" or hex.
    static const QRegularExpression dottedQuad(u"^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"_s);
    const QString text = host.trimmed();
    if (!dottedQuad.match(text).hasMatch())
        return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    const quint32 ip = address.toIPv4Address();
    const quint32 a = ip >> 24, b = (ip >> 16) & 0xFF;
    const bool allowed = a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)
                         || (a == 169 && b == 254);
    return allowed ? std::optional<quint32>(ip) : std::nullopt;
}

// The paired cases give one message for the same condition under its macOS and Linux numbers. Any
// number not listed falls back to a message naming the host as it was received, not the parsed
// address.
QString qvtRawPrintErrorMessage(int error, const QString &hostAsReceived, int port)
{
    switch (error) {
    case 1:
    case 13:
        return u"Accès au réseau local refusé."_s;
    case 50: case 51: case 64: case 65:     // macOS
    case 100: case 101: case 112: case 113: // Linux
        return u"Imprimante inaccessible sur le réseau local."_s;
    case 54:
    case 104:
        return u"Connexion interrompue par l’imprimante."_s;
    case 60:
    case 110:
        return u"Délai de connexion dépassé."_s;
    case 61:
    case 111:
        return u"Connexion refusée sur le port "_s + QString::number(port) + u'.';
    default:
        return u"Connexion impossible à l’adresse "_s + hostAsReceived + u" sur le port "_s + QString::number(port)
               + u'.';
    }
}

// Input is checked in the order address, port, bytes, so an empty ticket sent to a public address
// reports the address.
QCoro::Task<> qvtSendRawPrintJob(QString host, qint64 port, QByteArray bytes)
{
    const std::optional<quint32> address = qvtPrivatePrinterAddress(host);
    if (!address)
        throw QVTApiException(u"Adresse IP locale invalide."_s);
    if (port < 1 || port > 65535)
        throw QVTApiException(u"Port d’impression invalide."_s);
    if (bytes.isEmpty())
        throw QVTApiException(u"Contenu du ticket indisponible."_s);

    // Owned here: destroyed (and its connection with it) whatever the outcome.
    auto socket = std::make_unique<QVTRawTcpSocket>();
    socket->flushLimit = qvtRawPrintLimits().flush;
    socket->closeLimit = qvtRawPrintLimits().close;
    // The wait on the finished signal is set up before send is called, and the outcome awaited
    // below is the value that signal carries.
    auto finished = qCoro(socket.get(), &QVTRawTcpSocket::finished);
    socket->send(*address, quint16(port), std::move(bytes));
    const int outcome = co_await std::move(finished);
    socket.reset();
    if (outcome == QVTRawTcpSocket::Delivered)
        co_return;
    if (outcome == QVTRawTcpSocket::TimedOut)
        throw QVTApiException(u"L’imprimante ne répond pas."_s);
    // Any other outcome is taken as a system error number and worded by qvtRawPrintErrorMessage,
    // with the host as the caller gave it.
    throw QVTApiException(qvtRawPrintErrorMessage(outcome, host, int(port)));
}

QCoro::Task<> qvtOpenPrintUrlOnDevice(QString url)
{
    url = url.trimmed();
    if (url.isEmpty())
        throw QVTApiException(u"URL d'impression manquante."_s);
    // StrictMode makes malformed text invalid instead of silently corrected, so it fails the
    // validity test below.
    const QUrl parsed(url, QUrl::StrictMode);
    // Only web addresses are handed to the system: anything else could start
    // another program. Print addresses may carry a token: never logged.
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != "http"_L1 && scheme != "https"_L1) || parsed.host().isEmpty())
        throw QVTApiException(u"URL d'impression invalide."_s);
    if (!qvtOpenUrl(parsed))
        throw QVTApiException(u"Impossible d'ouvrir la fenêtre d'impression."_s);
    co_return;
}

QByteArray qvtDecodePrintBase64(const QString &text)
{
    // AbortOnBase64DecodingErrors makes any invalid character fail the whole decode instead of
    // being skipped; surrounding whitespace is trimmed first.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw QVTMalformedContent{};
    return *decoded;
}

QCoro::Task<QByteArray> fetchIpPrinterTestTicket(QVTMobileApiClient &client, QList<QPair<QString, QString>> fields,
                                                 bool haccp)
{
    // The caller's fields follow the action item in the order given, and haccp=1 is appended last
    // only when asked.
    QueryItems query{{u"action"_s, u"ip_print_test"_s}};
    query += fields;
    if (haccp)
        query.append({u"haccp"_s, u"1"_s});
    const QString path = u"/settings.php?"_s + qvtEncodeQuery(query);
    const ApiCallResult reply = co_await client.request(u"GET"_s, path);
    const QJsonObject map = asMap(reply.data);
    // bytes_base64 wins; escpos_base64 is read only when the first is missing or empty.
    QString text = qvtString(map.value("bytes_base64"_L1));
    if (text.isEmpty())
        text = qvtString(map.value("escpos_base64"_L1));
    if (text.isEmpty())
        throw QVTApiException(u"Ticket de test indisponible."_s);
    // A decoding failure is caught and replaced by a user-facing message, so bad Base64 reaches
    // callers as QVTApiException like the other failures here.
    try {
        co_return qvtDecodePrintBase64(text);
    } catch (const QVTMalformedContent &) {
    }
    throw QVTApiException(u"Ticket de test illisible."_s);
}
