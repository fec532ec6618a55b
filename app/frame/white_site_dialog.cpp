/*
 * Shows modal content inside the window itself. DialogRoute is a child QDialog covering the
 * window; it paints a blurred grab of the window, a tinted overlay and, while opening or closing,
 * an animated snapshot of its content. Open routes sit on a shared stack, and only the newest
 * route that is not closing reacts to Escape and backdrop taps. pop() animates out; the route then
 * emits closed() and deletes itself, which qvtShowBlurDialog awaits as a coroutine.
 * WhiteSiteDialog is the white frame (title, close button, scrolling body, optional footer band)
 * that the route centres or shows as a sheet. It can also lift a trailing button row out of its
 * body into that footer.
 */
#include "frame/white_site_dialog.h"

#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/notices_toast.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"

#include "client/wait_latch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QFileDialog>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVariantAnimation>


#include <cmath>

// The fade length of a centred route. Zero or less skips the animation entirely, for sheets as
// well.
int DialogRoute::transitionMs = 180;

// ---- blur ----------------------------------------------------------------

namespace {

// One box pass of radius r along rows (horizontal) or columns, edges clamped.
void boxPass(QImage &img, int r, bool horizontal)
{
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    // An empty image has no lines to blur.
    if (len == 0)
        return;
    QList<quint32> src(len);
    const int div = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        auto px = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(img.scanLine(line))[i]
                              : reinterpret_cast<QRgb *>(img.scanLine(i))[line];
        };
        // Each line is copied into src first, so the running sum reads unblurred values while
        // results are written back in place.
        for (int i = 0; i < len; ++i)
            src[i] = px(i);
        int sa = 0, sr = 0, sg = 0, sb = 0;
        auto add = [&](quint32 c, int sign) {
            sa += sign * int(qAlpha(c)); sr += sign * int(qRed(c));
            sg += sign * int(qGreen(c)); sb += sign * int(qBlue(c));
        };
        // Seeds the window sum for pixel 0 with indices -r..r clamped to the line, so the edge
        // pixel is counted r + 1 times.
        for (int k = -r; k <= r; ++k)
            add(src[qBound(0, k, len - 1)], 1);
        for (int i = 0; i < len; ++i) {
            // Callers pass premultiplied ARGB, so averaging all four channels keeps the colours
            // consistent. The window then slides one step by removing index i - r and adding index
            // i + r + 1.
            px(i) = qRgba(sr / div, sg / div, sb / div, sa / div);
            add(src[qBound(0, i - r, len - 1)], -1);
            add(src[qBound(0, i + r + 1, len - 1)], 1);
        }
    }
}

} // namespace

