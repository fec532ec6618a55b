#pragma once

// The program's one navigation stack: full pages stacked in the window body,
// the top one shown. Pages taken off the stack are deleted (later, so that a
// coroutine of the page that asked for the change can finish its step).

#include <QList>
#include <QPointer>
#include <QStackedWidget>

// Puts replacement in old's place: in old's navigator when it lies in one (all
// routes replaced when allRoutes), else in its parent's layout; old is hidden
// and deleted later. False when old has neither.
bool qvtReplaceRoute(QWidget *old, QWidget *replacement, bool allRoutes);

class AppNavigator : public QStackedWidget
{
    Q_OBJECT
public:
    explicit AppNavigator(QWidget *parent = nullptr);

    // The navigator a page is in (its nearest ancestor), or null.
    static AppNavigator *of(const QWidget *widget);

    // Shows a page over the current one; the navigator takes it.
    void push(QWidget *page);
    // Takes the top page off, unless it is the only one; false then.
    bool pop();
    // Takes this page and every page above it off, unless it is the bottom
    // page; false when the page is not in the stack or is the bottom one.
    bool close(QWidget *page);
    // Replaces every page (all routes) with this one.
    void replaceAll(QWidget *page);
    // Puts page in old's place in the stack (old is deleted later); false when
    // old is not in the stack.
    bool replace(QWidget *old, QWidget *page);

    int depth() const { return int(m_pages.size()); }
    QWidget *top() const;
    QList<QWidget *> pages() const;

Q_SIGNALS:
    void topChanged(QWidget *page);

private:
    void discard(QWidget *page);
    QList<QPointer<QWidget>> m_pages;
};
