#pragma once

// How the pages of other subsystems plug into the home shell. Each page id
// has a factory that builds the page from the shell state (its inputs and
// callbacks are read from, and go to, the state); a page whose subsystem has
// not landed yet is a placeholder that shows its title over an empty body.
//
// The shell builds a page afresh when its id or its key changes
// (HomeShellState::pageBuildKey); otherwise it keeps the page and tells it
// that the state changed, so a page keeps its own screen state across
// refreshes.

#include <QCoro/QCoroTask>

#include <QWidget>

#include <functional>
#include <optional>

class HomeShellState;

// What a page may offer the shell (a page widget also derives from this).
class QVTShellPage
{
public:
    virtual ~QVTShellPage() = default;
    // The shell's state changed: take the fresh inputs.
    virtual void shellChanged() {}
    // The pull-to-refresh of pages that refresh themselves (9, 10, 11, 23, 24).
    virtual QCoro::Task<> refreshFromPull() { co_return; }
    // The backend answers again after an outage: the page reloads its own
    // data without a loading state or a notice, keeping what it shows until
    // the answer (pages whose data all come from the shell do nothing).
    virtual QCoro::Task<> refreshSilently() { co_return; }
    // The order editor's answer to whether an update may restart the program
    // now; none for every other page.
    virtual std::optional<bool> canRestartForDesktopUpdate() const { return std::nullopt; }
    // The customers page closes its open customer: false when none was open;
    // none for every other page.
    virtual std::optional<bool> closeDetail() { return std::nullopt; }
    // The theme changed: a page that can repaints itself in the new palette
    // keeping what it holds unsaved (picked pictures, typed text, choices),
    // and the shell keeps it; false (the default): the shell builds it again.
    virtual bool restyle() { return false; }
};

using QVTShellPageFactory = std::function<QWidget *(HomeShellState &state, int pageId, QWidget *parent)>;

// Installs the factory of a page (a subsystem's page registration calls it).
void qvtSetShellPageFactory(int pageId, QVTShellPageFactory factory);
// Builds the page: its factory's, else the placeholder.
QWidget *qvtBuildShellPage(HomeShellState &state, int pageId, QWidget *parent);

// The stand-in page: the page's title over an empty body.
class ShellPlaceholderPage : public QWidget, public QVTShellPage
{
    Q_OBJECT
public:
    ShellPlaceholderPage(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};
