/*
 * Shared machinery for settings pages made of cards: a stacked layout holds a spinner page, an
 * error page with a retry button, and a scroll area whose page holds the responsive grid of cards.
 * showCards picks which of the three shows. gridKeyChanged and dropGrid discard the grid and its
 * card registries, addCard registers each body by title, installGrid puts the new grid in, and
 * refill empties a body only when its key changed. Around each rebuild, keepPlace records the
 * scroll offset and the focused widget's card and rank, and restorePlace, queued after the cards
 * are filled, puts them back.
 */
#include "settings/settings_card_page.h"

#include "frame/pull_to_refresh.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The loading indicator: a turning arc.
class SettingsCardPageSpinner : public QWidget
{
public:
    explicit SettingsCardPageSpinner(QWidget *parent)
        : QWidget(parent)
    {
        // The arc is painted 2 px inside these 28 px, leaving room for its 3 px stroke.
        setFixedSize(28, 28);
        // Every 16 ms the angle moves 6 degrees, so one full turn takes 60 ticks, about 0.96 s.
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the spinner is visible, so a hidden loading page costs nothing.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qvtPaintSpinner(p, QRectF(rect()).adjusted(2, 2, -2, -2), qvtThemeAt(this).text, 3, m_angle);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// Takes items from the front until the layout is empty. Widgets are hidden at once so they vanish
// now, but deleted later, so a widget whose own handler triggered the refill outlives that
// handler.
void settingsCardPageClear(QVBoxLayout *l)
{
    while (QLayoutItem *item = l->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

QLabel *settingsCardText(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent)
{
    QLabel *label = qvtPlainLabel(text, size, weight, color, parent);
    label->setWordWrap(true);
    return label;
}

// The row has no parent; the caller's layout takes it, and the row's layout reparents each part.
QWidget *settingsCardRow(std::initializer_list<std::pair<QWidget *, int>> parts, int spacing)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (const auto &p : parts)
        l->addWidget(p.first, p.second);
    return row;
}

SettingsField *settingsCardField(const QString &label, const QString &text,
                                 std::function<void(const QString &)> onChanged, QList<InputFormatter> formatters,
                                 KeyboardKind keyboard)
{
    auto *field = new SettingsField({.label = label, .keyboardType = keyboard, .inputFormatters = std::move(formatters),
                                     .onChanged = std::move(onChanged)});
    field->setText(text);
    return field;
}

SettingsCardPage::SettingsCardPage(QWidget *parent)
    : QWidget(parent)
{
}

// Pages go in as loading (0), error (1), cards (2); showCards and rebuildCards rely on index 2
// being the cards page.
void SettingsCardPage::buildPages(const PagesOptions &options)
{
    const ThemePalette &theme = qvtThemeAt(parentWidget());
    m_stack = new QStackedLayout(this);

    m_loadingPage = new QWidget(this);
    auto *ll = new QVBoxLayout(m_loadingPage);
    ll->addWidget(new SettingsCardPageSpinner(m_loadingPage), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loadingPage);

    m_errorPage = new QWidget(this);
    auto *el = new QVBoxLayout(m_errorPage);
    if (options.roomyError) {
        el->setContentsMargins(16, 16, 16, 16);
        el->setSpacing(10);
    }
    el->addStretch(1);
    m_errorText = settingsCardText(QString(), 14, 500, theme.text, m_errorPage);
    m_errorText->setObjectName(options.errorName);
    m_errorText->setAlignment(Qt::AlignCenter);
    el->addWidget(m_errorText);
    auto *retry = new SolidSiteBtn({.label = u"Réessayer"_s,
                                    .onTap = options.onRetry,
                                    .background = theme.primary,
                                    .textColor = theme.onPrimary,
                                    .fontSize = 14},
                                   m_errorPage);
    if (!options.retryName.isEmpty())
        retry->setObjectName(options.retryName);
    m_retry = retry;
    el->addWidget(retry, 0, Qt::AlignHCenter);
    el->addStretch(1);
    m_stack->addWidget(m_errorPage);
    // The error page stays for the page's life, shown or not: it takes each
    // new palette as the cards do.
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, &SettingsCardPage::restyleErrorPage);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_scroll = scroll;
    QScrollBar *bar = scroll->verticalScrollBar();
    // While an offset is kept, each new range puts the bar at min(kept, max), flagged as pinning.
    // Example: kept 900, range max 400 gives 400 and the pin stays; a later max of 1200 gives 900
    // and the pin is released.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_keptScroll < 0)
            return;
        const QScopedValueRollback pinning(m_pinning, true);
        bar->setValue(std::min(m_keptScroll, max));
        if (max >= m_keptScroll)
            m_keptScroll = -1;
    });
    // Scrolled by the user or brought elsewhere by anything else: the kept
    // offset no longer stands.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_keptScroll = -1; });
    // A move to anywhere other than the pinned spot, not made by the pin itself, means the user or
    // other code chose a place, so the kept offset is dropped.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (m_keptScroll >= 0 && !m_pinning && value != std::min(m_keptScroll, bar->maximum()))
            m_keptScroll = -1;
    });
    // Parentless until setWidget hands it to the scroll area.
    m_scrollPage = new QWidget;
    m_scrollLayout = new QVBoxLayout(m_scrollPage);
    m_scrollLayout->setContentsMargins(ThemeMetrics::spacing, ThemeMetrics::spacing, ThemeMetrics::spacing,
                                       ThemeMetrics::spacing);
    // The trailing stretch keeps the cards at the top; installGrid inserts each grid at index 0,
    // ahead of it.
    m_scrollLayout->addStretch(1);
    scroll->setWidget(m_scrollPage);
    // With onPull, the pull wrapper around the scroll area becomes page 2 instead of the bare
    // scroll area.
    if (options.onPull)
        m_stack->addWidget(new PullToRefresh(scroll, options.onPull, this));
    else
        m_stack->addWidget(scroll);
}

