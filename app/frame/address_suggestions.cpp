/*
 * Draws and places the floating list of address suggestions. AddressSuggestionsPanel rebuilds its
 * content on each showData call: a message label while searching or on error, otherwise one
 * painted row per suggestion in a scroll area, sized to fit under a height limit.
 * AddressSuggestionsOverlay creates that panel on the page's top-level window when sync wants it
 * and forwards its picked signal. It moves the panel under the field whenever the field, the
 * window or a followed scroll area changes. Event filters on the field and the window post that
 * placement to the event loop.
 */
#include "frame/address_suggestions.h"

#include "frame/tap_widget.h"
#include "frame/theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kPanelInk{0x11, 0x19, 0x29};
const QColor kPanelRed{0xFF, 0x69, 0x61};
const QColor kNavy{0x1F, 0x30, 0x4F};

// One tappable suggestion: the main text, then the secondary text on a second line only when it is
// not blank, both elided to the row's width.
class SuggestionRow : public TapWidget
{
public:
    SuggestionRow(const QVTGooglePlaceSuggestion &s, QWidget *parent)
        : TapWidget(parent)
        , m_suggestion(s)
    {
        setObjectName(QStringLiteral("addressSuggestion"));
        setAccessibleName(s.description);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QFontMetrics main(qvtFont(14, 600));
        const QFontMetrics second(qvtFont(12));
        // 10 px padding above and below plus the main line; e.g. with a 17 px main line and a 15
        // px secondary line the row is 20 + 17 + 2 + 15 = 54 px.
        int h = 20 + main.height();
        if (!s.secondaryText.trimmed().isEmpty())
            h += 2 + second.height();
        setFixedHeight(h);
    }
    const QVTGooglePlaceSuggestion &suggestion() const { return m_suggestion; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The 10 px top and bottom insets are the 20 px of padding counted in the constructor.
        const QRectF inner = QRectF(rect()).adjusted(12, 10, -12, -10);
        const QFont mainFont = qvtFontIn(this, 14, 600);
        const QFontMetrics main(mainFont);
        p.setFont(mainFont);
        p.setPen(kPanelInk);
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), main.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   main.elidedText(m_suggestion.mainText, Qt::ElideRight, int(inner.width())));
        if (!m_suggestion.secondaryText.trimmed().isEmpty()) {
            const QFont secondFont = qvtFontIn(this, 12);
            const QFontMetrics second(secondFont);
            p.setFont(secondFont);
            p.setPen(qvtAlpha(kPanelInk, 0.62));
            p.drawText(QRectF(inner.left(), inner.top() + main.height() + 2, inner.width(), second.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       second.elidedText(m_suggestion.secondaryText, Qt::ElideRight, int(inner.width())));
        }
        // Drawn last, so the ripple lies over the text.
        paintRipple(p, QRectF(rect()));
    }

private:
    QVTGooglePlaceSuggestion m_suggestion;
};

} // namespace

AddressSuggestionsPanel::AddressSuggestionsPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("addressSuggestions"));
    // The panel paints its own rounded white background and border in paintEvent.
    setAttribute(Qt::WA_StyledBackground, false);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(qvtAlpha(kNavy, 0.16));
    shadow->setOffset(0, 8);
    shadow->setBlurRadius(18);
    setGraphicsEffect(shadow);

    auto *layout = new QVBoxLayout(this);
    // The 1 px margins keep the children inside the 1 px border that paintEvent draws.
    layout->setContentsMargins(1, 1, 1, 1);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("addressSuggestionsMessage"));
    m_message->setWordWrap(true);
    m_message->setContentsMargins(12, 10, 12, 10);
    m_message->setFont(qvtFont(13, 500));
    layout->addWidget(m_message);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent, so the panel's white rounded background shows through the list.
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_scrollHost = scroll;
    auto *listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    scroll->setWidget(listHost);
    layout->addWidget(scroll);
}

void AddressSuggestionsPanel::showData(bool searching, const QString &errorText,
                                       const QList<QVTGooglePlaceSuggestion> &suggestions)
{
    // Old rows are deleted on every call before the new content is laid out.
    qDeleteAll(m_rows);
    m_rows.clear();
    // Searching takes precedence: an error text shows only when no search is running.
    m_error = !searching && !errorText.isEmpty();
    // Starts at 2 for the 1 px margins; e.g. three 54 px rows give 164, and the final height stays
    // between 36 and the limit, so five such rows (272) are cut to 220 by default and scroll.
    int height = 2;
    if (searching || m_error) {
        m_message->setText(searching ? QStringLiteral("Recherche...") : errorText);
        QPalette pal = m_message->palette();
        pal.setColor(QPalette::WindowText, searching ? qvtAlpha(kPanelInk, 0.72) : kPanelRed);
        m_message->setPalette(pal);
        m_message->show();
        m_scrollHost->hide();
        // The wrapped text is measured at the inner width, at least 1 so a panel not yet sized
        // still gives a usable width.
        height += m_message->heightForWidth(std::max(1, width() - 2));
    } else {
        m_message->hide();
        m_scrollHost->show();
        for (const QVTGooglePlaceSuggestion &s : suggestions) {
            auto *row = new SuggestionRow(s, m_list->parentWidget());
            // The suggestion is captured by value, so a tap emits it even after the list it came
            // from was replaced.
            row->setTapAction([this, s] { Q_EMIT picked(s); });
            m_list->addWidget(row);
            row->show();
            m_rows.append(row);
            height += row->height();
        }
    }
    setFixedHeight(std::min(m_heightLimit, std::max(height, 36)));
    update();
}

