/*
 * Keeps a stack of full pages in a QStackedWidget. m_pages lists them in push order as guarded
 * pointers, so a page deleted elsewhere turns null and is dropped by the next pop, close or
 * replace. Pages leave through discard, and each change of the shown top emits topChanged.
 * qvtReplaceRoute swaps a widget inside its navigator when it has one, else inside its parent.
 */
#include "app_navigator.h"

#include <QLayout>

bool qvtReplaceRoute(QWidget *old, QWidget *replacement, bool allRoutes)
{
    if (!old || !replacement)
        return false;
    if (AppNavigator *navigator = AppNavigator::of(old)) {
        // A failed replace (old is not in m_pages) falls back to replacing every route, so the
        // replacement is shown either way.
        if (allRoutes || !navigator->replace(old, replacement))
            navigator->replaceAll(replacement);
        return true;
    }
    QWidget *parent = old->parentWidget();
    if (!parent)
        return false;
    replacement->setParent(parent);
    if (QLayout *layout = parent->layout()) {
        // replaceWidget hands back old's layout item, which the caller owns; when old is not in
        // this layout the replacement is appended instead.
        if (QLayoutItem *item = layout->replaceWidget(old, replacement))
            delete item;
        else
            layout->addWidget(replacement);
    } else {
        replacement->setGeometry(old->geometry());
    }
    replacement->show();
    old->hide();
    old->deleteLater();
    return true;
}

AppNavigator::AppNavigator(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("appNavigator"));
}

AppNavigator *AppNavigator::of(const QWidget *widget)
{
    // Starts at the parent: a navigator passed in is never returned for itself, only one that
    // encloses it.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<AppNavigator *>(w))
            return nav;
    return nullptr;
}

void AppNavigator::push(QWidget *page)
{
    if (!page)
        return;
    addWidget(page);
    m_pages.append(page);
    setCurrentWidget(page);
    Q_EMIT topChanged(page);
}

bool AppNavigator::pop()
{
    // Pages deleted elsewhere are null here and are dropped first, so the count and last() see
    // only live pages.
    m_pages.removeAll(nullptr);
    if (m_pages.size() <= 1)
        return false;
    discard(m_pages.takeLast());
    setCurrentWidget(m_pages.last());
    Q_EMIT topChanged(m_pages.last());
    return true;
}

bool AppNavigator::close(QWidget *page)
{
    m_pages.removeAll(nullptr);
    const qsizetype at = m_pages.indexOf(page);
    // 0 is the bottom page and -1 is a page not in the stack; both leave the stack as it is.
    if (at <= 0)
        return false;
    while (m_pages.size() > at)
        discard(m_pages.takeLast());
    setCurrentWidget(m_pages.last());
    Q_EMIT topChanged(m_pages.last());
    return true;
}

void AppNavigator::replaceAll(QWidget *page)
{
    // m_pages is emptied before push so the new page becomes the only entry; the check against
    // page keeps it from being discarded when it was already in the old stack.
    const QList<QPointer<QWidget>> old = std::exchange(m_pages, {});
    push(page);
    for (const QPointer<QWidget> &p : old)
        if (p && p != page)
            discard(p);
}

bool AppNavigator::replace(QWidget *old, QWidget *page)
{
    m_pages.removeAll(nullptr);
    const qsizetype at = m_pages.indexOf(old);
    if (at < 0 || !page)
        return false;
    // The new page takes old's slot in the stacked widget before old is removed; when old was on
    // top, page is made current before discard, so the widget never falls to a neighbour.
    insertWidget(indexOf(old), page);
    m_pages[at] = page;
    if (at == m_pages.size() - 1) {
        setCurrentWidget(page);
        Q_EMIT topChanged(page);
    }
    discard(old);
    return true;
}

QWidget *AppNavigator::top() const
{
    for (qsizetype i = m_pages.size() - 1; i >= 0; --i)
        if (m_pages[i])
            return m_pages[i];
    return nullptr;
}

QList<QWidget *> AppNavigator::pages() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &p : m_pages)
        if (p)
            out.append(p);
    return out;
}

void AppNavigator::discard(QWidget *page)
{
    if (!page)
        return;
    removeWidget(page);
    page->hide();
    page->deleteLater();
}