// Theme colours are read again from this widget, and the button is restyled only if it still
// exists.
void SettingsCardPage::restyleErrorPage()
{
    const ThemePalette &theme = qvtThemeAt(this);
    QPalette palette = m_errorText->palette();
    palette.setColor(QPalette::WindowText, theme.text);
    m_errorText->setPalette(palette);
    if (m_retry) {
        SolidSiteBtn::Props props = m_retry->props();
        props.background = theme.primary;
        props.textColor = theme.onPrimary;
        m_retry->setProps(std::move(props));
    }
}

// Loading wins over an error, and an empty error text means success.
bool SettingsCardPage::showCards(bool loading, const QString &error)
{
    if (loading) {
        m_stack->setCurrentWidget(m_loadingPage);
        return false;
    }
    if (!error.isEmpty()) {
        m_errorText->setText(error);
        m_stack->setCurrentWidget(m_errorPage);
        return false;
    }
    m_stack->setCurrentIndex(2);
    return true;
}

// A missing grid forces a rebuild even for the same key. This is how rebuildCards, having dropped
// the grid, gets the render to build everything anew.
bool SettingsCardPage::gridKeyChanged(const QString &key)
{
    if (key == m_gridKey && m_grid)
        return false;
    m_gridKey = key;
    dropGrid();
    return true;
}

// keepPlace runs before removal, since it reads the focus inside the old grid. The cleared
// registries make refill return null for every title until addCard registers it again.
void SettingsCardPage::dropGrid()
{
    if (m_grid) {
        keepPlace();
        m_scrollLayout->removeWidget(m_grid);
        m_grid->hide();
        m_grid->deleteLater();
        m_grid = nullptr;
    }
    m_bodies.clear();
    m_keys.clear();
    m_titles.clear();
    m_cards.clear();
}

// Does nothing unless the cards page shows a grid. dropGrid leaves m_grid null, so the render's
// gridKeyChanged returns true even though the key is unchanged.
bool SettingsCardPage::rebuildCards()
{
    if (!m_render || !m_grid || m_stack->currentIndex() != 2)
        return false;
    dropGrid();
    m_render();
    return true;
}