QImage qvtBlurImage(const QImage &source, qreal sigma)
{
    // A null source gives a null image.
    if (source.isNull())
        return {};
    // A sigma of zero or less only converts the format.
    if (sigma <= 0)
        return source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Blur a reduced copy: the result is drawn stretched, which smooths it further.
    const int factor = qMax(1, int(sigma / 2));
    QImage small = source.scaled(qMax(1, source.width() / factor), qMax(1, source.height() / factor),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal s = sigma / factor;
    // Three box passes of radius r approximate a Gaussian. For s = 2: sqrt(17) ≈ 4.12, then (4.12
    // - 1) / 2 ≈ 1.56, which rounds to 2. The radius is never below 1.
    const int r = qMax(1, int(std::lround((std::sqrt(4 * s * s + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(small, r, true);
        boxPass(small, r, false);
    }
    // Returned at the reduced size. Callers draw it scaled up into the full target rect.
    return small;
}

// ---- route ---------------------------------------------------------------

namespace {
QList<QPointer<DialogRoute>> &routeStack()
{
    // Routes in the order they opened. QPointer entries turn null if a route is destroyed.
    static QList<QPointer<DialogRoute>> stack;
    return stack;
}
} // namespace

DialogRoute::DialogRoute(QWidget *window, const BlurDialogOptions &options)
    : QDialog(window), m_options(options), m_window(window)
{
    // Qt::Widget makes the dialog an ordinary child of the window rather than a top-level window
    // of its own.
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("qvtDialogRoute"));
    setGeometry(window->rect());
    // The route watches the window so that every resize re-runs relayout().
    window->installEventFilter(this);
    routeStack().append(this);
}

DialogRoute::~DialogRoute()
{
    routeStack().removeAll(this);
    // Also drops entries whose routes are already gone.
    routeStack().removeAll(nullptr);
    // closed() is emitted at most once. It is emitted here only when finishClosing() never ran,
    // for example when the window is destroyed together with the route.
    if (!m_closedEmitted) {
        m_closedEmitted = true;
        Q_EMIT closed();
    }
}

DialogRoute *DialogRoute::open(QWidget *context, const Builder &builder, const BlurDialogOptions &options)
{
    // A null context, or one without a window, opens nothing and returns null.
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    // The backdrop is what the window shows now, grabbed and blurred once;
    // a notice on it stays out, since it stands above the dialog, sharp.
    QImage backdrop;
    if (options.blurBackdrop && window->isVisible()) {
        QWidget *notice = qvtCurrentNotice();
        // Only a visible notice placed directly on this window is hidden for the grab.
        const bool noticeShown = notice && notice->isVisible() && notice->parentWidget() == window;
        if (noticeShown)
            notice->hide();
        const QImage grab = window->grab().toImage();
        if (noticeShown)
            notice->show();
        // Sigma is scaled by the grab's device pixel ratio, so the blur looks the same on
        // high-density screens.
        backdrop = qvtBlurImage(grab, options.blurSigma * grab.devicePixelRatio());
    }
    auto *route = new DialogRoute(window, options);
    route->m_backdrop = std::move(backdrop);
    // The builder receives the route, so the content it builds can pop it. A null builder or a
    // null result leaves a route that shows only its backdrop.
    route->m_content = builder ? builder(route) : nullptr;
    if (route->m_content) {
        route->m_content->setParent(route);
        // Stays hidden until the opening finishes; until then only its snapshot is painted.
        route->m_content->hide();
        // The content grows or shrinks (an error line appears): place it again.
        route->m_content->installEventFilter(route);
    }
    route->relayout();
    route->show();
    route->raise();
    // Puts the notice back above the new route.
    qvtRaiseNotice(window);
    // Focus goes to the route at once, so Escape reaches reject() even during the opening.
    route->setFocus(Qt::PopupFocusReason);
    route->startTransition(true);
    return route;
}

DialogRoute *DialogRoute::of(const QWidget *inside)
{
    // Walks up the parents to the nearest enclosing route.
    for (const QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<DialogRoute *>(const_cast<QWidget *>(w)))
            return route;
    }
    return nullptr;
}

DialogRoute *DialogRoute::current()
{
    auto &stack = routeStack();
    // Returns the newest route that is not closing. A route still animating out is skipped, so the
    // one beneath it takes input.
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        if (stack[i] && !stack[i]->m_closing)
            return stack[i];
    }
    return nullptr;
}

bool DialogRoute::barrierAcceptsTaps() const
{
    if (!m_options.barrierDismissible || m_closing)
        return false;
    // With dismissAfterOpening set, taps count only once the opening animation has finished.
    return !m_options.dismissAfterOpening || m_opened;
}

QRect DialogRoute::contentGeometry() const
{
    if (!m_content)
        return {};
    // Order of precedence: a custom geometry callback, then the frame's own placement, then the
    // content's size hint centred with 16 on each side and 24 above and below. For example, an
    // 800×600 route allows at most 768×552.
    if (m_options.geometry)
        return m_options.geometry(size(), m_content);
    if (auto *frame = qobject_cast<WhiteSiteDialog *>(m_content))
        return frame->placement(size());
    QSize hint = m_content->sizeHint().boundedTo(size() - QSize(32, 48));
    // The minimum size hint wins over those margins but never exceeds the route.
    hint = hint.expandedTo(m_content->minimumSizeHint()).boundedTo(size());
    return QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint);
}

void DialogRoute::relayout()
{
    if (m_window)
        setGeometry(m_window->rect());
    if (m_content) {
        if (auto *frame = qobject_cast<WhiteSiteDialog *>(m_content))
            frame->applyWindowSize(size());
        m_content->setGeometry(contentGeometry());
    }
    update();
}

bool DialogRoute::eventFilter(QObject *watched, QEvent *event)
{
    // A content layout request re-places the content only when its computed geometry differs from
    // the current one.
    if (watched == m_window && event->type() == QEvent::Resize)
        relayout();
    else if (watched == m_content && event->type() == QEvent::LayoutRequest && m_content->geometry() != contentGeometry())
        m_content->setGeometry(contentGeometry());
    return QDialog::eventFilter(watched, event);
}

void DialogRoute::startTransition(bool opening)
{
    // Without an animation, the finish handler runs at once with the final progress.
    if (transitionMs <= 0) {
        m_progress = opening ? 1 : 0;
        opening ? finishOpening() : finishClosing();
        return;
    }
    if (m_content) {
        m_content->ensurePolished();
        if (QLayout *l = m_content->layout())
            l->activate();
        // The content is grabbed after its layout is activated, so the snapshot shows the final
        // arrangement. The live content stays hidden while the animation runs.
        m_contentSnapshot = m_content->grab();
        m_content->hide();
    }
    // The animation is created once and reused. Each value stores the progress and triggers a
    // repaint.
    if (!m_anim) {
        m_anim = new QVariantAnimation(this);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_progress = v.toReal();
            update();
        });
    }
    m_anim->stop();
    // Removes the previous finish connection, so a reversed transition does not also run the
    // earlier handler.
    m_anim->disconnect(SIGNAL(finished()));
    // A sheet slides in over 260 ms.
    m_anim->setDuration(m_options.placement == DialogPlacement::Centre ? transitionMs : 260);
    // Starting from the current progress lets a close interrupt an opening midway without a jump.
    m_anim->setStartValue(m_progress);
    m_anim->setEndValue(opening ? 1.0 : 0.0);
    m_anim->setEasingCurve(QEasingCurve::Linear); // curves are applied per layer in paintEvent
    connect(m_anim, &QVariantAnimation::finished, this, opening ? &DialogRoute::finishOpening : &DialogRoute::finishClosing);
    m_anim->start();
}

