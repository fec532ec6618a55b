/*
 * Fetches a period's accounting record and downloads the backend's CSV export under a byte cap.
 * fetchComptabilite builds the query path and parses the JSON reply. fetchComptabiliteCsv accepts
 * only a link to the client's own export endpoint, moves the token from the query into headers and
 * does not follow redirects. ComptaCsvWatch gathers the body piece by piece, but keeps it only
 * while the reply's headers show a real CSV, and aborts once the cap is passed. After the reply
 * finishes, its outcome is mapped to one error message in a fixed order, or the bytes are returned
 * with their file name.
 */
#include "reports/mobile_api_client_compta.h"

#include "client/api_exception.h"
#include "client/http_text.h"
#include "client/mobile_api_client.h"
#include "platform/reply_watch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

using namespace Qt::Literals::StringLiterals;

namespace {

// The link check expects this name right after the base URL's path.
const QString kComptaExportName = u"comptabilite_export.php"_s;

// The export's body, kept as it comes up to its cap; the chunk clock
// restarts on each piece.
class ComptaCsvWatch : public ReplyLimitWatch
{
public:
    ComptaCsvWatch(QNetworkReply *reply, const Limits &limits, qint64 maxBytes)
        : ReplyLimitWatch(reply, limits)
        , m_maxBytes(maxBytes)
    {
    }
    // `keep` starts true, so pieces that arrive before the headers are judged are kept. The header
    // handler may then turn it off.
    QByteArray body;
    bool keep = true;
    bool tooLarge = false;

protected:
    // Every piece is read, so the reply drains even while its body is thrown away. With a cap of
    // 10 and a body of 8, a piece of 3 gives 11 > 10, so the body is cleared and the reply
    // aborted. A piece that fits is appended and reported through bodyProgress.
    void takeData() override
    {
        const QByteArray piece = reply()->readAll();
        if (keep) {
            if (body.size() + piece.size() > m_maxBytes) {
                body.clear();
                tooLarge = true; // before the abort, which resumes the waiter at once
                abortForCaller();
                return;
            }
            body += piece;
        }
        bodyProgress();
    }

private:
    qint64 m_maxBytes;
};

QVTApiException comptaCsvError(const QString &message)
{
    return QVTApiException(message);
}

} // namespace

// A period is sent only when both dates are non-blank after trimming.
QCoro::Task<QVTComptaResult> fetchComptabilite(QVTMobileApiClient &client, QString start, QString end)
{
    start = start.trimmed();
    end = end.trimmed();
    QString path = u"/comptabilite.php"_s;
    if (!start.isEmpty() && !end.isEmpty())
        path += u"?"_s + qvtEncodeQuery(QueryItems{{u"start"_s, start}, {u"end"_s, end}});
    auto pending = client.request(u"GET"_s, path);
    const ApiCallResult result = co_await std::move(pending);
    co_return QVTComptaResult::fromApiJson(asMap(result.data));
}

// The name may hold only letters, digits, "_" and "-". `filename="Export_2.CSV"` gives
// "Export_2.CSV", while a quoted name with a space or a dot inside falls back to
// "comptabilite.csv".
QString qvtComptaCsvFileName(const QByteArray &contentDisposition)
{
    static const QRegularExpression pattern(u"filename=\"([a-z0-9_-]+\\.csv)\""_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(contentDisposition));
    return match.hasMatch() ? match.captured(1) : u"comptabilite.csv"_s;
}

bool qvtIsComptaExportLink(const QUrl &link, const QString &baseUrl)
{
    const QUrl base(baseUrl);
    if (!link.isValid() || link.host().isEmpty() || !base.isValid())
        return false;
    if (!link.userInfo().isEmpty())
        return false;
    if (link.scheme().toLower() != base.scheme().toLower() || link.host().toLower() != base.host().toLower()
        || link.port(-1) != base.port(-1))
        return false;
    QString basePath = base.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    return link.path() == basePath + u"/"_s + kComptaExportName;
}

QCoro::Task<QVTComptaCsvFile> fetchComptabiliteCsv(QVTMobileApiClient &client, QUrl link, qint64 maxBytes)
{
    if (!qvtIsComptaExportLink(link, client.baseUrl()))
        throw comptaCsvError(u"Lien d’export CSV invalide."_s);
    const QString token = client.token();
    if (token.isEmpty())
        throw comptaCsvError(u"Session API absente."_s);
    // Any "token" parameter is removed, so the token is sent only in the two headers below.
    QUrlQuery query(link);
    query.removeAllQueryItems(u"token"_s);
    link.setQuery(query);
    QNetworkRequest request(link);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("accept", "text/csv");
    request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("X-Mobile-Token", token.toUtf8());
    QNetworkReply *reply = client.httpClient()->get(request);
    QPointer<QNetworkReply> guard(reply);
    ReplyLimitWatch::Limits limits{client.connectLimit, client.headersLimit, client.bodyLimit, true};
    auto *watch = new ComptaCsvWatch(reply, limits, maxBytes);
    // The verdict is taken as the headers arrive, so the body of an error reply is never stored.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, watch, [watch, reply] {
        // Only a 200 "text/csv" reply that is not the error file is kept.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString type = QString::fromLatin1(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())
                                 .section(u';', 0, 0)
                                 .trimmed()
                                 .toLower();
        const QString name = qvtComptaCsvFileName(reply->rawHeader("content-disposition"));
        watch->keep = status == 200 && type == u"text/csv"_s && name != u"comptabilite_export_error.csv"_s;
    });
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    // The reply object may be deleted during the wait; in that case there is nothing left to read.
    if (!guard)
        throw comptaCsvError(u"L’export CSV est indisponible."_s);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString type = QString::fromLatin1(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())
                             .section(u';', 0, 0)
                             .trimmed()
                             .toLower();
    const QString name = qvtComptaCsvFileName(reply->rawHeader("content-disposition"));
    const bool aborted = watch->reason() != ReplyLimitWatch::Abort::None;
    const bool tooLarge = watch->tooLarge;
    // Codes below ContentAccessDenied are network-level errors. HTTP error statuses map to codes
    // from ContentAccessDenied upward and are caught by the status check below.
    const bool transportError =
        reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied;
    const QByteArray body = watch->body;
    const bool kept = watch->keep;
    reply->deleteLater();
    // A time limit met while waiting for the file (its head, or the next
    // piece of a CSV being kept) is a failed save; a reply being thrown away
    // that runs out of time is still an unavailable export.
    if (tooLarge)
        throw comptaCsvError(u"L’export CSV est indisponible."_s);
    if (aborted && kept)
        throw comptaCsvError(u"Impossible d’enregistrer le CSV."_s);
    if (aborted || transportError)
        throw comptaCsvError(u"L’export CSV est indisponible."_s);
    // The final headers are checked again, because a reply whose headers never came still has
    // `keep` true.
    if (status != 200 || type != u"text/csv"_s || name == u"comptabilite_export_error.csv"_s)
        throw comptaCsvError(u"L’export CSV est indisponible."_s);
    // A 200 CSV with no bytes counts as an empty export.
    if (body.isEmpty())
        throw comptaCsvError(u"L’export CSV est vide."_s);
    co_return QVTComptaCsvFile{body, name};
}
