// The toast of a notice: a widget over the whole window, sliding in and out.

#include "notices_toast.h"

#include "client/notices.h"
#include "frame/theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace {

// Shortest window side, in logical pixels, below which the toast is a bar; a 1200×650 window is
// compact because 650 < 700.
constexpr int kCompactBreakpoint = 700;

// Slide progress m_progress runs from 0 (m_start) to 1 (m_place) and place() turns it into a
// position. The hide timer calls beginHide after visibleMs; that slides back to 0 and, slideMs
// later, the remove timer ends the toast through qvtDismissNotice. A tap begins the hide early.
class NoticeToast final : public QWidget
{
public:
    NoticeToast(QWidget *root, const QString &text, QVTNoticeTone tone)
        : QWidget(root)
        , m_root(root)
        , m_tone(tone)
    {
        setObjectName(QStringLiteral("qvtNotice"));
        // paintEvent fills only the bar or the rounded card, so Qt is told not to fill a
        // background first.
        setAttribute(Qt::WA_NoSystemBackground);
        m_label = new QLabel(text, this);
        m_label->setObjectName(QStringLiteral("qvtNoticeText"));
        m_label->setWordWrap(true);
        m_label->setFont(qvtFont(14, 700));
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgba(kQvtNoticeTextColor));
        m_label->setPalette(palette);

        m_hideTimer.setSingleShot(true);
        // Durations are read once here; changing qvtNoticeTimings affects only toasts created
        // afterwards.
        m_hideTimer.setInterval(qvtNoticeTimings().visibleMs);
        connect(&m_hideTimer, &QTimer::timeout, this, &NoticeToast::beginHide);
        m_removeTimer.setSingleShot(true);
        m_removeTimer.setInterval(qvtNoticeTimings().slideMs);
        // Removal goes through qvtDismissNotice, which clears g_current and stops the timers
        // before the deferred delete.
        connect(&m_removeTimer, &QTimer::timeout, this, [] { qvtDismissNotice(); });
        m_slide.setDuration(qvtNoticeTimings().slideMs);
        m_slide.setEasingCurve(QEasingCurve::OutCubic);
        // relayout and place also read m_progress, so a window resize mid-slide keeps the same
        // fraction of the way.
        connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            place();
        });

        // Resizes of the window reach eventFilter, which lays the toast out again.
        root->installEventFilter(this);
        // Laid out before showing, so the first frame is already at m_start, where progress is 0.
        relayout();
        show();
        raise();
        // Slide in once the first frame is up.
        QTimer::singleShot(0, this, [this] {
            if (!m_hiding)
                slideTo(1.0);
        });
        // visibleMs counts from creation, so the slide-in is part of it.
        m_hideTimer.start();
    }

    bool compact() const { return m_compact; }
    bool hiding() const { return m_hiding; }

    // Nothing may fire between dismissal and deletion, and the window must stop sending resizes to
    // a widget that is about to go.
    void stopAll()
    {
        m_hideTimer.stop();
        m_removeTimer.stop();
        m_slide.stop();
        if (m_root)
            m_root->removeEventFilter(this);
    }

    void beginHide()
    {
        // A second tap during the slide-out neither restarts the animation nor delays removal.
        if (m_hiding)
            return;
        m_hiding = true;
        m_hideTimer.stop();
        slideTo(0.0);
        m_removeTimer.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_root && event->type() == QEvent::Resize)
            relayout();
        return QWidget::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent *) override { beginHide(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor background = QColor::fromRgba(qvtNoticeBackground(m_tone));
        // The bar is a plain rectangle across the full width; the card is rounded with an 8 px
        // radius.
        if (m_compact) {
            painter.fillRect(rect(), background);
            return;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, background);
    }

private:
    // Starting from the current progress, not 0 or 1, means a hide during the slide-in reverses
    // from where the toast is, with no jump. The duration stays slideMs even for a shorter
    // distance.
    void slideTo(qreal target)
    {
        m_slide.stop();
        m_slide.setStartValue(m_progress);
        m_slide.setEndValue(target);
        m_slide.start();
    }

    // Size and resting place from the window's size; then the position for
    // the current slide progress.
    void relayout()
    {
        // Once the window is gone the QPointer is null; the empty size makes the layout compact
        // with width 0.
        const QSize window = m_root ? m_root->size() : QSize();
        m_compact = qvtNoticeIsCompact(window.width(), window.height());
        if (m_compact) {
            const int width = window.width();
            const int textWidth = std::max(0, width - 20);
            m_label->setAlignment(Qt::AlignCenter);
            const int textHeight = m_label->heightForWidth(textWidth);
            // Text height plus 10 above and 20 below. A 400-wide window with 40 px of text gives a
            // 400×70 bar that rests 70 px above the bottom and starts just below it.
            const int height = std::max(0, textHeight) + 10 + 20;
            m_label->setGeometry(10, 10, textWidth, std::max(0, textHeight));
            resize(width, height);
            m_place = QPoint(0, window.height() - height);
            m_start = QPoint(0, window.height());
        } else {
            const int limit = qvtNoticeCardMaxWidth(window.width());
            m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // As wide as the text on one line; it wraps only past the limit.
            const QFontMetrics metrics(m_label->font());
            int line = 0;
            for (const QString &part : m_label->text().split(u'\n'))
                line = std::max(line, metrics.horizontalAdvance(part));
            // Widest explicit line plus 1 for rounding plus 10 for the 5 px padding on each side.
            // A 300 px line in a 1000 px window has limit 970, so the card is 311 wide.
            const int natural = line + 1 + 10;
            const int width = std::min(natural, limit);
            const int textHeight = m_label->heightForWidth(width - 10);
            const int height = std::max(0, textHeight) + 10;
            m_label->setGeometry(5, 5, width - 10, std::max(0, textHeight));
            resize(width, height);
            m_place = QPoint(15, window.height() - 15 - height);
            // Rests 15 px from the left and bottom edges and starts one card-width to the left, at
            // the same height.
            m_start = QPoint(15 - width, m_place.y());
        }
        place();
        update();
    }

    // Linear between start and resting place; the OutCubic easing is already in the animation's
    // values.
    void place() { move(m_start + (m_place - m_start) * m_progress); }

    QPointer<QWidget> m_root;
    QVTNoticeTone m_tone;
    QLabel *m_label = nullptr;
    QTimer m_hideTimer;
    QTimer m_removeTimer;
    QVariantAnimation m_slide;
    qreal m_progress = 0;
    bool m_compact = true;
    bool m_hiding = false;
    QPoint m_place;
    QPoint m_start;
};