void DialogRoute::finishOpening()
{
    m_progress = 1;
    m_opened = true;
    // Drops the snapshot; from now on the live content is shown instead.
    m_contentSnapshot = QPixmap();
    if (m_options.barrierDismissible)
        setAccessibleName(QStringLiteral("Dismiss"));
    // If a pop began before the opening finished, the content stays hidden.
    if (m_content && !m_closing) {
        m_content->show();
        // The next widget in the focus chain gets focus only if it lies inside the content.
        if (QWidget *first = m_content->nextInFocusChain(); first && m_content->isAncestorOf(first))
            first->setFocus(Qt::PopupFocusReason);
    }
    update();
}

void DialogRoute::finishClosing()
{
    m_progress = 0;
    m_contentSnapshot = QPixmap();
    hide();
    if (!m_closedEmitted) {
        m_closedEmitted = true;
        // Calls the base QDialog::done, because DialogRoute::done only starts a pop. The result
        // code is Accepted when a value was given.
        QDialog::done(m_result ? QDialog::Accepted : QDialog::Rejected);
        Q_EMIT closed();
    }
    // The destructor then finds closed() already emitted and does not emit it again.
    deleteLater();
}

void DialogRoute::pop(std::optional<QVariant> value)
{
    // Later pops are ignored, so the first value given is kept.
    if (m_closing)
        return;
    m_closing = true;
    m_result = std::move(value);
    setAccessibleName(QString());
    startTransition(false);
}

void DialogRoute::maybePop()
{
    // Only the topmost route that accepts taps closes, and it closes without a value.
    if (current() == this && barrierAcceptsTaps())
        pop();
}

void DialogRoute::reject()
{
    // Escape: the same rule as a tap on the backdrop.
    maybePop();
}

void DialogRoute::done(int)
{
    // accept() and any other done() code close the route without a value.
    pop();
}

void DialogRoute::mousePressEvent(QMouseEvent *event)
{
    // A press counts as on the barrier unless the visible content contains it. During the
    // animation the content is hidden, so every press counts.
    m_pressOnBarrier = !(m_content && m_content->isVisible() && m_content->geometry().contains(event->position().toPoint()));
    event->accept();
}

