#pragma once

// The time-clock page: the team with each employee's present state, manual
// clocking, the selected employee's shifts of the shell's period with their
// total, and the export of those shifts. Its team panel carries the QR header.

#include "backoffice/pointage_history.h"
#include "client/api_exception.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class PointageQrSurface;
class QVBoxLayout;
class QVTMobileApiClient;

// The employees' state reads of one refresh, run side by side: done() when
// the last has ended.
class PointagesStateGather : public QObject
{
    Q_OBJECT
public:
    int remaining = 0;
    QHash<qint64, PointageUserState> read;
    std::optional<QVTApiException> firstError;
    bool otherError = false;
Q_SIGNALS:
    void done();
};

struct PointagesTabConfig
{
    QVTMobileApiClient *client = nullptr;
    QList<QVTPointageUser> employees; // the dashboard's "pointage_users"
    QString serviceStart;                      // HH:MM:SS
    QString periodStart;                       // SQL date-time
    QString periodEndDay;                      // SQL date-time
    std::function<QCoro::Task<>()> onChanged;  // after a clocking or a recorded scan
};

class PointagesTabState : public QObject
{
    Q_OBJECT
public:
    explicit PointagesTabState(PointagesTabConfig config, QObject *parent = nullptr);

    std::chrono::milliseconds pollPeriod{15000};

    // The page's fields.
    bool loading = true;
    bool historyLoading = false;
    bool refreshing = false;
    bool exporting = false;
    int historyRequest = 0;
    qint64 totalSeconds = 0;
    QString error;
    qint64 selectedId = 0;
    QString selectedName;
    bool historyShown = false;
    QList<PointageHistoryRow> history;
    QSet<qint64> busyIds;
    QHash<qint64, PointageUserState> states;

    const PointagesTabConfig &config() const { return m_config; }
    const QList<QVTPointageUser> &employees() const { return m_employees; }
    const QTimer &pollTimer() const { return m_pollTimer; }
    // The employee's state: the page's, else the dashboard's.
    PointageUserState stateOf(const QVTPointageUser &user) const;

    // Aligns the employees, refreshes with the history, starts polling.
    void start();
    // A rebuild's configuration.
    void setConfig(PointagesTabConfig config);

    QString serviceTime() const;
    // The period as two YYYY-MM-DD texts, both empty when either does not parse.
    std::pair<QString, QString> rangeYmd() const;
    static QList<QVTPointageUser> normalizedUsersFrom(const QList<QVTPointageUser> &users);
    static bool sameUsers(const QList<QVTPointageUser> &a, const QList<QVTPointageUser> &b);

    QCoro::Task<PointageUserState> fetchState(qint64 id);
    // Silent: no change until the answer, and a failure keeps what is shown.
    QCoro::Task<> refreshAll(bool withHistory, bool silent = false);
    QCoro::Task<> loadHistoryForSelected(bool silent = false);
    QCoro::Task<> selectUser(QVTPointageUser user);
    QCoro::Task<> togglePointage(QVTPointageUser user);
    QCoro::Task<> downloadHistory(QWidget *context);
    void startPolling();

Q_SIGNALS:
    void changed();

private:
    void alignEmployees();

    PointagesTabConfig m_config;
    QList<QVTPointageUser> m_employees;
    QTimer m_pollTimer;
};

class PointagesTab : public QWidget
{
    Q_OBJECT
public:
    explicit PointagesTab(PointagesTabConfig config, QWidget *parent = nullptr, bool startNow = true);

    PointagesTabState *state() const { return m_state; }
    PointageQrSurface *teamSurface() const { return m_surface; }
    void setConfig(PointagesTabConfig config);
    // Builds the cards again from the state (the employee chosen, the history
    // shown), in the palette of now.
    void render();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTeam(QWidget *actions);
    QWidget *buildHistory();
    std::function<QCoro::Task<>()> surfaceChanged();

    PointagesTabState *m_state = nullptr;
    PointageQrSurface *m_surface = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_teamShown;
    bool m_wide = false;
};
