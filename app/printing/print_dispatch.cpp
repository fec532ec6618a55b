// Print requests and the execution of their answers.

#include "printing/print_dispatch.h"

#include "client/api_exception.h"
#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/print_channel.h"
#include "printing/device_print_settings.h"
#include "printing/raw_print_job.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// ---- payload and requests ---------------------------------------------------

PrintPayload PrintPayload::fromApiJson(const QJsonObject &json)
{
    // Warnings that are not strings are skipped; a single "ip_printer" is used only when the
    // "ip_printers" list is empty.
    PrintPayload payload;
    payload.mode = qvtString(json.value("mode"_L1));
    payload.printUrl = qvtString(json.value("print_url"_L1));
    payload.message = qvtString(json.value("message"_L1));
    for (const QJsonValue &warning : json.value("print_warnings"_L1).toArray()) {
        if (warning.isString())
            payload.printWarnings.append(warning.toString());
    }
    payload.directoryJob = asMap(json.value("directory_job"_L1));
    payload.ticketUrl = json.value("ticket_url"_L1);
    payload.ipPrinters = qvtMapList(json.value("ip_printers"_L1));
    if (payload.ipPrinters.isEmpty() && json.contains("ip_printer"_L1))
        payload.ipPrinters.append(asMap(json.value("ip_printer"_L1)));
    payload.escposBase64 = qvtString(json.value("escpos_base64"_L1));
    return payload;
}

QJsonObject qvtOrderPrintBody(qint64 orderId, int printChannel, const PrintOrderOptions &options,
                              const QJsonValue &receiptProfile, const QJsonValue &preparationProfile)
{
    // "preparation_zone:12" becomes zone 12 with the context "preparation"; any other context is
    // trimmed and sent as it is.
    static const QRegularExpression zonePattern(u"^preparation_zone:(\\d+)$"_s);
    QString context = options.context;
    std::optional<qint64> zoneId;
    if (const auto match = zonePattern.match(context); match.hasMatch()) {
        zoneId = match.captured(1).toLongLong();
        context = u"preparation"_s;
    } else {
        context = context.trimmed();
    }
    QJsonObject body{
        {u"order_id"_s, orderId},
        {u"print_channel"_s, qvtNormalizePrintChannel(printChannel)},
        {u"supports_ip_print"_s, true},
        {u"supports_printer_directory"_s, true},
        {u"supports_partial_print"_s, true},
    };
    if (zoneId)
        body.insert(u"preparation_zone_id"_s, *zoneId);
    // The preparation profile goes only with the context "preparation"; every other context, empty
    // included, gets the receipt profile.
    body.insert(u"device_print_profile"_s, context == "preparation"_L1 ? preparationProfile : receiptProfile);
    if (options.paymentId)
        body.insert(u"payment_id"_s, *options.paymentId);
    if (options.preparationChangeId)
        body.insert(u"preparation_change_id"_s, *options.preparationChangeId);
    if (options.simplified)
        body.insert(u"simplified"_s, true);
    if (options.billing)
        body.insert(u"billing"_s, *options.billing);
    // An empty context is left out of the body.
    if (!context.isEmpty())
        body.insert(u"context"_s, context);
    return body;
}

QCoro::Task<PrintPayload> printOrder(QVTMobileApiClient &client, qint64 orderId, PrintOrderOptions options)
{
    QPointer<QVTMobileApiClient> alive(&client);
    // Both kinds are built from one read; only the one the context needs is sent.
    const QJsonObject record = co_await devicePrintSettings();
    // The client may be destroyed during the settings read; the request is then refused instead of
    // using it.
    if (!alive)
        throw QVTApiException(u"Session API absente."_s);
    RequestOptions request;
    request.body = qvtOrderPrintBody(orderId, client.printChannel(), options,
                                     qvtDevicePrintProfileFromRecord(record, u"receipt"_s),
                                     qvtDevicePrintProfileFromRecord(record, u"preparation"_s));
    const ApiCallResult reply = co_await client.request(u"POST"_s, u"/order_print.php"_s, request);
    co_return PrintPayload::fromApiJson(asMap(reply.data));
}

