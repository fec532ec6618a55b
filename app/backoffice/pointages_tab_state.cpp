// The time-clock page's state: the employees' states, read side by side on
// a 15 s poll, the selected employee's shifts, manual clocking and the export.

#include "backoffice/pointages_tab.h"

#include "backoffice/mobile_api_client_pointage.h"
#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "platform/save_file_picker.h"
#include "platform/task_launch.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPointagesLoadError = u"Impossible de charger le pointage. Réessayez d’actualiser."_s;
const QString kPointagesDownloadError = u"Impossible de télécharger les horaires."_s;

// A destroyed client makes the read throw instead of dereferencing null.
QCoro::Task<PointageUserState> pointagesFetchState(QPointer<QVTMobileApiClient> client, qint64 id,
                                                   QString serviceTime)
{
    if (!client)
        throw qvtClientClosedFailure();
    QueryItems form{{u"action"_s, u"state"_s}, {u"user_key"_s, QString::number(id)}, {u"dbt_service"_s, serviceTime}};
    const QJsonObject reply = co_await pointagePageAction(*client, std::move(form));
    co_return PointageUserState::fromApi(reply.value("state"_L1).toObject());
}

// Stores one read's result in the shared gather, and the read that brings remaining to zero emits
// done(). Only the first failure counts: an API error is kept only if nothing failed before, and
// another failure is flagged only if no API error was kept. The shared_ptr keeps the gather alive
// for reads still finishing.
QCoro::Task<> pointagesGatherOne(QPointer<QVTMobileApiClient> client, qint64 id, QString serviceTime,
                                 std::shared_ptr<PointagesStateGather> gather)
{
    try {
        gather->read.insert(id, co_await pointagesFetchState(client, id, serviceTime));
    } catch (const QVTApiException &e) {
        if (!gather->firstError && !gather->otherError)
            gather->firstError = e;
    } catch (...) {
        if (!gather->firstError)
            gather->otherError = true;
    }
    if (--gather->remaining == 0)
        Q_EMIT gather->done();
}

// Each field is zero-padded to its width, so month 3 becomes 03 and day 5 becomes 05.
QString pointagesYmd(const QDate &d)
{
    return u"%1-%2-%3"_s.arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

PointagesTabState::PointagesTabState(PointagesTabConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    // Ids at or below zero and repeated ids are dropped here, so each later lookup by id sees each
    // employee once.
    m_employees = normalizedUsersFrom(m_config.employees);
    // Each tick refreshes the states, with the history when it is shown; refreshAll returns at
    // once if a refresh already runs.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        qvtLaunch(refreshAll(historyShown), "Pointage");
    });
}

PointageUserState PointagesTabState::stateOf(const QVTPointageUser &user) const
{
    const auto it = states.constFind(user.id);
    return it != states.cend() ? *it : PointageUserState::fromDashboard(user);
}

void PointagesTabState::start()
{
    // changed() fires before the reads, so the page shows the dashboard's states at once.
    alignEmployees();
    Q_EMIT changed();
    qvtLaunch(refreshAll(true), "Pointage");
    startPolling();
}

void PointagesTabState::startPolling()
{
    // Stopping first restarts the interval from now, also when polling was already running.
    m_pollTimer.stop();
    m_pollTimer.start(pollPeriod);
}

void PointagesTabState::setConfig(PointagesTabConfig config)
{
    // The previous config is kept for comparison. A refetch runs only when the employee list or
    // the period bounds or service start changed. The list compares id, name and picture in order,
    // and the period and service start ignore surrounding whitespace.
    const PointagesTabConfig before = std::exchange(m_config, std::move(config));
    const bool sameList = sameUsers(before.employees, m_config.employees);
    m_employees = normalizedUsersFrom(m_config.employees);
    alignEmployees();
    Q_EMIT changed();
    const bool periodChanged = before.periodStart.trimmed() != m_config.periodStart.trimmed()
        || before.periodEndDay.trimmed() != m_config.periodEndDay.trimmed()
        || before.serviceStart.trimmed() != m_config.serviceStart.trimmed();
    if (!sameList || periodChanged) {
        // The history reload runs alongside the state refresh; its ticket lets only the newest
        // history request's answer count.
        qvtLaunch(refreshAll(historyShown), "Pointage");
        qvtLaunch(loadHistoryForSelected(false), "Horaires de pointage");
    }
}

