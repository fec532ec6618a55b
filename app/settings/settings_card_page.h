#pragma once

// What the settings pages made of cards share: a loading page (a turning
// arc), an error page with its retry button, and the scrolling page holding
// the responsive grid of cards, each card body rebuilt only when its key
// changes. Also the small builders those cards use.

#include "frame/settings_controls.h"
#include "platform/task_launch.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>

class QLabel;
class SolidSiteBtn;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// A word-wrapped plain label.
QLabel *settingsCardText(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent = nullptr);
// Widgets side by side with their stretch, no margins.
QWidget *settingsCardRow(std::initializer_list<std::pair<QWidget *, int>> parts, int spacing = 10);
// A labelled field showing text.
SettingsField *settingsCardField(const QString &label, const QString &text,
                                 std::function<void(const QString &)> onChanged, QList<InputFormatter> formatters = {},
                                 KeyboardKind keyboard = KeyboardKind::Text);

class SettingsCardPage : public QWidget
{
    Q_OBJECT
public:
    // The body of a card by its title, or null.
    QWidget *cardBody(const QString &title) const { return m_bodies.value(title); }
    QStringList cardTitles() const { return m_titles; }
    // Builds the cards again from the state, in the theme now in force: what
    // the state holds unsaved stays. False while the loading or error page
    // shows (nothing is held then; the caller builds the page anew).
    bool rebuildCards();

protected:
    struct PagesOptions
    {
        QString errorName;
        QString retryName;
        // 16 px margins and 10 px spacing around the error text and its button.
        bool roomyError = false;
        std::function<void()> onRetry;
        // When set, pulling the cards page down runs it (no spinner of its own).
        std::function<QCoro::Task<>()> onPull;
    };

    explicit SettingsCardPage(QWidget *parent);
    // Builds the loading, error and cards pages, in that order.
    void buildPages(const PagesOptions &options);
    // Ties the page to its state: the state's notices show over the page, the
    // pages are built with a retry that loads again (what names the launch),
    // the page renders now and on every change, and the state starts unless
    // told otherwise.
    template<typename State, typename Page>
    void bindState(State *state, void (Page::*render)(), PagesOptions options, const char *what, bool startNow)
    {
        state->context = this;
        QPointer<State> guard(state);
        options.onRetry = [guard, what] {
            if (guard)
                qvtLaunch(guard->load(), what);
        };
        buildPages(options);
        Page *page = static_cast<Page *>(this);
        connect(state, &State::changed, page, render);
        m_render = [page, render] { (page->*render)(); };
        (page->*render)();
        if (startNow)
            state->start();
    }
    // Shows the loading or error page when due; true when the cards show.
    bool showCards(bool loading, const QString &error);
    // True (and the key kept) when the grid must be built again for key; the
    // old grid and every card are then gone.
    bool gridKeyChanged(const QString &key);
    // A card with its body registered under the title.
    QWidget *addCard(const QString &title, const QString &bodyName, QWidget *trailing = nullptr,
                     QWidget *body = nullptr);
    void installGrid(const QList<QWidget *> &cards);
    // The emptied layout of a card body whose key changed, or null when the
    // card is absent or up to date.
    QVBoxLayout *refill(const QString &title, const QString &key);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_scrollPage = nullptr;
    QVBoxLayout *m_scrollLayout = nullptr;
    QWidget *m_grid = nullptr;
    QString m_gridKey;
    QStringList m_titles;
    QHash<QString, QWidget *> m_bodies;
    QHash<QString, QString> m_keys;

private:
    void dropGrid();
    // The error text and its retry button in the palette now in force.
    void restyleErrorPage();
    QPointer<SolidSiteBtn> m_retry;
    std::function<void()> m_render;
    // A grid built again leaves the page where it was: the scroll offset is
    // held until the new grid is tall enough for it (or the user scrolls),
    // and the focus goes back to the same place in the same card.
    void keepPlace();
    void restorePlace();
    QHash<QString, QPointer<QWidget>> m_cards;
    int m_keptScroll = -1;
    bool m_pinning = false;
    QString m_focusCard;
    int m_focusRank = -1;
};