QString AddressSuggestionsPanel::message() const
{
    // Empty while the rows are showing, so callers see only a message that is actually shown.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

void AddressSuggestionsPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border turns red while an error is shown.
    p.setPen(QPen(m_error ? kPanelRed : qvtAlpha(kNavy, 0.08), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// --- overlay ----------------------------------------------------------------------

AddressSuggestionsOverlay::AddressSuggestionsOverlay(QWidget *page)
    : AddressSuggestionsOverlay(page, Look{})
{
}

AddressSuggestionsOverlay::AddressSuggestionsOverlay(QWidget *page, Look look)
    : QObject(page)
    , m_page(page)
    , m_look(std::move(look))
{
}

AddressSuggestionsOverlay::~AddressSuggestionsOverlay()
{
    // Removes the panel and stops watching the window layer.
    remove();
    if (m_layer)
        m_layer->removeEventFilter(this);
}

void AddressSuggestionsOverlay::setField(QWidget *field)
{
    // The previous field stops being watched before the new one; a null field only clears the
    // watch.
    if (m_field)
        m_field->removeEventFilter(this);
    m_field = field;
    if (field)
        field->installEventFilter(this);
}

void AddressSuggestionsOverlay::followScroll(QAbstractScrollArea *area)
{
    // Each change of the vertical scroll position places the panel at once, not through the
    // deferred path of the event filter.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &AddressSuggestionsOverlay::place);
}

void AddressSuggestionsOverlay::sync(bool wanted, bool searching, const QString &errorText,
                                     const QList<QVTGooglePlaceSuggestion> &suggestions)
{
    // Any missing piece (not wanted, page or its window gone, no field) removes the panel rather
    // than leaving it stale.
    if (!wanted || !m_page || !m_page->window() || !m_field) {
        remove();
        return;
    }
    if (!m_panel) {
        // The panel is a child of the top-level window, so it can show over the page's siblings
        // and outside the page's bounds.
        QWidget *layer = m_page->window();
        m_panel = new AddressSuggestionsPanel(layer);
        if (!m_look.objectName.isEmpty())
            m_panel->setObjectName(m_look.objectName);
        if (m_look.heightLimit)
            m_panel->setHeightLimit(*m_look.heightLimit);
        connect(m_panel, &AddressSuggestionsPanel::picked, this, &AddressSuggestionsOverlay::picked);
        // Only one layer is watched; a different window replaces the old filter.
        if (m_layer != layer) {
            if (m_layer)
                m_layer->removeEventFilter(this);
            m_layer = layer;
            layer->installEventFilter(this);
        }
    }
    // The width is set before showData, because the message's wrapped height is measured from
    // width().
    m_panel->setFixedWidth(panelWidth());
    m_panel->showData(searching, errorText, suggestions);
    place();
}

int AddressSuggestionsOverlay::panelWidth() const
{
    const int w = m_field ? m_field->width() : 0;
    // A field not yet laid out has width 0, so the Look's fallback (340 by default) is used.
    return w > 0 ? w : m_look.fallbackWidth;
}

void AddressSuggestionsOverlay::place()
{
    if (!m_panel)
        return;
    QWidget *layer = m_panel->parentWidget();
    // Hidden while the field is off screen (another step, scrolled away).
    const bool onScreen = m_field && m_field->isVisible() && !m_field->visibleRegion().isEmpty();
    if (!onScreen) {
        m_panel->hide();
        return;
    }
    m_panel->setFixedWidth(panelWidth());
    // By default the panel starts 6 px below the field, e.g. 46 px under the top of a 40 px field,
    // mapped into the window's coordinates.
    const int drop = m_look.drop.value_or(m_field->height() + 6);
    m_panel->move(m_field->mapTo(layer, QPoint(0, drop)));
    m_panel->show();
    m_panel->raise();
}

void AddressSuggestionsOverlay::remove()
{
    if (m_panel) {
        m_panel->hide();
        // Deletion waits for the event loop; the pointer is cleared at once, so place and sync see
        // no panel from here on.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
}

bool AddressSuggestionsOverlay::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_panel)
            QTimer::singleShot(0, this, &AddressSuggestionsOverlay::place);
        break;
    default:
        break;
    }
    // Events are never consumed; the field and window handle them as usual.
    return QObject::eventFilter(watched, event);
}