void PointagesTabState::alignEmployees()
{
    QSet<qint64> ids;
    for (const QVTPointageUser &u : std::as_const(m_employees))
        ids.insert(u.id);
    // States of employees no longer listed are dropped, and new employees start from their
    // dashboard data, so states holds exactly the listed ids.
    for (auto it = states.begin(); it != states.end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = states.erase(it);
    }
    for (const QVTPointageUser &u : std::as_const(m_employees)) {
        if (!states.contains(u.id))
            states.insert(u.id, PointageUserState::fromDashboard(u));
    }
    if (m_employees.isEmpty()) {
        selectedId = 0;
        selectedName.clear();
        historyShown = false;
        history.clear();
        return;
    }
    // A selection still in the list keeps its history and only has its name refreshed; otherwise
    // the first employee is selected with the history hidden.
    if (ids.contains(selectedId)) {
        for (const QVTPointageUser &u : std::as_const(m_employees)) {
            if (u.id == selectedId)
                selectedName = u.name;
        }
        return;
    }
    selectedId = m_employees.first().id;
    selectedName = m_employees.first().name;
    historyShown = false;
    history.clear();
}

QString PointagesTabState::serviceTime() const
{
    const QString t = m_config.serviceStart.trimmed();
    // A blank service start falls back to 04:00:00.
    return t.isEmpty() ? u"04:00:00"_s : t;
}

std::pair<QString, QString> PointagesTabState::rangeYmd() const
{
    const std::optional<QDateTime> start = qvtParseSqlDateTime(m_config.periodStart);
    const std::optional<QDateTime> end = qvtParseSqlDateTime(m_config.periodEndDay);
    // One unparsable bound empties both, and requests then go without start and end.
    if (!start || !end)
        return {};
    return {pointagesYmd(start->date()), pointagesYmd(end->date())};
}

QList<QVTPointageUser> PointagesTabState::normalizedUsersFrom(const QList<QVTPointageUser> &users)
{
    QList<QVTPointageUser> out;
    QSet<qint64> seen;
    for (const QVTPointageUser &u : users) {
        // Keeps the order of first occurrence; ids 3, 0, 3, 5 give 3, 5.
        if (u.id <= 0 || seen.contains(u.id))
            continue;
        seen.insert(u.id);
        out.append(u);
    }
    return out;
}

bool PointagesTabState::sameUsers(const QList<QVTPointageUser> &a, const QList<QVTPointageUser> &b)
{
    const QList<QVTPointageUser> na = normalizedUsersFrom(a);
    const QList<QVTPointageUser> nb = normalizedUsersFrom(b);
    if (na.size() != nb.size())
        return false;
    for (qsizetype i = 0; i < na.size(); ++i) {
        // Comparison is by position, so the same employees in another order count as a change.
        if (na[i].id != nb[i].id || na[i].name != nb[i].name || na[i].image_url != nb[i].image_url)
            return false;
    }
    return true;
}

QCoro::Task<PointageUserState> PointagesTabState::fetchState(qint64 id)
{
    co_return co_await pointagesFetchState(m_config.client, id, serviceTime());
}

