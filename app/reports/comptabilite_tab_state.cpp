/*
 * Keeps the accounting page's data. It turns the shell's period into a range key and start and end
 * days, and loads the period's record through a coroutine that drops any reply overtaken by a
 * newer range. It emits changed() whenever loading, error, record or exporting move. The refresh,
 * the CSV export and the print hold a QPointer to the state, so a state destroyed during an await
 * stops before it touches its members. Addresses reach the browser only through openLink and
 * openInBrowser, which accept http and https with a host. Prints go to the backend's dispatch or
 * to the browser, as qvtComptaPrintRoute decides.
 */
#include "reports/comptabilite_tab_state.h"

#include "client/api_exception.h"
#include "client/date_time_text.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "platform/save_file_picker.h"
#include "platform/task_launch.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"
#include "printing/periodic_ticket_dialog.h"
#include "printing/print_dispatch.h"
#include "reports/mobile_api_client_compta.h"

#include <QSaveFile>
#include <QUrlQuery>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

QString comptaStateYmd(const QDateTime &at)
{
    // Only the date part is kept, zero-padded, so month 3 and day 5 become "03" and "05". The time
    // of day is dropped.
    const QDate d = at.date();
    return u"%1-%2-%3"_s.arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Only http and https addresses leave for the browser.
bool comptaStateWebUrl(const QUrl &url)
{
    // The scheme is lowercased, so "HTTPS" passes. The host must be non-empty, so an address with
    // a scheme but no host is refused.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

QString comptaStateBasePath(const QString &baseUrl)
{
    // Trailing slashes are removed, so a base whose path is "/app/" gives "/app" and a bare host
    // gives an empty path. openPeriodicTicket appends the view's name to this.
    QString path = QUrl(baseUrl).path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool comptaStateSameOrigin(const QUrl &a, const QUrl &b)
{
    // Scheme and host are compared ignoring case. port(-1) gives -1 when no port is written, so an
    // explicit default port and an omitted one do not match. An empty host never matches.
    return a.scheme().toLower() == b.scheme().toLower() && !a.host().isEmpty()
           && a.host().toLower() == b.host().toLower() && a.port(-1) == b.port(-1);
}

} // namespace

ComptaPrintRoute qvtComptaPrintRoute(const QString &address, const QString &mode)
{
    // The path is lowercased, so the case of the view's name does not matter. An invalid address
    // gives an empty path and falls through to the mode test.
    const QUrl url(address.trimmed());
    const QString path = url.isValid() ? url.path().toLower() : QString();
    for (const char *view : {"ticket_caisse_print_view.php", "ticket_x_print_view.php", "ticket_z_print_view.php",
                             "ticket_z_periodique_print_view.php"}) {
        // endsWith matches the view under any directory prefix.
        if (path.endsWith(QLatin1String(view)))
            return ComptaPrintRoute::Dispatch;
    }
    // The mode is compared trimmed and lowercase, so " Agent " goes to the dispatch. An empty or
    // unknown mode opens in the browser.
    const QString m = mode.trimmed().toLower();
    if (m == u"agent"_s || m == u"expedy"_s)
        return ComptaPrintRoute::Dispatch;
    return ComptaPrintRoute::Browser;
}

ComptabiliteTabState::ComptabiliteTabState(ComptabiliteTabInputs inputs, QWidget *context, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_context(context)
{
}

QString ComptabiliteTabState::rangeKey() const
{
    // setInputs and refresh compare this against lastRangeKey. The label, the flag and the
    // callback are not part of the key, so changing only those never reloads.
    return QStringList{m_inputs.periodStart.trimmed(), m_inputs.periodEnd.trimmed(), m_inputs.serviceTime.trimmed(),
                       u"1"_s}
        .join(u'|');
}

ComptaRangeYmd ComptabiliteTabState::selectedRangeYmd() const
{
    const std::optional<QDateTime> start = qvtParseSqlDateTime(m_inputs.periodStart);
    const std::optional<QDateTime> end = qvtParseSqlDateTime(m_inputs.periodEnd);
    // If either time fails to parse, both days stay empty, and the fetch is then made with empty
    // bounds.
    if (!start || !end)
        return {};
    return {comptaStateYmd(*start), comptaStateYmd(*end)};
}

void ComptabiliteTabState::start()
{
    // This always loads, unlike setInputs, which loads only when the key changed.
    qvtLaunch(refresh(), "Chargement comptabilité");
}

void ComptabiliteTabState::setInputs(ComptabiliteTabInputs inputs)
{
    m_inputs = std::move(inputs);
    // refresh sets lastRangeKey before it awaits. New inputs with the same key during a load
    // therefore do not start a second load.
    if (rangeKey() != lastRangeKey)
        qvtLaunch(refresh(), "Chargement comptabilité");
}

QCoro::Task<> ComptabiliteTabState::refresh(bool silent)
{
    QPointer<ComptabiliteTabState> self(this);
    const ComptaRangeYmd range = selectedRangeYmd();
    const QString key = rangeKey();
    // The key is recorded before the await, so a later refresh for another period makes this reply
    // stale at the check after the await.
    lastRangeKey = key;
    // A non-silent load clears the old error at once. loading is not set again here; it is cleared
    // only when an answer arrives.
    if (!silent) {
        error.clear();
        Q_EMIT changed();
    }
    std::optional<QVTComptaResult> got;
    QString failure;
    try {
        // A missing client fails through the same path as a network error.
        if (!m_inputs.client)
            throw std::runtime_error("Session API absente.");
        auto pending = fetchComptabilite(*m_inputs.client, range.start, range.end);
        got = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = u"Chargement comptabilité impossible."_s;
    }
    // Gone, or the period changed meanwhile: this reply is not the page's.
    if (!self || key != lastRangeKey)
        co_return;
    // A silent failure leaves the record, the error and loading as they were, and emits nothing.
    if (!got && silent)
        co_return;
    if (got) {
        record = std::move(*got);
        error.clear();
    } else {
        // A failure with an empty message gets the generic text.
        error = failure.isEmpty() ? u"Chargement comptabilité impossible."_s : failure;
    }
    // loading is cleared on success and on failure alike.
    loading = false;
    Q_EMIT changed();
}

QCoro::Task<> ComptabiliteTabState::downloadExport(QString link)
{
    const QUrl url(link.trimmed());
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    // Only an address whose last path segment is comptabilite_export.php is fetched and saved.
    // Anything else goes to openLink, which ignores empty or invalid text.
    if (!url.isValid() || link.trimmed().isEmpty() || segments.isEmpty()
        || segments.last() != u"comptabilite_export.php"_s) {
        openLink(link);
        co_return;
    }
    // A second export while one is running is dropped without a notice. exporting is the page's
    // busy state, published through changed().
    if (exporting)
        co_return;
    QPointer<ComptabiliteTabState> self(this);
    exporting = true;
    Q_EMIT changed();
    // Notices go to the page while it exists, otherwise to the state itself. noticeContext is
    // checked again after the awaits, because the page may be gone by then.
    QObject *context = m_context ? static_cast<QObject *>(m_context.data()) : this;
    QPointer<QObject> noticeContext(context);
    std::optional<QString> failure;
    bool saved = false;
    try {
        if (!m_inputs.client)
            throw QVTApiException(u"Session API absente."_s);
        auto fetching = fetchComptabiliteCsv(*m_inputs.client, url);
        const QVTComptaCsvFile file = co_await std::move(fetching);
        if (!self)
            co_return;
        auto picking = qvtSaveFilePicker()->pickSavePath(m_context, u"Enregistrer le CSV"_s, file.filename,
                                                          u"CSV (*.csv)"_s);
        const QString path = co_await std::move(picking);
        // An empty path means the picker was cancelled. Neither failure nor saved is set, so no
        // notice is shown.
        if (!path.isEmpty()) {
            // The backend's bytes as they are; an existing file is replaced
            // whole or not at all.
            QSaveFile out(path);
            // If the open, the full write or the commit fails, QSaveFile discards its temporary
            // file and leaves the target as it was. The same message is shown as for any other
            // failure.
            if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() || !out.commit())
                failure = u"Impossible d’enregistrer le CSV."_s;
            else
                saved = true;
        }
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Impossible d’enregistrer le CSV."_s;
    }
    if (!self)
        co_return;
    if (noticeContext) {
        if (failure)
            qvtShowNotice(noticeContext, *failure, QVTNoticeTone::danger);
        else if (saved)
            qvtShowNotice(noticeContext, u"Fichier CSV enregistré."_s);
    }
    // The flag is reset on every path where the state still exists.
    exporting = false;
    Q_EMIT changed();
}

void ComptabiliteTabState::openLink(const QString &link)
{
    const QString trimmed = link.trimmed();
    // Blank or invalid text does nothing and shows nothing. A valid address that is not http(s)
    // with a host, or that qvtOpenUrl refuses, gets the notice.
    if (trimmed.isEmpty())
        return;
    const QUrl url(trimmed);
    if (!url.isValid())
        return;
    if (!comptaStateWebUrl(url) || !qvtOpenUrl(url))
        qvtShowNotice(m_context ? static_cast<QObject *>(m_context.data()) : this, u"Impossible d'ouvrir le lien."_s);
}

bool ComptabiliteTabState::openInBrowser(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl url(trimmed);
    // Returns true only when the address was actually opened. Otherwise openLink repeats the
    // checks to show its notice, and the result is false.
    if (comptaStateWebUrl(url) && qvtOpenUrl(url))
        return true;
    openLink(trimmed);
    return false;
}

QCoro::Task<> ComptabiliteTabState::openPrint(QString address, QString mode)
{
    address = address.trimmed();
    if (address.isEmpty())
        co_return;
    // The mode is normalised before the routing test. It is also used later as the fallback when
    // the reply gives no mode.
    mode = mode.trimmed().toLower();
    if (qvtComptaPrintRoute(address, mode) == ComptaPrintRoute::Browser) {
        // The result is not needed here, because openInBrowser shows its own notice on failure.
        openInBrowser(address);
        co_return;
    }
    QPointer<ComptabiliteTabState> self(this);
    std::optional<QString> failure;
    try {
        if (!m_inputs.client)
            throw QVTApiException(u"Erreur d'impression"_s);
        auto dispatching = comptabilitePrintDispatch(*m_inputs.client, address);
        const PrintPayload payload = co_await std::move(dispatching);
        if (!self)
            co_return;
        // The reply's mode wins; only a blank one falls back to the requested mode. For example, a
        // request with "agent" and a blank reply mode gives "agent", which matches neither branch
        // below and shows the success notice.
        const QString replyMode = (payload.mode.trimmed().isEmpty() ? mode : payload.mode.trimmed()).toLower();
        // For "ip" and "directory" the ticket is printed through handleTicketPrint, and its
        // warning, if any, goes into the notice.
        if (replyMode == u"ip"_s || replyMode == u"directory"_s) {
            auto printing = handleTicketPrint(*m_inputs.client, payload);
            const std::optional<QString> warning = co_await std::move(printing);
            // Both the state and the page may have gone during the print await.
            if (self && m_context)
                qvtShowTicketPrintNotice(m_context, warning);
            co_return;
        }
        if (replyMode == u"default"_s || replyMode == u"escpos"_s) {
            // Said printed only once the view really opened.
            const QString view = payload.printUrl.trimmed();
            if (view.isEmpty()) {
                failure = u"Erreur d'impression"_s;
            } else if (openInBrowser(view)) {
                if (m_context)
                    qvtShowTicketPrintNotice(m_context, std::nullopt);
            }
        } else if (m_context) {
            qvtShowTicketPrintNotice(m_context, std::nullopt);
        }
    } catch (const QVTApiException &e) {
        failure = e.message.trimmed().isEmpty() ? u"Erreur d'impression"_s : e.message;
    } catch (...) {
        failure = u"Erreur d'impression"_s;
    }
    // The failure notice is shown only while both the state and the page exist.
    if (failure && self && m_context)
        qvtShowNoticeFromSnackBar(m_context, *failure);
}

QCoro::Task<> ComptabiliteTabState::openPeriodicTicket(QString address)
{
    const QUrl url(address.trimmed());
    const QString baseUrl = m_inputs.client ? m_inputs.client->baseUrl() : QString();
    // An address is accepted only if it has the client's origin, its path equals the base path
    // plus "/ticket_z_periodique_print_view.php" (case-sensitive here, unlike
    // qvtComptaPrintRoute), and its query has preview=1. For example, base path "/app" requires
    // "/app/ticket_z_periodique_print_view.php". Without a client the base is empty, so every
    // address is refused.
    const bool allowed = url.isValid() && !baseUrl.isEmpty() && comptaStateSameOrigin(url, QUrl(baseUrl))
                         && url.path() == comptaStateBasePath(baseUrl) + u"/ticket_z_periodique_print_view.php"_s
                         && QUrlQuery(url).queryItemValue(u"preview"_s) == u"1"_s;
    if (!allowed) {
        qvtShowNotice(m_context ? static_cast<QObject *>(m_context.data()) : this,
                      u"Impossible d’ouvrir le ticket Z périodique."_s, QVTNoticeTone::danger);
        co_return;
    }
    // Without the page there is no dialog and no notice.
    if (!m_context)
        co_return;
    auto showing = showPeriodicTicketDialog(m_context, url);
    co_await std::move(showing);
}