void DialogRoute::mouseReleaseEvent(QMouseEvent *event)
{
    const bool outside = !(m_content && m_content->geometry().contains(event->position().toPoint()));
    // Dismissal needs both the press and the release outside the content, with the left button, so
    // dragging out of the content does not close the route.
    if (m_pressOnBarrier && outside && event->button() == Qt::LeftButton)
        maybePop();
    m_pressOnBarrier = false;
    event->accept();
}

void DialogRoute::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The backdrop and the overlay fade in together on an OutCubic curve.
    const qreal fade = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_progress);
    p.setOpacity(fade);
    if (!m_backdrop.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), m_backdrop);
    }
    p.fillRect(rect(), m_options.overlayColor);

    const QRect frame = m_content ? contentGeometry() : QRect();
    // Without content, only the backdrop and overlay are painted.
    if (frame.isEmpty())
        return;
    // Transition of the content: fade, with a slide up on compact windows or a
    // slight scale otherwise.
    const bool compact = qvtIsPhoneSize(size());
    // The opening eases out and the closing eases in.
    const qreal eased = m_closing ? QEasingCurve(QEasingCurve::InCubic).valueForProgress(m_progress)
                                  : QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_progress);
    // Each offset shrinks to nothing as eased reaches 1. A right-edge sheet slides in by its width
    // and a bottom sheet by its height. Compact centred content rises by 8 % of its height;
    // otherwise it scales from 98 % to 100 % around its centre, so at eased 0.5 the scale is 0.99.
    QRectF target(frame);
    if (m_options.placement == DialogPlacement::RightEdge)
        target.translate((1 - eased) * frame.width(), 0);
    else if (m_options.placement == DialogPlacement::Bottom)
        target.translate(0, (1 - eased) * frame.height());
    else if (compact)
        target.translate(0, (1 - eased) * 0.08 * frame.height());
    else {
        const qreal s = 0.98 + 0.02 * eased;
        target = QRectF(frame.center().x() - frame.width() * s / 2, frame.center().y() - frame.height() * s / 2,
                        frame.width() * s, frame.height() * s);
    }

    // The frame's shadow: navy at 18 %, 16 down, blur 32, cached per frame size.
    if (qobject_cast<WhiteSiteDialog *>(m_content)) {
        // The blurred shadow is rebuilt only when the frame size changes. Padding of 40 on each
        // side leaves room for the blur to spread.
        if (m_shadowFor != frame.size()) {
            const int pad = 40;
            QImage shape(frame.size() + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
            shape.fill(Qt::transparent);
            QPainter sp(&shape);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(Qt::NoPen);
            sp.setBrush(qvtAlpha(KitColor::navy, 0.18));
            sp.drawRoundedRect(QRectF(pad, pad, frame.width(), frame.height()), 14, 14);
            sp.end();
            m_shadow = qvtBlurImage(shape, 16);
            m_shadowFor = frame.size();
        }
        // Drawn around the animated target and shifted 16 down, so the shadow slides and scales
        // with the frame.
        const QRectF shadowRect = target.adjusted(-40, -40 + 16, 40, 40 + 16);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(shadowRect, m_shadow);
    }
    if (!m_contentSnapshot.isNull()) {
        // The snapshot gets its own OutQuad opacity, which replaces the backdrop's fade for this
        // drawing.
        p.setOpacity(QEasingCurve(QEasingCurve::OutQuad).valueForProgress(m_progress));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(target, m_contentSnapshot, QRectF(m_contentSnapshot.rect()));
    }
}

QCoro::Task<std::optional<QVariant>> qvtShowBlurDialog(QWidget *context, DialogRoute::Builder builder,
                                                       BlurDialogOptions options)
{
    // If no route opened, the result is empty at once.
    DialogRoute *route = DialogRoute::open(context, builder, options);
    if (!route)
        co_return std::nullopt;
    // The route deletes itself right after closing: the wait hangs on a latch
    // of this frame's own, never on the route, whose queued wake-up would die
    // with it.
    auto outcome = std::make_shared<std::optional<QVariant>>();
    // The result is copied into shared storage that outlives the route. This handler is connected
    // before the latch is tied to the same signal.
    QObject::connect(route, &DialogRoute::closed, route, [outcome, route] { *outcome = route->result(); });
    QVTLatch closed;
    closed.releaseOn(route, &DialogRoute::closed);
    co_await qvtWaitFor(closed);
    // Empty when the route closed without a value.
    co_return *outcome;
}