QCoro::Task<> PointagesTabState::refreshAll(bool withHistory, bool silent)
{
    // Only one refresh runs at a time, and a poll tick during one is dropped.
    if (refreshing)
        co_return;
    // With no employees there is nothing to read: loading ends and the history is cleared.
    if (m_employees.isEmpty()) {
        loading = false;
        historyLoading = false;
        error.clear();
        history.clear();
        Q_EMIT changed();
        co_return;
    }
    QPointer self(this);
    refreshing = true;
    if (!silent) {
        error.clear();
        Q_EMIT changed();
    }

    auto gather = std::make_shared<PointagesStateGather>();
    // remaining is set before any read starts, because a read can fail and decrement it while it
    // is being launched.
    gather->remaining = int(m_employees.size());
    const QPointer<QVTMobileApiClient> client = m_config.client;
    for (const QVTPointageUser &u : std::as_const(m_employees))
        qvtLaunch(pointagesGatherOne(client, u.id, serviceTime(), gather), "État de pointage");
    // If every read already ended during the launches, done() has fired and waiting for it would
    // never return, hence the check.
    if (gather->remaining > 0)
        co_await qCoro(gather.get(), &PointagesStateGather::done);
    if (!self)
        co_return;
    // A silent refresh that fails changes nothing shown, so the previous states stay.
    if ((gather->firstError || gather->otherError) && silent) {
        refreshing = false;
        co_return;
    }
    // Any failure discards every read of this round, even the ones that succeeded; the first API
    // error's message is shown, otherwise the generic one.
    if (gather->firstError || gather->otherError) {
        loading = false;
        historyLoading = false;
        error = gather->firstError ? gather->firstError->message : kPointagesLoadError;
        refreshing = false;
        Q_EMIT changed();
        co_return;
    }
    for (auto it = gather->read.cbegin(); it != gather->read.cend(); ++it)
        states.insert(it.key(), it.value());
    loading = false;
    error.clear();
    Q_EMIT changed();
    // The history reload is silent, so its rows stay visible while it runs, and refreshing stays
    // true until it ends, blocking other refreshes.
    if (withHistory && selectedId > 0) {
        co_await loadHistoryForSelected(true);
        if (!self)
            co_return;
    }
    refreshing = false;
    Q_EMIT changed();
}