// The title is the key. A repeated title replaces the earlier body and card but is appended to
// m_titles a second time.
QWidget *SettingsCardPage::addCard(const QString &title, const QString &bodyName, QWidget *trailing, QWidget *body)
{
    if (!body) {
        body = new QWidget;
        auto *l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
    }
    body->setObjectName(bodyName);
    m_bodies.insert(title, body);
    m_titles.append(title);
    auto *card = new SettingsSectionCard({.title = title, .child = body, .trailing = trailing});
    m_cards.insert(title, card);
    return card;
}

// The filter lets LayoutRequest events from the grid reach eventFilter.
void SettingsCardPage::installGrid(const QList<QWidget *> &cards)
{
    m_grid = new SettingsResponsiveGrid(cards, m_scrollPage);
    m_grid->installEventFilter(this);
    m_scrollLayout->insertWidget(0, m_grid);
    // After the caller has filled the new cards.
    QMetaObject::invokeMethod(this, [this] { restorePlace(); }, Qt::QueuedConnection);
}

namespace {

// Focusable descendants in findChildren order. A rank taken in an old card points at the same
// widget in its rebuilt twin only if the card is built in the same order.
QList<QWidget *> settingsCardFocusables(const QWidget *card)
{
    QList<QWidget *> out;
    for (QWidget *w : card->findChildren<QWidget *>()) {
        if (w->focusPolicy() != Qt::NoFocus)
            out.append(w);
    }
    return out;
}

} // namespace

// Called only from dropGrid with a grid present. Entries in m_cards are guarded pointers, so cards
// already gone are skipped.
void SettingsCardPage::keepPlace()
{
    // A grid built again before the last one grew back keeps the place the
    // user chose, not the shorter page's end.
    if (m_keptScroll < 0)
        m_keptScroll = m_scroll->verticalScrollBar()->value();
    m_focusCard.clear();
    m_focusRank = -1;
    QWidget *focus = window()->focusWidget();
    if (!focus || !m_grid->isAncestorOf(focus))
        return;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (it.value() && it.value()->isAncestorOf(focus)) {
            m_focusCard = it.key();
            m_focusRank = int(settingsCardFocusables(it.value()).indexOf(focus));
            break;
        }
    }
    // The page holds the focus meanwhile: Qt would hand it to the next
    // widget of the chain as the old grid hides, and scroll there.
    setFocus(Qt::OtherFocusReason);
}

// The scroll is set here once, and then by the rangeChanged pin as the grid grows. Focus is
// restored only if the page still holds the focus that keepPlace gave it, so a focus the user
// moved meanwhile stays where it is.
void SettingsCardPage::restorePlace()
{
    if (m_keptScroll >= 0) {
        const QScopedValueRollback pinning(m_pinning, true);
        QScrollBar *bar = m_scroll->verticalScrollBar();
        bar->setValue(std::min(m_keptScroll, bar->maximum()));
    }
    const QString title = std::exchange(m_focusCard, QString());
    const int rank = std::exchange(m_focusRank, -1);
    const QWidget *card = m_cards.value(title);
    if (!card || rank < 0 || window()->focusWidget() != this)
        return;
    const QList<QWidget *> focusables = settingsCardFocusables(card);
    // A rebuilt card with fewer focusable widgets than the rank, or a disabled target, leaves the
    // focus on the page.
    if (rank < focusables.size() && focusables.at(rank)->isEnabled())
        focusables.at(rank)->setFocus(Qt::OtherFocusReason);
}

// Example: the first fill with key "a" clears and returns the layout; "a" again returns null; "b"
// clears it again. The cast assumes the body's layout is a QVBoxLayout, as addCard's default body
// has.
QVBoxLayout *SettingsCardPage::refill(const QString &title, const QString &key)
{
    QWidget *body = m_bodies.value(title);
    if (!body)
        return nullptr;
    if (m_keys.contains(title) && m_keys.value(title) == key)
        return nullptr;
    m_keys.insert(title, key);
    auto *l = static_cast<QVBoxLayout *>(body->layout());
    settingsCardPageClear(l);
    return l;
}

bool SettingsCardPage::eventFilter(QObject *watched, QEvent *event)
{
    // A card grew or shrank: the grid's height follows, so the page scrolls
    // over all of it.
    if (watched == m_grid && event->type() == QEvent::LayoutRequest)
        m_grid->updateGeometry();
    return QWidget::eventFilter(watched, event);
}