void qvtPopDialog(const QWidget *inside, std::optional<QVariant> value)
{
    // Called from outside any route, it does nothing.
    if (DialogRoute *route = DialogRoute::of(inside))
        route->pop(std::move(value));
}

// ---- footer lifting ------------------------------------------------------

namespace {

bool isSiteButton(const QWidget *w)
{
    return qobject_cast<const SolidSiteBtn *>(w) || qobject_cast<const OutlineSiteBtn *>(w);
}

bool isRowLayout(const QLayout *l)
{
    auto *box = qobject_cast<const QBoxLayout *>(l);
    // Only horizontal box layouts count as rows.
    return box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft);
}

// The layout that stands for an item: a nested layout or a widget's own.
QLayout *itemLayout(QLayoutItem *item)
{
    if (QLayout *l = item->layout())
        return l;
    if (QWidget *w = item->widget())
        return w->layout();
    return nullptr;
}

// The one child of a wrapper (a container whose layout holds one item), or null.
QLayoutItem *singleChild(QLayout *l)
{
    // A row is never treated as a wrapper, so a one-button row is judged as a row.
    if (!l || isRowLayout(l) || l->count() != 1)
        return nullptr;
    return l->itemAt(0);
}

} // namespace

bool qvtIsVerticalSpacer(QLayoutItem *item)
{
    QSpacerItem *spacer = item ? item->spacerItem() : nullptr;
    if (!spacer)
        return false;
    const QSize hint = spacer->sizeHint();
    // A spacer counts as vertical when it asks for height but no width. For example,
    // addSpacing(12) in a column gives 0 × 12.
    return hint.height() > 0 && hint.width() == 0;
}

bool qvtContainsActionButton(QLayoutItem *item)
{
    if (!item)
        return false;
    if (QWidget *w = item->widget()) {
        // Any kind of button counts here, not only the site buttons.
        if (isSiteButton(w) || qobject_cast<QAbstractButton *>(w))
            return true;
    }
    QLayout *l = itemLayout(item);
    if (l && isRowLayout(l)) {
        // Every item of the row that is not a spacer must itself hold a button, and there must be
        // at least one. A row holding a label and a button fails.
        int kept = 0;
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem *child = l->itemAt(i);
            if (qvtIsVerticalSpacer(child))
                continue;
            ++kept;
            if (!qvtContainsActionButton(child))
                return false;
        }
        return kept > 0;
    }
    // A wrapper is judged by its single child.
    if (QLayoutItem *only = singleChild(l))
        return qvtContainsActionButton(only);
    return false;
}

bool qvtIsFooterCandidate(QLayoutItem *item)
{
    if (!item)
        return false;
    // A lone site button qualifies directly. Any other button qualifies only inside a row.
    if (QWidget *w = item->widget(); w && isSiteButton(w))
        return true;
    QLayout *l = itemLayout(item);
    if (l && isRowLayout(l))
        return qvtContainsActionButton(item);
    if (QLayoutItem *only = singleChild(l))
        return qvtIsFooterCandidate(only);
    return false;
}

// ---- the frame -----------------------------------------------------------

namespace {

class CloseButton : public TapWidget
{
public:
    // A tap pops the nearest enclosing route without a value.
    explicit CloseButton(QWidget *parent) : TapWidget(parent)
    {
        setFixedSize(32, 32);
        setRippleRadius(16);
        setAccessibleName(QStringLiteral("Fermer"));
        setObjectName(QStringLiteral("qvtDialogClose"));
        setTapAction([this] { qvtPopDialog(this); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColor::paleFill);
        p.drawEllipse(QRectF(rect()));
        qvtPaintIcon(p, QRectF(8, 8, 16, 16), qvtFeatherName(0xEA12), KitColor::navy);
        paintRipple(p, QRectF(rect()));
    }
};

class Rule : public QWidget
{
public:
    Rule(const QColor &color, int above, int below, QWidget *parent)
        : QWidget(parent), m_color(color), m_above(above)
    {
        // The height is above + 2 + below, for example 12 + 2 + 12 = 26, with the 2-pixel line
        // drawn at offset above.
        setFixedHeight(above + 2 + below);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(0, m_above, width(), 2, m_color); }

private:
    QColor m_color;
    int m_above;
};

class FooterBand : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // A 2-pixel hairline across the top of the footer band.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(0, 0, width(), 2, qvtAlpha(KitColor::navy, 0.08)); }
};

// A scroll view whose natural height is its content's, up to a limit.
class BodyScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    qreal limit = 500;
    bool flexible = false;