QCoro::Task<> PointagesTabState::loadHistoryForSelected(bool silent)
{
    QPointer self(this);
    // Each call takes a new ticket, and its answer applies only if no later call or selectUser
    // took a newer ticket and the selection is unchanged.
    const int ticket = ++historyRequest;
    const qint64 id = selectedId;
    if (id <= 0) {
        history.clear();
        historyLoading = false;
        Q_EMIT changed();
        co_return;
    }
    // Any load, silent or not, marks the history as shown.
    historyShown = true;
    // A silent load keeps the current rows and total until the answer replaces them.
    if (!silent) {
        historyLoading = true;
        history.clear();
        totalSeconds = 0;
        error.clear();
    }
    Q_EMIT changed();
    const std::pair<QString, QString> range = rangeYmd();
    const QString start = range.first;
    const QString end = range.second;
    QueryItems form{{u"action"_s, u"history"_s}, {u"user_key"_s, QString::number(id)},
                    {u"dbt_service"_s, serviceTime()}};
    if (!start.isEmpty() && !end.isEmpty()) {
        form.append({u"start"_s, start});
        form.append({u"end"_s, end});
    }
    std::optional<QJsonObject> reply;
    QString failure;
    const QPointer<QVTMobileApiClient> client = m_config.client;
    try {
        if (!client)
            throw qvtClientClosedFailure();
        reply = co_await pointagePageAction(*client, form);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = kPointagesLoadError;
    }
    // A stale answer leaves everything, historyLoading included, to the newer request.
    if (!self || ticket != historyRequest || id != selectedId)
        co_return;
    if (!reply) {
        historyLoading = false;
        // A silent failure only ends loading; only a loud failure fills the error card.
        if (!silent)
            error = failure;
        Q_EMIT changed();
        co_return;
    }
    QList<PointageHistoryRow> rows;
    for (const QJsonValue &v : reply->value("history"_L1).toArray()) {
        if (v.isObject())
            rows.append(PointageHistoryRow::fromApi(v.toObject()));
    }
    const QJsonObject state = reply->value("state"_L1).toObject();
    // The answer may also carry the employee's state, which is stored without another request.
    if (!state.isEmpty())
        states.insert(id, PointageUserState::fromApi(state));
    history = rows;
    // The server's total is preferred; without it the rows' durations are summed, so rows of 3600
    // and 1800 give 5400.
    if (reply->contains("total_seconds"_L1)) {
        totalSeconds = qvtInt(reply->value("total_seconds"_L1));
    } else {
        qint64 sum = 0;
        for (const PointageHistoryRow &r : std::as_const(rows))
            sum += r.durationSeconds;
        totalSeconds = sum;
    }
    historyLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> PointagesTabState::selectUser(QVTPointageUser user)
{
    if (user.id <= 0)
        co_return;
    // Choosing another employee hides the old history and bumps the ticket, so a load still
    // running for the previous one is ignored.
    if (user.id != selectedId) {
        historyShown = false;
        ++historyRequest;
        totalSeconds = 0;
        history.clear();
    }
    selectedId = user.id;
    selectedName = user.name;
    Q_EMIT changed();
    co_await loadHistoryForSelected(false);
}

QCoro::Task<> PointagesTabState::togglePointage(QVTPointageUser user)
{
    const qint64 id = user.id;
    // A second press while this employee's request is in flight does nothing; busyIds also puts
    // the spinner in the row.
    if (id <= 0 || busyIds.contains(id))
        co_return;
    QPointer self(this);
    // The action follows the state shown: a running employee is stopped, otherwise started.
    const bool running = stateOf(user).running;
    const QString action = running ? u"manual_stop"_s : u"manual_start"_s;
    busyIds.insert(id);
    Q_EMIT changed();
    std::optional<QJsonObject> reply;
    QString failure;
    const QPointer<QVTMobileApiClient> client = m_config.client;
    QueryItems form{{u"action"_s, action}, {u"user_key"_s, QString::number(id)}, {u"dbt_service"_s, serviceTime()}};
    try {
        if (!client)
            throw qvtClientClosedFailure();
        reply = co_await pointagePageAction(*client, form);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Action pointage impossible."_s;
    }
    if (!self)
        co_return;
    // On failure the employee is released and the error appears as a notice, not in the error
    // card.
    if (!reply) {
        busyIds.remove(id);
        qvtShowNotice(parent() ? parent() : this, failure, QVTNoticeTone::danger);
        Q_EMIT changed();
        co_return;
    }
    const QJsonObject state = reply->value("state"_L1).toObject();
    if (!state.isEmpty())
        states.insert(id, PointageUserState::fromApi(state));
    Q_EMIT changed();
    // This employee's open history is reloaded silently so the new shift shows.
    if (id == selectedId && historyShown) {
        co_await loadHistoryForSelected(true);
        if (!self)
            co_return;
    }
    // onChanged is launched without waiting, so releasing the row does not depend on the
    // dashboard's refresh.
    if (m_config.onChanged)
        qvtLaunch(m_config.onChanged(), "Actualisation du tableau de bord");
    const QString message = qvtString(reply->value("message"_L1));
    if (!message.trimmed().isEmpty())
        qvtShowNoticeFromSnackBar(parent() ? parent() : this, message);
    // The employee stays busy until the history reload and the notice are done, so no second press
    // can start meanwhile.
    busyIds.remove(id);
    Q_EMIT changed();
}

QCoro::Task<> PointagesTabState::downloadHistory(QWidget *context)
{
    // Only one export runs at a time, and only for a selected employee.
    if (selectedId <= 0 || exporting)
        co_return;
    QPointer self(this);
    QPointer<QWidget> where(context);
    exporting = true;
    Q_EMIT changed();
    const std::pair<QString, QString> range = rangeYmd();
    const QString start = range.first;
    const QString end = range.second;
    // The id and period are captured now, so a change of selection during the download does not
    // change what is requested.
    const qint64 id = selectedId;
    const QString name = selectedName;
    QString failure;
    const QPointer<QVTMobileApiClient> client = m_config.client;
    try {
        if (!client)
            throw qvtClientClosedFailure();
        const QString path = pointageExportPath(*client, id, serviceTime(), start, end);
        const QByteArray body = co_await downloadPointageExport(*client, path);
        if (!self)
            co_return;
        QString suggested = u"horaires"_s;
        // The suggested name carries the period when it parsed, as horaires_START_END.csv, and is
        // horaires.csv otherwise.
        if (!start.isEmpty())
            suggested += u"_"_s + start + u"_"_s + end;
        const QString target = co_await qvtSaveFilePicker()->pickSavePath(
            where, u"Télécharger"_s, suggested + u".csv"_s, u"CSV (*.csv);;Tous les fichiers (*)"_s);
        if (!self)
            co_return;
        // An empty path writes nothing and reports no failure.
        if (!target.isEmpty()) {
            QSaveFile file(target);
            // QSaveFile replaces the target only on commit, so a failed open, a short write or a
            // failed commit leaves any existing file as it was; each reports the download error.
            if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
                throw QVTApiException(kPointagesDownloadError);
        }
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = kPointagesDownloadError;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        qvtShowNotice(parent() ? parent() : this, failure, QVTNoticeTone::danger);
    // exporting is cleared on each path that reaches here, whether it failed or not.
    exporting = false;
    Q_EMIT changed();
}