QCoro::Task<PrintPayload> comptabilitePrintDispatch(QVTMobileApiClient &client, QString printUrl)
{
    printUrl = printUrl.trimmed();
    // A blank URL throws before any settings are read.
    if (printUrl.isEmpty())
        throw QVTApiException(u"URL d'impression manquante."_s);
    QPointer<QVTMobileApiClient> alive(&client);
    const QJsonValue profile = co_await devicePrintProfile(u"receipt"_s);
    if (!alive)
        throw QVTApiException(u"Session API absente."_s);
    RequestOptions request;
    request.body = QJsonObject{
        {u"print_url"_s, printUrl},
        {u"print_channel"_s, qvtNormalizePrintChannel(client.printChannel())},
        {u"supports_ip_print"_s, true},
        {u"supports_printer_directory"_s, true},
        {u"device_print_profile"_s, profile},
    };
    const ApiCallResult reply = co_await client.request(u"POST"_s, u"/comptabilite_print_dispatch.php"_s, request);
    co_return PrintPayload::fromApiJson(asMap(reply.data));
}

// ---- results ------------------------------------------------------------------

std::optional<QString> ticketPrintWarning(const QStringList &errors, qint64 successes)
{
    // No errors gives none; errors with at least one success give them joined as a warning; errors
    // with no success throw. One error line with 0 successes throws that line.
    if (errors.isEmpty())
        return std::nullopt;
    const QString joined = errors.join(u'\n');
    if (successes != 0)
        return joined;
    throw QVTApiException(joined);
}

void qvtShowTicketPrintNotice(QObject *context, const std::optional<QString> &warning)
{
    if (!warning)
        qvtShowNotice(context, u"Ticket imprimé"_s, QVTNoticeTone::success);
    else
        qvtShowNotice(context, u"Ticket envoyé aux imprimantes disponibles.\n"_s + *warning, QVTNoticeTone::warning);
}

namespace {

// One printer's failure line: label, " — ", reason.
QString dispatchFailureLine(const QString &label, std::exception_ptr failure)
{
    // Rethrows to classify: API errors keep their message, unreadable content and any other
    // failure get fixed texts.
    QString reason;
    try {
        std::rethrow_exception(failure);
    } catch (const QVTApiException &e) {
        reason = e.message;
    } catch (const QVTMalformedContent &) {
        reason = u"Contenu du ticket illisible."_s;
    } catch (...) {
        reason = u"Envoi du ticket impossible."_s;
    }
    return label + u" — "_s + reason;
}

// Query items of a URL, decoded, in order.
QueryItems dispatchQueryOf(const QUrl &url)
{
    QueryItems items;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        items.append({key, value});
    return items;
}

// Replaces the first item of the key (dropping the others) or appends it.
void dispatchSetQuery(QueryItems &items, const QString &key, const QString &value)
{
    bool done = false;
    // i advances only past kept items: [(a,1),(b,2),(a,3)] with a=9 gives [(a,9),(b,2)].
    for (qsizetype i = 0; i < items.size();) {
        if (items[i].first != key) {
            ++i;
        } else if (!done) {
            items[i].second = value;
            done = true;
            ++i;
        } else {
            items.removeAt(i);
        }
    }
    if (!done)
        items.append({key, value});
}

void dispatchRemoveQuery(QueryItems &items, const QString &key)
{
    items.removeIf([&](const auto &item) { return item.first == key; });
}

bool dispatchSameOrigin(const QUrl &a, const QUrl &b)
{
    const int defaultPort = a.scheme() == "https"_L1 ? 443 : 80;
    return !a.scheme().isEmpty() && !a.host().isEmpty() && a.scheme() == b.scheme()
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort) == b.port(b.scheme() == "https"_L1 ? 443 : 80);
}