    int contentHeight(int width) const
    {
        QWidget *w = widget();
        if (!w)
            return 0;
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    }
    QSize sizeHint() const override
    {
        // Before the viewport has a width, the content is measured at 400. The hint's height is
        // the content's height capped at limit.
        const int w = viewport()->width() > 0 ? viewport()->width() : 400;
        return QSize(QScrollArea::sizeHint().width(), int(qMin<qreal>(limit, contentHeight(w))));
    }
    // A zero minimum lets the column shrink the body and scroll it.
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

} // namespace

WhiteSiteDialog::WhiteSiteDialog(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    setObjectName(QStringLiteral("qvtWhiteSiteDialog"));
    setAttribute(Qt::WA_StyledBackground, false);
    // Texts default to navy, centred.
    setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(KitColor::navy.name()));

    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);

    m_titleBar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(14, 14, 14, 0);
    bar->setSpacing(0);
    // 32 of leading space balances the 32-wide close button, so the title stays centred.
    bar->addSpacing(32);
    m_title = new PageTitle({.text = m_props.title,
                             .style = {19, 600, KitColor::navy},
                             .textAlign = Qt::AlignHCenter,
                             .maxLines = 1,
                             .ellipsis = true},
                            m_titleBar);
    // The Ignored width policy lets the title shrink and elide rather than widen the frame.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_title, 1);
    bar->addWidget(new CloseButton(m_titleBar));
    // The 14 top margin plus the 32-high button.
    m_titleBar->setFixedHeight(14 + 32);
    m_stack->addWidget(m_titleBar);

    if (!m_props.subtitle.isEmpty()) {
        auto *sub = new QLabel(m_props.subtitle, this);
        sub->setAlignment(Qt::AlignCenter);
        sub->setWordWrap(true);
        sub->setFont(qvtFontIn(this, 14));
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
        m_subtitle = sub;
        m_stack->addWidget(sub);
    }
    m_rule = new Rule(KitColor::paleFill, 12, 12, this);
    m_stack->addWidget(m_rule);

    // An explicit footer wins. Lifting runs only when there is none and liftFooter is set.
    if (!m_props.footer && m_props.liftFooter)
        liftFooterFromBody();
    else
        m_footer = m_props.footer;

    auto *scroll = new BodyScroll(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The holder is handed to the scroll area, which becomes its parent.
    m_bodyHolder = new QWidget;
    m_bodyHolder->setAutoFillBackground(false);
    auto *holder = new QVBoxLayout(m_bodyHolder);
    holder->setContentsMargins(14, 0, 14, 14);
    holder->setSpacing(0);
    if (m_props.child)
        holder->addWidget(m_props.child);
    scroll->setWidget(m_bodyHolder);
    m_scroll = scroll;
    // A body that changes after opening (a list loaded late) resizes the frame.
    m_bodyHolder->installEventFilter(this);
    if (m_props.child)
        m_props.child->installEventFilter(this);
    // A flexible body takes the spare height of the column.
    m_stack->addWidget(scroll, m_props.flexibleBody ? 1 : 0);

    if (m_footer) {
        m_footerBand = new FooterBand(this);
        auto *band = new QVBoxLayout(m_footerBand);
        band->setContentsMargins(14, 20, 14, 12);
        // The band's margins (14, 20, 14, 12) match the sums used in preferredHeight().
        m_footer->setParent(m_footerBand);
        band->addWidget(m_footer);
        m_stack->addWidget(m_footerBand);
        // A lifted button that its body hides takes its band with it.
        if (m_lifted) {
            m_footer->installEventFilter(this);
            // The band starts visible only if the lifted footer is not explicitly hidden.
            m_footerBand->setVisible(!m_footer->isHidden());
        }
    } else {
        m_bottomGap = new QWidget(this);
        m_bottomGap->setFixedHeight(12);
        m_stack->addWidget(m_bottomGap);
    }
    // A fixed body is followed by a stretch that takes the spare room. setSizing() removes or adds
    // this stretch.
    if (!m_props.flexibleBody)
        m_stack->addStretch(1);
}