// The one toast shown; the QPointer turns null if the toast is destroyed some other way, for
// example with its window.
QPointer<NoticeToast> g_current;

} // namespace

QVTNoticeTimings &qvtNoticeTimings()
{
    static QVTNoticeTimings timings;
    return timings;
}

bool qvtNoticeIsCompact(int windowWidth, int windowHeight)
{
    // Negative sides clamp to 0, so an empty or invalid size counts as compact.
    return std::min(std::max(0, windowWidth), std::max(0, windowHeight)) < kCompactBreakpoint;
}

int qvtNoticeCardMaxWidth(int windowWidth)
{
    const int width = windowWidth > 0 ? windowWidth : 1200;
    // The 260 floor holds even past the window: a 200-wide window still gets a 260 limit.
    return std::max(260, width - 30);
}

void qvtDismissNotice()
{
    NoticeToast *toast = g_current.data();
    // Cleared first so that qvtCurrentNotice reports null from this point on.
    g_current = nullptr;
    if (!toast)
        return;
    // Gone from the screen at once; deleted once control is back in the event
    // loop, since this may run inside one of its own timers.
    toast->stopAll();
    toast->hide();
    toast->deleteLater();
}

void qvtInstallNoticeToast()
{
    // Any widget context resolves to its top-level window; a non-widget or null context shows
    // nothing.
    qvtSetNoticePresenter([](QObject *context, const QString &text, QVTNoticeTone tone) {
        auto *widget = qobject_cast<QWidget *>(context);
        QWidget *root = widget ? widget->window() : nullptr;
        if (!root)
            return;
        // The previous toast is removed at once, with no slide-out, which keeps one toast at a
        // time.
        qvtDismissNotice();
        g_current = new NoticeToast(root, text, tone);
    });
}

void qvtRaiseNotice(const QWidget *window)
{
    NoticeToast *toast = g_current.data();
    // Raised only when it is a child of that very window.
    if (toast && window && toast->parentWidget() == window)
        toast->raise();
}

QWidget *qvtCurrentNotice()
{
    return g_current.data();
}
