#pragma once

// Dialogs over the whole window: the route that holds one (blurred or dimmed
// backdrop, opening and closing transition, result), qvtShowBlurDialog that
// awaits it, and the white dialog frame WhiteSiteDialog.

#include "frame/theme.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;

class QVariantAnimation;
class QScrollArea;
class QVBoxLayout;
class PageTitle;

// Where the content stands: centred, or a sheet sliding in from the right
// edge or from the bottom (its box given by BlurDialogOptions::geometry).
enum class DialogPlacement { Centre, RightEdge, Bottom };

struct BlurDialogOptions {
    bool barrierDismissible = true;
    qreal blurSigma = 8;
    bool dismissAfterOpening = false;
    QColor overlayColor = KitColor::backdropTint;
    bool blurBackdrop = true; // false: the backdrop is the tint alone (standard modal dialog)
    DialogPlacement placement = DialogPlacement::Centre;
    // When given: the content's box in the window (of that size).
    std::function<QRect(const QSize &window, const QWidget *content)> geometry;
};

// A Gaussian-like blur (three box passes) of an image at a reduced scale;
// the result is smaller than the source and meant to be drawn stretched.
QImage qvtBlurImage(const QImage &source, qreal sigma);

// One dialog over a window. A child widget covering the window (so it works
// inside the host's content area), modal by covering: no press reaches what
// lies under it. The content pops it with pop(value).
class DialogRoute : public QDialog
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(DialogRoute *route)>;

    // Opening and closing transition; tests set 0.
    static int transitionMs;

    // Opens over the window of context; null without a context window.
    static DialogRoute *open(QWidget *context, const Builder &builder, const BlurDialogOptions &options);
    // The route that holds a widget, or null.
    static DialogRoute *of(const QWidget *inside);
    // The route on top of the stack, or null.
    static DialogRoute *current();

    ~DialogRoute() override;

    // Closes with a value (or none); the first pop wins.
    void pop(std::optional<QVariant> value = std::nullopt);
    // A pop that the route can refuse: the backdrop's and Escape's.
    void maybePop();

    bool isOpened() const { return m_opened; }
    bool isClosing() const { return m_closing; }
    bool barrierAcceptsTaps() const;
    QWidget *content() const { return m_content; }
    std::optional<QVariant> result() const { return m_result; }
    const QImage &backdrop() const { return m_backdrop; }
    const BlurDialogOptions &options() const { return m_options; }
    void relayout();

Q_SIGNALS:
    // Emitted once, after the closing transition (or when the route dies).
    void closed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;
    void done(int r) override;

private:
    DialogRoute(QWidget *window, const BlurDialogOptions &options);
    void startTransition(bool opening);
    void finishOpening();
    void finishClosing();
    QRect contentGeometry() const;

    BlurDialogOptions m_options;
    QWidget *m_window = nullptr;
    QWidget *m_content = nullptr;
    QImage m_backdrop;          // blurred grab, cached for the route's life
    QPixmap m_contentSnapshot;  // the content during a transition
    QImage m_shadow;            // frame shadow, cached per frame size
    QSize m_shadowFor;
    QVariantAnimation *m_anim = nullptr;
    qreal m_progress = 0;
    bool m_opened = false;
    bool m_closing = false;
    bool m_closedEmitted = false;
    bool m_pressOnBarrier = false;
    std::optional<QVariant> m_result;
};

// Shows the content built by builder above a blurred, tinted grab of the
// window, and returns the value the dialog was closed with (none from the
// backdrop, the close button or Escape), after the closing transition.
QCoro::Task<std::optional<QVariant>> qvtShowBlurDialog(QWidget *context, DialogRoute::Builder builder,
                                                       BlurDialogOptions options = {});

template<typename T>
QCoro::Task<std::optional<T>> qvtShowBlurDialogFor(QWidget *context, DialogRoute::Builder builder,
                                                   BlurDialogOptions options = {})
{
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, std::move(builder), options);
    const std::optional<QVariant> value = co_await std::move(shown);
    if (!value || !value->template canConvert<T>())
        co_return std::nullopt;
    co_return value->template value<T>();
}

// Pops the dialog that holds the widget, with a value or none.
void qvtPopDialog(const QWidget *inside, std::optional<QVariant> value = std::nullopt);

// Closes, as a cancel, what stands over the window as a window of its own:
// every open menu or list (nothing is chosen), a drag under way (dropped
// nowhere), then every visible file dialog that `closes` accepts (all when
// empty), whose waiting flow is told "cancelled".
void qvtCancelWindowsOver(const std::function<bool(const QFileDialog *)> &closes = {});

// The white dialog frame: title bar with a close button, optional subtitle,
// a scrolling body and an optional footer band. A sheet at the bottom on
// compact windows, a centred dialog otherwise.
class WhiteSiteDialog : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString title;
        QString subtitle;                  // empty: none
        std::optional<bool> phoneLayout;   // replaces the compact test when given
        QWidget *child = nullptr;          // the body; the frame takes it
        QWidget *footer = nullptr;         // the frame takes it
        qreal maxWidth = 680;
        qreal maxHeight = 640;
        bool fitToScreen = false;
        bool flexibleBody = false;
        bool liftFooter = true;
    };
    explicit WhiteSiteDialog(Props props, QWidget *parent = nullptr);

    const Props &props() const { return m_props; }
    // The footer in use: given, lifted from the body, or null.
    QWidget *footerWidget() const { return m_footer; }
    bool footerLifted() const { return m_lifted; }
    QWidget *body() const { return m_props.child; }
    QScrollArea *bodyScroll() const { return m_scroll; }

    bool isSheet(const QSize &window) const;
    // The body's height limit for a window height.
    static qreal bodyHeightLimit(bool fitToScreen, qreal windowHeight);
    // Where the frame goes in a window of that size.
    QRect placement(const QSize &window) const;
    // The frame's natural height at a width for a window.
    int preferredHeight(int width, const QSize &window) const;
    void applyWindowSize(const QSize &window);
    // Changes the height limit and the flexible body of a shown frame (a body
    // whose content grows by a choice) and places it again in its route.
    void setSizing(qreal maxHeight, bool flexibleBody);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void liftFooterFromBody();
    Props m_props;
    QWidget *m_footer = nullptr;
    bool m_lifted = false;
    bool m_sheet = false;
    QWidget *m_titleBar = nullptr;
    PageTitle *m_title = nullptr;
    QWidget *m_subtitle = nullptr;
    QWidget *m_rule = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_bodyHolder = nullptr;
    QWidget *m_footerBand = nullptr;
    QWidget *m_bottomGap = nullptr;
    QVBoxLayout *m_stack = nullptr;
};

// Footer lifting tests, by layout item (exposed for tests).
class QLayoutItem;
bool qvtIsVerticalSpacer(QLayoutItem *item);
bool qvtIsFooterCandidate(QLayoutItem *item);
bool qvtContainsActionButton(QLayoutItem *item);