void WhiteSiteDialog::liftFooterFromBody()
{
    QWidget *body = m_props.child;
    QLayout *l = body ? body->layout() : nullptr;
    // Only a plain column, not a kind derived from it.
    if (!l || l->metaObject() != &QVBoxLayout::staticMetaObject)
        return;
    // Skips trailing vertical spacers to reach the last real item.
    int i = l->count() - 1;
    while (i >= 0 && qvtIsVerticalSpacer(l->itemAt(i)))
        --i;
    if (i < 0 || !qvtIsFooterCandidate(l->itemAt(i)))
        return;
    // Drop the spacers after it, take it, and drop one spacer just before it.
    while (l->count() - 1 > i)
        delete l->takeAt(l->count() - 1);
    QLayoutItem *item = l->takeAt(i);
    // After the take, index i - 1 holds the item that stood just before the footer.
    if (i > 0 && qvtIsVerticalSpacer(l->itemAt(i - 1)))
        delete l->takeAt(i - 1);
    // For a widget, only the QLayoutItem around it is deleted; the widget becomes the footer.
    if (QWidget *w = item->widget()) {
        m_footer = w;
        delete item;
    } else if (QLayout *inner = item->layout()) {
        // A nested layout is moved into a new wrapper widget. The taken item is that layout
        // itself, so it is not deleted.
        auto *wrap = new QWidget;
        inner->setParent(nullptr);
        wrap->setLayout(inner);
        inner->setContentsMargins(0, 0, 0, 0);
        m_footer = wrap;
    }
    // m_lifted is set only when a footer was actually taken.
    m_lifted = m_footer != nullptr;
}

bool WhiteSiteDialog::isSheet(const QSize &window) const
{
    // The phoneLayout prop, when set, decides; otherwise the window size does.
    return m_props.phoneLayout.value_or(qvtIsPhoneSize(window));
}

qreal WhiteSiteDialog::bodyHeightLimit(bool fitToScreen, qreal windowHeight)
{
    if (!fitToScreen)
        return 500;
    // With fitToScreen, the body gets the window height minus 144, kept between 0 and 500. A
    // 560-high window gives 416; a 900-high one gives 500.
    return qBound<qreal>(0, windowHeight - 144, 500);
}

void WhiteSiteDialog::applyWindowSize(const QSize &window)
{
    m_sheet = isSheet(window);
    auto *scroll = static_cast<BodyScroll *>(m_scroll);
    scroll->limit = bodyHeightLimit(m_props.fitToScreen, window.height());
    scroll->flexible = m_props.flexibleBody;
    // A flexible body is unbounded; a fixed one is capped at the limit.
    if (m_props.flexibleBody)
        scroll->setMaximumHeight(QWIDGETSIZE_MAX);
    else
        scroll->setMaximumHeight(int(scroll->limit));
    // Bottom spacing: 12 (no safe-area inset on the desktop).
    if (m_footerBand)
        m_footerBand->layout()->setContentsMargins(14, 20, 14, 12);
    update();
}

void WhiteSiteDialog::setSizing(qreal maxHeight, bool flexibleBody)
{
    // Unchanged values do nothing.
    if (m_props.maxHeight == maxHeight && m_props.flexibleBody == flexibleBody)
        return;
    const bool wasFlexible = m_props.flexibleBody;
    m_props.maxHeight = maxHeight;
    m_props.flexibleBody = flexibleBody;
    if (wasFlexible != flexibleBody) {
        m_stack->setStretchFactor(m_scroll, flexibleBody ? 1 : 0);
        // A fixed body keeps a stretch under it; a flexible one takes that room.
        if (flexibleBody) {
            // Removes the trailing stretch, which is the last item only while the body was fixed.
            QLayoutItem *last = m_stack->count() > 0 ? m_stack->itemAt(m_stack->count() - 1) : nullptr;
            if (last && last->spacerItem())
                delete m_stack->takeAt(m_stack->count() - 1);
        } else {
            m_stack->addStretch(1);
        }
    }
    // Asks the enclosing route to place the frame again under the new sizing.
    if (DialogRoute *route = DialogRoute::of(this))
        route->relayout();
}