// The print view a print URL names, checked against the client's base URL:
// the segment, or none when it is not one of `views` at the API's path.
std::optional<QString> dispatchPrintView(const QVTMobileApiClient &client, const QString &printUrl,
                                         const QStringList &views, bool checkOrigin)
{
    const QUrl url(printUrl, QUrl::StrictMode);
    const QUrl base(client.baseUrl());
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    if (checkOrigin && !dispatchSameOrigin(url, base))
        return std::nullopt;
    const QString path = url.path();
    const QString segment = path.section(u'/', -1);
    if (!views.contains(segment))
        return std::nullopt;
    QString basePath = base.path();
    // Trailing slashes are dropped so "/api/" and "/api" both expect "/api/segment"; an empty base
    // path expects "/segment".
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    if (path != basePath + u'/' + segment)
        return std::nullopt;
    return segment;
}

const QStringList &dispatchDirectoryViews()
{
    static const QStringList views{u"ticket_caisse_print_view.php"_s, u"ticket_preparation_print_view.php"_s,
                                   u"ticket_z_print_view.php"_s, u"ticket_z_periodique_print_view.php"_s};
    return views;
}

} // namespace

// Fetches the directory job of a payload that came without one.
static QCoro::Task<QJsonObject> fetchDirectoryJob(QVTMobileApiClient &client, PrintPayload payload)
{
    // This path checks the origin as well as the view's path.
    const std::optional<QString> view = dispatchPrintView(client, payload.printUrl, dispatchDirectoryViews(), true);
    if (!view)
        throw QVTApiException(u"URL de ticket invalide."_s);
    QueryItems query = dispatchQueryOf(QUrl(payload.printUrl));
    // The token and autoprint are dropped and print_mode forced to default, before the view is
    // fetched through the client.
    dispatchRemoveQuery(query, u"token"_s);
    dispatchRemoveQuery(query, u"autoprint"_s);
    dispatchSetQuery(query, u"print_mode"_s, u"default"_s);
    QPointer<QVTMobileApiClient> alive(&client);
    const QString viewPath = u'/' + *view + u'?' + qvtEncodeQuery(query);
    const ApiCallResult ticket = co_await client.request(u"GET"_s, viewPath);
    if (!alive)
        throw QVTApiException(u"Session API absente."_s);
    RequestOptions request;
    // An undefined ticket_url is sent as null; the view's "message" becomes the ticket.
    request.body = QJsonObject{{u"ticket_url"_s, payload.ticketUrl.isUndefined() ? QJsonValue() : payload.ticketUrl},
                               {u"ticket"_s, asMap(ticket.data).value("message"_L1)}};
    const ApiCallResult job = co_await client.request(u"POST"_s, u"/printer_dispatch.php"_s, request);
    co_return asMap(job.data);
}

