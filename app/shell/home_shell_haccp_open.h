#pragma once

// What the shell's hygiene openers share. The dashboard and the hub reach the
// hygiene dialogs directly, so each opener checks the hygiene pages'
// permission itself; what a dialog needs is loaded before it opens, a failed
// load being told by a notice; a save that went through refreshes the
// dashboard silently. Nothing is shown once the shell has gone.

#include "client/api_exception.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Whether a hygiene dialog may open now: a live shell with a client and the
// hygiene pages' permission.
inline bool qvtShellHygieneOpens(const HomeShellState &shell)
{
    return shell.alive() && shell.canOpenPage(ShellPage::HygieneOverview) && shell.client();
}

// The loaded value, or none after a failure: the backend's message, else
// "Erreur de chargement.", is then shown as a notice if the shell is alive.
template<typename T>
QCoro::Task<std::optional<T>> qvtShellHygieneLoad(QPointer<HomeShellState> shell, QCoro::Task<T> loading)
{
    std::optional<T> loaded;
    QString failure = QStringLiteral("Erreur de chargement.");
    try {
        loaded = co_await std::move(loading);
    } catch (const QVTApiException &e) {
        if (!e.message.trimmed().isEmpty())
            failure = e.message;
    } catch (...) {
    }
    if (!loaded && shell && shell->alive())
        shell->showNotice(failure);
    co_return loaded;
}

// Shows a message as a notice while the shell is alive.
inline std::function<void(const QString &)> qvtShellHygieneNotify(HomeShellState &state)
{
    QPointer<HomeShellState> shell(&state);
    return [shell](const QString &message) {
        if (shell && shell->alive())
            shell->showNotice(message);
    };
}

// Refreshes the dashboard without a spinner while the shell is alive.
inline QCoro::Task<> qvtShellHygieneRefresh(QPointer<HomeShellState> shell)
{
    if (shell && shell->alive())
        co_await shell->reports().refreshDashboard(true);
}