// Sums the parts as laid out: the title bar, the subtitle at this width, the rule, the body capped
// at the limit, then the footer with its 20 and 12 margins or the 12 gap. For example, 46 + 26 +
// 300 + 20 + 44 + 12 = 448.
int WhiteSiteDialog::preferredHeight(int width, const QSize &window) const
{
    auto *scroll = static_cast<BodyScroll *>(m_scroll);
    int h = m_titleBar->height();
    if (m_subtitle)
        h += m_subtitle->heightForWidth(width);
    h += m_rule->height();
    const qreal limit = bodyHeightLimit(m_props.fitToScreen, window.height());
    h += int(qMin<qreal>(limit, scroll->contentHeight(width)));
    if (m_footerBand) {
        // The footer is measured at the width left after the band's side margins of 14 each.
        const int fw = width - 28;
        const int fh = m_footer->hasHeightForWidth() ? m_footer->heightForWidth(fw) : m_footer->sizeHint().height();
        h += 20 + fh + 12;
    } else {
        h += 12;
    }
    return h;
}

QRect WhiteSiteDialog::placement(const QSize &window) const
{
    const bool compact = qvtIsPhoneSize(window);
    if (isSheet(window)) {
        // On a compact window the sheet spans the full width; otherwise it is capped at maxWidth.
        const int w = compact ? window.width() : int(qMin<qreal>(m_props.maxWidth, window.width()));
        const int top = m_props.flexibleBody ? 12 : 0;
        // A flexible sheet fills the window except for 12 at the top. A fixed one takes its
        // preferred height, up to the window height, anchored to the bottom.
        const int h = m_props.flexibleBody ? window.height() - top : qMin(preferredHeight(w, window), window.height());
        return QRect((window.width() - w) / 2, window.height() - h, w, h);
    }
    // Centred with 16 on each side and 24 above and below. For example, maxWidth 480 in a 400-wide
    // window gives a width of 368. qMax keeps the size from going negative.
    const int w = int(qMin<qreal>(m_props.maxWidth, window.width() - 32));
    const int room = int(qMin<qreal>(m_props.maxHeight, window.height() - 48));
    const int h = m_props.flexibleBody ? room : qMin(preferredHeight(w, window), room);
    return QRect((window.width() - w) / 2, (window.height() - h) / 2, qMax(0, w), qMax(0, h));
}

bool WhiteSiteDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The band of a lifted footer hides and shows with that footer.
    if (m_lifted && watched == m_footer && m_footerBand
        && (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent))
        m_footerBand->setVisible(event->type() == QEvent::ShowToParent);
    // A layout change in the body refreshes the scroll's hint and posts a layout request to the
    // frame. The route's filter on the frame then re-places it.
    if (event->type() == QEvent::LayoutRequest && (watched == m_bodyHolder || watched == m_props.child)) {
        m_scroll->updateGeometry();
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    return QWidget::eventFilter(watched, event);
}

void WhiteSiteDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset keeps the 1-pixel border sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A sheet has only its two top corners rounded.
    const QPainterPath path = qvtTopRoundedPath(box, 14, !m_sheet);
    p.setPen(QPen(qvtAlpha(KitColor::navy, 0.08), 1));
    p.setBrush(KitColor::white);
    p.drawPath(path);
}

void qvtCancelWindowsOver(const std::function<bool(const QFileDialog *)> &closes)
{
    // At most 16 popups are closed. The loop also stops when closing a popup leaves it active, so
    // it cannot spin on that popup.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    // A drag under way runs its own loop under us: it ends as dropped nowhere.
    // Its QDrag lives under the widget it was started from until it ends.
    for (QWidget *widget : windows) {
        // One cancel ends the drag, so the search stops at the first window that owns one.
        if (widget->findChild<QDrag *>()) {
            QDrag::cancel();
            break;
        }
    }
    for (QWidget *widget : windows) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        // A null predicate rejects every visible file dialog; otherwise only those it approves.
        if (dialog && dialog->isVisible() && (!closes || closes(dialog)))
            dialog->reject();
    }
}