// One raw job; its failure line is appended to `errors` when it happens.
static QCoro::Task<bool> sendDirectoryIpJob(QJsonObject job, QStringList *errors)
{
    // The label falls back to "Imprimante " and the host; the bytes come from bytes_base64, else
    // escpos_base64; the port defaults to 9100.
    const QString host = qvtString(job.value("host"_L1));
    const QString label = qvtString(job.value("name"_L1), u"Imprimante "_s + host);
    std::exception_ptr failure;
    try {
        QString text = qvtString(job.value("bytes_base64"_L1));
        if (text.isEmpty())
            text = qvtString(job.value("escpos_base64"_L1));
        const QByteArray bytes = qvtDecodePrintBase64(text);
        const qint64 port = qvtInt(job.value("port"_L1), 9100);
        co_await qvtSendRawPrintJob(host, port, bytes);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Failure lines go to the caller's list, which outlives every task because the caller awaits
    // them all.
    errors->append(dispatchFailureLine(label, failure));
    co_return false;
}

static QCoro::Task<std::optional<QString>> handleDirectoryPrint(QVTMobileApiClient &client, PrintPayload payload)
{
    QJsonObject job = payload.directoryJob;
    // A job sent with the payload is used as it is; only a missing one is fetched.
    if (job.isEmpty())
        job = co_await fetchDirectoryJob(client, payload);
    // Only a "handled" of exactly true lets the print go on.
    if (job.value("handled"_L1) != QJsonValue(true))
        throw QVTApiException(u"La liste des imprimantes a changé. Relancez l’impression."_s);

    QStringList errors;
    for (const QJsonValue &error : job.value("errors"_L1).toArray())
        errors.append(qvtTextForm(error));
    // Jobs queued for the desktop software count as an error line, not as successes.
    if (qvtInt(job.value("queued"_L1)) > 0)
        errors.append(u"Impression en attente de reconnexion du logiciel QUORVANTE."_s);
    // Jobs the backend dispatched itself count as successes from the start.
    qint64 successes = qvtInt(job.value("dispatched"_L1));

    // Network printers all at once; the frame outlives them (awaited below).
    std::vector<QCoro::Task<bool>> ipJobs;
    for (const QJsonObject &ipJob : qvtMapList(job.value("ip_jobs"_L1)))
        ipJobs.push_back(sendDirectoryIpJob(ipJob, &errors));
    for (auto &task : ipJobs) {
        if (co_await std::move(task))
            ++successes;
    }

    // Browser jobs one after the other.
    QList<QJsonObject> browserJobs;
    // The job itself may be a browser print, besides each preparation zone's job.
    if (job.value("browser"_L1) == QJsonValue(true))
        browserJobs.append(job);
    for (const QJsonObject &zoneJob : qvtMapList(job.value("preparation_print_jobs"_L1))) {
        if (zoneJob.value("browser"_L1) == QJsonValue(true))
            browserJobs.append(zoneJob);
    }
    for (const QJsonObject &browserJob : browserJobs) {
        // A zone above 0 adds the zone id and the preparation-ticket flag to the address.
        const qint64 zone = qvtInt(browserJob.value("zone_id"_L1));
        const QString name = qvtTextForm(browserJob.value("browser_name"_L1)).trimmed();
        std::exception_ptr failure;
        try {
            // An invalid print URL fails this job with "Contenu du ticket illisible.".
            QUrl url(payload.printUrl, QUrl::StrictMode);
            if (!url.isValid())
                throw QVTMalformedContent{};
            QueryItems query = dispatchQueryOf(url);
            dispatchSetQuery(query, u"print_mode"_s, u"default"_s);
            dispatchSetQuery(query, u"autoprint"_s, u"1"_s);
            if (zone > 0) {
                dispatchSetQuery(query, u"preparation_zone_id"_s, QString::number(zone));
                dispatchSetQuery(query, u"preparation_ticket"_s, u"1"_s);
            }
            url.setQuery(qvtEncodeQuery(query), QUrl::StrictMode);
            const QString address = url.toString(QUrl::FullyEncoded);
            co_await qvtOpenPrintUrlOnDevice(address);
            ++successes;
        } catch (...) {
            failure = std::current_exception();
        }
        // Unnamed browser jobs are reported as "Impression système".
        if (failure)
            errors.append(dispatchFailureLine(name.isEmpty() ? u"Impression système"_s : name, failure));
    }
    // Nothing printed and nothing failed is no printed ticket either.
    if (successes <= 0 && errors.isEmpty())
        throw QVTApiException(u"Aucune imprimante n’a reçu le ticket."_s);
    co_return ticketPrintWarning(errors, successes);
}

// "80" is sent as "80.0", "57.5" as it is.
static QString paperWidthText(double width)
{
    // 80 gives "80", then "80.0"; 57.5 stays "57.5"; texts with an exponent get no suffix.
    QString text = QString::number(width, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += ".0"_L1;
    return text;
}

// The ESC/POS bytes of the print view for one paper width.
static QCoro::Task<QByteArray> loadTicket(QVTMobileApiClient &client, QString printUrl, double width)
{
    // Only these two views have ESC/POS content; the origin is not checked here, but the path must
    // still sit at the API's path.
    static const QStringList escposViews{u"ticket_caisse_print_view.php"_s, u"ticket_preparation_print_view.php"_s};
    const std::optional<QString> view = dispatchPrintView(client, printUrl, escposViews, false);
    if (!view)
        throw QVTApiException(u"URL de ticket invalide."_s);
    QueryItems query = dispatchQueryOf(QUrl(printUrl));
    dispatchRemoveQuery(query, u"token"_s);
    dispatchRemoveQuery(query, u"autoprint"_s);
    dispatchSetQuery(query, u"format"_s, u"escpos"_s);
    // A width of 0 (shared bytes or no width) sends no paper_width.
    if (width != 0)
        dispatchSetQuery(query, u"paper_width"_s, paperWidthText(width));
    const QString viewPath = u'/' + *view + u'?' + qvtEncodeQuery(query);
    const ApiCallResult reply = co_await client.request(u"GET"_s, viewPath);
    const QString text = qvtString(asMap(reply.data).value("escpos_base64"_L1));
    // An empty reply fails the whole group through printIpWidthGroup.
    if (text.isEmpty())
        throw QVTApiException(u"Contenu du ticket indisponible."_s);
    co_return qvtDecodePrintBase64(text);
}

// The printers of one paper width: one ticket load, then every printer at once.
// Each printer's failure line goes to its own slot of `lines`.
static QCoro::Task<> printIpWidthGroup(QVTMobileApiClient &client, QString printUrl, QString sharedBase64,
                                       double width, QList<QPair<int, QJsonObject>> printers, QStringList *lines)
{
    const auto labelOf = [](const QJsonObject &printer) {
        const QString host = qvtString(printer.value("host"_L1));
        const qint64 port = qvtInt(printer.value("port"_L1), 9100);
        return qvtString(printer.value("name"_L1), u"Imprimante "_s + host + u':' + QString::number(port));
    };
    QByteArray bytes;
    std::exception_ptr loadFailure;
    try {
        // Shared bytes are decoded once here; otherwise the group fetches its own ticket for its
        // width.
        if (sharedBase64.isEmpty())
            bytes = co_await loadTicket(client, printUrl, width);
        else
            bytes = qvtDecodePrintBase64(sharedBase64);
    } catch (...) {
        loadFailure = std::current_exception();
    }
    // A failed load gives every printer of the group the same reason, and none is sent to.
    if (loadFailure) {
        for (const auto &[index, printer] : printers)
            (*lines)[index] = dispatchFailureLine(labelOf(printer), loadFailure);
        co_return;
    }
    std::vector<QCoro::Task<bool>> sends;
    for (const auto &[index, printer] : printers) {
        // The lambda takes its inputs by value, so they live in its own frame; it writes only its
        // printer's slot, and only on failure.
        sends.push_back([](QJsonObject p, QByteArray b, QString label, QString *line) -> QCoro::Task<bool> {
            std::exception_ptr failure;
            try {
                const QString host = qvtString(p.value("host"_L1));
                const qint64 port = qvtInt(p.value("port"_L1), 9100);
                co_await qvtSendRawPrintJob(host, port, b);
                co_return true;
            } catch (...) {
                failure = std::current_exception();
            }
            *line = dispatchFailureLine(label, failure);
            co_return false;
        }(printer, bytes, labelOf(printer), &(*lines)[index]));
    }
    for (auto &task : sends)
        co_await std::move(task);
}

static QCoro::Task<std::optional<QString>> handleIpPrint(QVTMobileApiClient &client, PrintPayload payload)
{
    const QList<QJsonObject> &printers = payload.ipPrinters;
    // Nothing to print to is a failure, not a printed ticket.
    if (printers.isEmpty())
        throw QVTApiException(u"Aucune imprimante réseau configurée."_s);
    // The list keeps its size while the groups hold pointers into it; successful slots stay empty.
    QStringList lines(printers.size()); // a failure line per printer, in their order
    // With shared bytes every printer is one group; otherwise a group per width.
    QList<double> widths;
    QHash<double, QList<QPair<int, QJsonObject>>> groups;
    for (int i = 0; i < printers.size(); ++i) {
        // Widths 80, 58, 80 give the groups 80: [0, 2] and 58: [1], run in that order of first
        // appearance.
        const double width = payload.escposBase64.isEmpty() ? qvtDouble(printers[i].value("paper_width"_L1)) : 0;
        if (!groups.contains(width))
            widths.append(width);
        groups[width].append({i, printers[i]});
    }
    std::vector<QCoro::Task<>> runs;
    // The groups run concurrently; lines outlives them because all are awaited before it is read.
    for (double width : widths)
        runs.push_back(printIpWidthGroup(client, payload.printUrl, payload.escposBase64, width, groups[width], &lines));
    for (auto &run : runs)
        co_await std::move(run);
    lines.removeAll(QString());
    // Only failure lines remain: with 3 printers and 1 failure, the successes are 2 and the line
    // becomes a warning.
    co_return ticketPrintWarning(lines, printers.size() - lines.size());
}

QCoro::Task<> qvtHandlePrintPayloadForMobile(QString message, QString mode, QString printUrl)
{
    // The agent and expedy modes do nothing on the device; default and escpos open printUrl; any
    // other mode needs a non-empty URL, or throws the message.
    mode = mode.trimmed().toLower();
    printUrl = printUrl.trimmed();
    if (mode == "agent"_L1 || mode == "expedy"_L1)
        co_return;
    if (mode != "default"_L1 && mode != "escpos"_L1 && printUrl.isEmpty())
        throw QVTApiException(message);
    co_await qvtOpenPrintUrlOnDevice(printUrl);
}

QCoro::Task<std::optional<QString>> handleTicketPrint(QVTMobileApiClient &client, PrintPayload payload)
{
    // "directory" and "ip" are compared as sent; other modes are lower-cased further down.
    if (payload.mode == "directory"_L1)
        co_return co_await handleDirectoryPrint(client, std::move(payload));
    if (payload.mode == "ip"_L1)
        co_return co_await handleIpPrint(client, std::move(payload));
    const QString message =
        payload.message.isEmpty() ? u"Configuration d'impression invalide."_s : payload.message;
    co_await qvtHandlePrintPayloadForMobile(message, payload.mode, payload.printUrl);
    // The payload's own warnings are used only by the device-opening modes.
    if (payload.printWarnings.isEmpty())
        co_return std::nullopt;
    co_return payload.printWarnings.join(u'\n');
}

// ---- kitchen prints after order changes -------------------------------------

QCoro::Task<> printAfterPreparation(QVTMobileApiClient &client, qint64 orderId, QVTPrintNoticeCallback notice,
                                    std::optional<qint64> preparationChangeId)
{
    // Every failure becomes a notice: nothing escapes, since the task is launched detached.
    QPointer<QVTMobileApiClient> alive(&client);
    QString error;
    std::optional<QString> warning;
    try {
        PrintOrderOptions options;
        options.context = u"preparation"_s;
        options.preparationChangeId = preparationChangeId;
        PrintPayload payload = co_await printOrder(client, orderId, options);
        // A client gone after the request ends silently, without printing or notice.
        if (!alive)
            co_return;
        warning = co_await handleTicketPrint(client, std::move(payload));
    } catch (const QVTApiException &e) {
        // A blank message is replaced by the generic text.
        error = e.message.trimmed().isEmpty() ? u"Impossible d’envoyer le ticket."_s : e.message;
    } catch (...) {
        error = u"Impossible d’envoyer le ticket."_s;
    }
    // Without a callback the outcome is dropped; a clean print gives no notice.
    if (!notice)
        co_return;
    if (!error.isEmpty())
        notice(error, QVTNoticeTone::danger);
    else if (warning)
        notice(*warning, QVTNoticeTone::warning);
}

void handlePreparationChangePrint(QVTMobileApiClient &client, const QJsonObject &reply, qint64 orderId,
                                  QVTPrintNoticeCallback notice)
{
    // A missing or non-positive change id means no kitchen print is due.
    const qint64 changeId = qvtInt(asMap(reply.value("preparation_change_print"_L1)).value("id"_L1));
    if (changeId <= 0)
        return;
    // Runs on its own; the caller's operation does not wait for it.
    QCoro::connect(printAfterPreparation(client, orderId, std::move(notice), changeId), &client, [] {});
}
