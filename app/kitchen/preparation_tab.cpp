// The kitchen screen: the grid of cards, and the delay and contact dialogs.

#include "kitchen/preparation_tab.h"

#include "client/order_display.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "kitchen/preparation_card.h"
#include "platform/reduce_motion.h"
#include "platform/task_launch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// The cards' container: rows of equal cells, 10 px apart, each row as tall as
// its tallest card but never taller than the window on them (maxHeight): a
// card holds its header, total and actions in view and scrolls its lines.
class PrepGrid : public QWidget
{
public:
    explicit PrepGrid(QWidget *parent)
        : QWidget(parent)
    {
    }

    // Cards are laid out left to right in rows of `columns`; every cell has the same width, and
    // the last row may be partly filled. For example, width 650 with 3 columns gives cells of (650
    // − 20) / 3 = 210 px at x = 0, 220 and 440.
    void place(const QList<QWidget *> &cards, int columns, int width, int maxHeight = QWIDGETSIZE_MAX)
    {
        constexpr int gap = 10;
        // The inner max keeps the division away from zero columns, and the outer max keeps a cell
        // at least 1 px wide when the width is smaller than the gaps.
        const int cell = std::max(1, (width - gap * (columns - 1)) / std::max(columns, 1));
        int y = 0;
        for (qsizetype start = 0; start < cards.size(); start += columns) {
            int rowHeight = 0;
            const qsizetype end = std::min<qsizetype>(start + columns, cards.size());
            for (qsizetype i = start; i < end; ++i) {
                QWidget *card = cards.at(i);
                // heightForWidth returns a negative value for a widget without a width-dependent
                // height, and that case falls back to its sizeHint height.
                int h = card->hasHeightForWidth() ? card->heightForWidth(cell) : -1;
                if (h < 0)
                    h = card->sizeHint().height();
                rowHeight = std::max(rowHeight, h);
            }
            // A row grows to its tallest card but is capped at maxHeight, so a taller card gets
            // less than it asked for and has to scroll its own content.
            rowHeight = std::min(rowHeight, maxHeight);
            for (qsizetype i = start; i < end; ++i) {
                const int column = int(i - start);
                // Every card in a row gets the row's height, so shorter cards are stretched to
                // match their tallest neighbour.
                cards.at(i)->setGeometry(column * (cell + gap), y, cell, rowHeight);
                // Cards are shown here, so a newly created card or the empty card becomes visible
                // without a separate show call.
                cards.at(i)->show();
            }
            y += rowHeight + gap;
        }
        // The trailing gap after the last row is removed; with no cards, y is 0 and the grid is
        // resized to height 0 instead of −10.
        resize(width, std::max(0, y - gap));
    }
};

namespace {

// The one card of an empty screen.
class PrepEmptyCard : public QWidget
{
public:
    explicit PrepEmptyCard(QWidget *parent)
        : QWidget(parent)
    {
        // The object name and the accessible name let the empty card be found and read out, and
        // the accessible name is the same text that is painted.
        setObjectName(u"prepEmpty"_s);
        setAccessibleName(text());
    }
    static QString text() { return u"Aucune commande en préparation."_s; }
    QSize sizeHint() const override { return {300, 64}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = qvtTheme();
        p.setPen(QPen(palette.border, 1));
        p.setBrush(palette.surface);
        // The rectangle is inset by half a pixel so the 1 px pen falls on whole pixels rather than
        // being blurred across two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThemeMetrics::radius, ThemeMetrics::radius);
        p.setFont(qvtFont(15, 500));
        p.setPen(palette.textMuted);
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A filled tile of the delay dialog's stepper.
class DelayModalButton : public TapWidget
{
public:
    DelayModalButton(const QString &label, std::function<void()> onTap, QWidget *parent)
        : TapWidget(parent)
        , m_label(label)
    {
        setAccessibleName(label);
        setTapAction(std::move(onTap));
        // The tile has a fixed 64 × 56 size, so the value label between the two tiles takes all
        // the row's extra width.
        setFixedSize(64, 56);
        setRippleRadius(10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColor::paleFill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        p.setPen(KitColor::navy);
        p.setFont(qvtFont(24, 800));
        p.drawText(rect(), Qt::AlignCenter, m_label);
        // The ripple is painted last so it shows over both the fill and the label.
        paintRipple(p, QRectF(rect()));
    }

private:
    QString m_label;
};

// The delay dialog's body: the stepper and "Retarder", which closes with the value.
class PrepDelayDialogBody : public QWidget
{
public:
    explicit PrepDelayDialogBody(int minutes)
        : m_minutes(std::clamp(minutes, 0, 30))
    {
        setObjectName(u"prepDelayDialog"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        auto *row = new QHBoxLayout;
        // The minus tile's label is the typographic minus sign rather than a hyphen, which matches
        // the "−" of the card's stepper.
        row->addWidget(new DelayModalButton(QString(QChar(0x2212)), [this] { step(-5); }, this));
        m_value = new QLabel(this);
        m_value->setObjectName(u"prepDelayValue"_s);
        m_value->setAlignment(Qt::AlignCenter);
        m_value->setFont(qvtFont(26, 800));
        QPalette pal = m_value->palette();
        pal.setColor(QPalette::WindowText, KitColor::navy);
        m_value->setPalette(pal);
        row->addWidget(m_value, 1);
        row->addWidget(new DelayModalButton(u"+"_s, [this] { step(5); }, this));
        column->addLayout(row);
        auto *submit = new SolidSiteBtn({.label = u"Retarder"_s, .onTap = [this] {
                                             // Closing the dialog hands back the current minutes
                                             // as a QVariant, and prepDelayDialogFlow reads that
                                             // value with toInt.
                                             qvtPopDialog(this, QVariant(m_minutes));
                                         }},
                                        this);
        submit->setAccessibleName(u"Retarder"_s);
        column->addWidget(submit);
        show();
        // refresh fills the label for the first time; until this call the value label has no text.
        refresh();
    }

private:
    void step(int delta)
    {
        // Each step stays within 0–30 minutes. For example, 28 + 5 gives 30 and 3 − 5 gives 0, and
        // a further tap at either limit changes nothing.
        m_minutes = std::clamp(m_minutes + delta, 0, 30);
        refresh();
    }
    void refresh() { m_value->setText(QString::number(m_minutes) + u" min"_s); }

    int m_minutes;
    QLabel *m_value = nullptr;
};

// The colours are mixed linearly in each RGBA channel: t = 0 gives `from`, t = 1 gives `to`, and t
// = 0.5 gives the midpoint, alpha included.
QColor prepBlend(const QColor &from, const QColor &to, qreal t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

// A reason of the cancellation: a small box (checked when selected) and the
// label; a change of selection fades over 160 ms. Its "shade" property says
// how far it is drawn selected: 0 (light) to 1 (dark, checked).
class PrepReasonTile : public TapWidget
{
public:
    static constexpr int switchMs = 160;

    PrepReasonTile(const QString &code, const QString &label, bool selected, std::function<void()> onTap,
                   QWidget *parent)
        : TapWidget(parent)
        , m_code(code)
        , m_label(label)
        , m_selected(selected)
        , m_shade(selected ? 1 : 0)
    {
        setObjectName(u"prepReason"_s);
        setAccessibleName(label);
        setTapAction(std::move(onTap));
        setFixedHeight(44);
        setRippleRadius(10);
        m_switch = new QVariantAnimation(this);
        // When animations are disabled the duration is 0, so a change of selection jumps straight
        // to its final shade.
        m_switch->setDuration(qvtAnimationsDisabled() ? 0 : switchMs);
        m_switch->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_switch, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_shade = v.toReal();
            // The shade is mirrored into a dynamic property so the drawn state can be read from
            // outside the tile while it fades.
            setProperty("shade", m_shade);
            update();
        });
        setProperty("reason", code);
        setProperty("shade", m_shade);
    }
    const QString &code() const { return m_code; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected)
    {
        // Setting the same selection again returns early, so a fade that is already running is not
        // restarted.
        if (selected == m_selected)
            return;
        m_selected = selected;
        m_switch->stop();
        // The fade starts from the current shade rather than from 0 or 1, so reversing a selection
        // mid-fade continues smoothly from where it is.
        m_switch->setStartValue(m_shade);
        m_switch->setEndValue(selected ? 1.0 : 0.0);
        m_switch->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal t = m_shade;
        // The border and fill move from the pale look to ink as the shade goes from 0 to 1, and
        // the check box and label do the same from navy to white.
        p.setPen(QPen(prepBlend(qvtAlpha(KitColor::navy, 0.15), KitColor::ink, t), 1));
        p.setBrush(prepBlend(KitColor::paleFill, KitColor::ink, t));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // The 18 px box is centred vertically; at the tile's fixed height of 44 it sits at y = 13.
        const QRectF box(12, (height() - 18) / 2.0, 18, 18);
        const QColor ink = prepBlend(KitColor::navy, KitColor::white, t);
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 4, 4);
        // The check mark's alpha follows the shade, so it fades in and out with the selection and
        // is not drawn at all when the shade is 0.
        if (t > 0)
            qvtPaintIcon(p, box.adjusted(2, 2, -2, -2), u"check"_s, qvtAlpha(KitColor::white, t));
        p.setFont(qvtFont(15, 600));
        p.setPen(ink);
        // The label starts 10 px right of the box (box.right() is 30, so x = 40) and keeps a 10 px
        // right margin, which gives it a width of width() − 50.
        p.drawText(QRectF(box.right() + 10, 0, width() - box.right() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_label);
        paintRipple(p, QRectF(rect()));
    }

private:
    QString m_code;
    QString m_label;
    bool m_selected;
    qreal m_shade;
    QVariantAnimation *m_switch = nullptr;
};

// The contact block of a person: avatar, name, phone and code, and a call button.
QWidget *prepContactBlock(const QString &icon, const QString &phone, const QString &code, const QString &name,
                          const QString &photoUrl, QWidget *parent)
{
    const QString p = phone.trimmed();
    const QString c = code.trimmed();
    const QString photo = photoUrl.trimmed();
    // A name alone does not make a block: with no phone, code or photo the function returns
    // nullptr, and the dialog's add helper skips that null.
    if (p.isEmpty() && c.isEmpty() && photo.isEmpty())
        return nullptr;
    auto *block = new QWidget(parent);
    block->setObjectName(u"prepContact"_s);
    block->setAutoFillBackground(true);
    QPalette pal = block->palette();
    pal.setColor(QPalette::Window, KitColor::paleFill);
    block->setPalette(pal);
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    QWidget *avatar;
    // A photo URL gives an image avatar; otherwise the icon is drawn in a mini action box that has
    // no tap action.
    if (!photo.isEmpty()) {
        avatar = qvtArticleImage(block, QString(), photo, ImageFit::Cover);
    } else {
        avatar = new PrepMiniActionButton(icon, KitColor::navy, false, {}, block);
    }
    avatar->setFixedSize(40, 40);
    row->addWidget(avatar);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    // An empty or blank name is shown as "Client".
    auto *nameLabel = new QLabel(name.trimmed().isEmpty() ? u"Client"_s : name.trimmed(), block);
    nameLabel->setObjectName(u"prepContactName"_s);
    nameLabel->setFont(qvtFont(15, 700));
    column->addWidget(nameLabel);
    QStringList parts;
    // The details line joins phone and code, for example "0600 · code 12"; when only a photo made
    // the block, this line is empty.
    if (!p.isEmpty())
        parts << p;
    if (!c.isEmpty())
        parts << u"code "_s + c;
    auto *details = new QLabel(parts.join(u" · "_s), block);
    details->setObjectName(u"prepContactDetails"_s);
    details->setFont(qvtFont(13, 400));
    QPalette muted = details->palette();
    muted.setColor(QPalette::WindowText, qvtAlpha(KitColor::navy, 0.7));
    details->setPalette(muted);
    column->addWidget(details);
    row->addLayout(column, 1);
    // The call button appears only when there is a phone number, and its action captures the
    // trimmed phone and code by value.
    if (!p.isEmpty()) {
        auto *call = new PrepMiniActionButton(u"phone"_s, KitColor::navy, false,
                                              [p, c] { PreparationTabState::callWithPin(p, c); }, block);
        call->setObjectName(u"prepCall"_s);
        call->setAccessibleName(u"Appeler"_s);
        call->setFixedWidth(44);
        row->addWidget(call);
    }
    return block;
}

// The contact dialog's body; for Uber Eats also the cancellation with a reason.
class PrepContactDialogBody : public QWidget
{
public:
    PrepContactDialogBody(PreparationTabState *state, const Order &order)
        : m_state(state)
        , m_order(order)
        , m_uber(PreparationTabState::isUberOrder(order))
    {
        setObjectName(u"prepContactDialog"_s);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(10);
        render();
    }

private:
    void render()
    {
        // Each re-render empties the whole layout first. Old widgets are hidden at once and
        // deleted later by the event loop, so nothing is destroyed while its own event is still
        // being handled.
        while (QLayoutItem *item = m_layout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        // The platform's customer name takes precedence, and the order's own customer text is used
        // only when that name is blank.
        const QString platformClient = m_order.platform_client.trimmed();
        const QString customer = platformClient.isEmpty() ? qvtOrderCustomerText(m_order) : platformClient;
        const auto add = [this](QWidget *w) {
            if (w)
                m_layout->addWidget(w);
        };
        add(prepContactBlock(u"user"_s, m_order.phone, m_order.pin_code, customer, QString(), this));
        // A non-Uber order gets only the customer block; the driver block, the support block, the
        // reasons and the cancel button are added only for Uber orders.
        if (m_uber) {
            const QString driver = m_order.driver_name.trimmed().isEmpty() ? u"Livreur Uber Eats"_s : m_order.driver_name;
            add(prepContactBlock(u"user"_s, m_order.delivery_phone, m_order.delivery_pin_code, driver,
                                 m_order.driver_photo_url, this));
            add(prepContactBlock(u"life-buoy"_s, m_order.support_phone, m_order.support_pin_code,
                                 u"Support Uber Eats"_s, QString(), this));
            // The message is set only after the platform has answered a cancellation: green for
            // success, red for failure.
            if (!m_message.isEmpty()) {
                const QColor color = m_success ? KitColor::green : KitColor::red;
                auto *box = new QLabel(m_message, this);
                box->setObjectName(u"prepCancelMessage"_s);
                box->setWordWrap(true);
                // %1 is used for both the text colour and the border, and the background is the
                // same colour at 10 % alpha written as ARGB hex.
                box->setStyleSheet(u"QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 8px; padding: 8px; }"_s
                                       .arg(color.name(), qvtAlpha(color, 0.1).name(QColor::HexArgb)));
                m_layout->addWidget(box);
            }
            // The tiles are recreated on every render, and each new tile starts selected according
            // to m_reason, so the chosen reason survives the rebuild after an answer.
            m_reasonTiles.clear();
            for (const PrepCancelReason &reason : kPrepCancelReasons) {
                const QString code = QString::fromLatin1(reason.code);
                auto *tile = new PrepReasonTile(code, QString::fromUtf8(reason.label), code == m_reason, [this, code] {
                    selectReason(code);
                }, this);
                m_reasonTiles.append(tile);
                m_layout->addWidget(tile);
            }
            auto *cancel = new SolidSiteBtn({.label = u"Annuler la commande"_s, .onTap = [this] { submit(); }},
                                            this);
            cancel->setObjectName(u"prepCancelSubmit"_s);
            cancel->setAccessibleName(u"Annuler la commande"_s);
            m_layout->addWidget(cancel);
        }
        // The dialog window is asked to recompute its geometry so it fits the new content, for
        // example after a message box is added.
        if (QWidget *w = window())
            w->updateGeometry();
    }

    // The tiles stay: the old and the new choice fade into their looks.
    void selectReason(const QString &code)
    {
        // Choosing a reason does not re-render; the existing tiles only switch their selected
        // state.
        m_reason = code;
        for (PrepReasonTile *tile : std::as_const(m_reasonTiles))
            tile->setSelected(tile->code() == code);
    }

    void submit()
    {
        // Sent once: inert until the answer, without a busy look.
        if (m_busy || m_done)
            return;
        // m_busy blocks further taps until the answer arrives, and m_done blocks them for good
        // after a success.
        m_busy = true;
        QPointer<PrepContactDialogBody> self(this);
        QPointer<PreparationTabState> state = m_state;
        // The close delay is read from the state while it still exists; 700 ms is used only when
        // the state is already gone.
        const std::chrono::milliseconds closeDelay = state ? state->cancelCloseDelay : std::chrono::milliseconds(700);
        if (!state)
            return;
        QCoro::connect(state->cancelOnPlatform(m_order, m_reason), this, [self, closeDelay](bool ok) {
            // The body can be destroyed while the request is pending, so the callback checks the
            // QPointer before touching any member.
            if (!self)
                return;
            self->m_busy = false;
            self->m_success = ok;
            // Only a success sets m_done, so after a failure the button works again and the same
            // order can be retried.
            self->m_done = ok;
            self->m_message = ok ? u"Commande annulée avec succès."_s : u"Impossible d’annuler la commande."_s;
            self->render();
            if (ok) {
                // The success message stays visible for the close delay, and then the dialog
                // closes, provided the body still exists.
                QTimer::singleShot(closeDelay, self, [self] {
                    if (self)
                        qvtPopDialog(self);
                });
            }
        });
    }

    QPointer<PreparationTabState> m_state;
    Order m_order;
    bool m_uber;
    QVBoxLayout *m_layout = nullptr;
    // This reason is preselected when the dialog opens, so submitting without a choice sends it.
    QString m_reason = u"OUT_OF_ITEMS"_s;
    QList<PrepReasonTile *> m_reasonTiles;
    QString m_message;
    bool m_success = false;
    bool m_busy = false;
    bool m_done = false;
};

QCoro::Task<> prepDelayDialogFlow(QPointer<PreparationTab> tab, Order order, int minutes)
{
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(tab, [minutes](DialogRoute *) {
        return new WhiteSiteDialog({.title = u"Retarder la commande"_s,
                                    .child = new PrepDelayDialogBody(minutes),
                                    .maxWidth = 420,
                                    .maxHeight = 260});
    });
    // An empty optional means the dialog was closed without "Retarder". The tab may also have been
    // destroyed while the dialog was open, and either case ends the flow.
    const std::optional<QVariant> value = co_await std::move(shown);
    if (!value || !tab)
        co_return;
    // The delay sent is the value the dialog returned, so it is already clamped to the 0–30 range.
    co_await tab->state()->delayOrder(order, value->toInt(), true);
}

QCoro::Task<> prepContactDialogFlow(QPointer<PreparationTab> tab, Order order)
{
    const bool uber = PreparationTabState::isUberOrder(order);
    const QString title = (uber ? u"Annuler la commande "_s : u"Coordonnées client "_s) + qvtOrderDisplayReference(order);
    // The state is captured as a QPointer so the dialog body can detect that the state is gone
    // instead of using a dangling pointer.
    QPointer<PreparationTabState> state = tab->state();
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(tab, [state, order, title, uber](DialogRoute *) {
        return new WhiteSiteDialog({.title = title,
                                    .child = new PrepContactDialogBody(state, order),
                                    .maxWidth = 520,
                                    .maxHeight = qreal(uber ? 680 : 330)});
    });
    // The dialog's result is ignored; the tab is re-rendered afterwards so the grid reflects
    // whatever happened in the dialog, such as a cancellation.
    co_await std::move(shown);
    if (tab)
        tab->render();
}

} // namespace

// ---- the screen ------------------------------------------------------------------------------------

PreparationTab::PreparationTab(Config config, QWidget *parent, bool startNow)
    : QWidget(parent)
    , m_state(new PreparationTabState(std::move(config), this))
{
    setObjectName(u"preparationTab"_s);
    m_state->context = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The grid is not resized by the scroll area; PrepGrid::place sets its size itself, including
    // its height.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new PrepGrid(m_scroll);
    m_grid->setAutoFillBackground(false);
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The viewport is watched for resizes so the column count, the row cap and the phone sizing
    // follow the visible area.
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll);
    m_empty = new PrepEmptyCard(m_grid);
    m_empty->hide();
    // Renders once the current event is done: a tap's own button may go.
    connect(m_state, &PreparationTabState::changed, this, [this] {
        // Several changed signals in one event-loop pass are merged into a single render, queued
        // with a 0 ms timer.
        if (m_renderQueued)
            return;
        m_renderQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_renderQueued = false;
            render();
        });
    });
    if (startNow)
        m_state->start();
    render();
}

PreparationTab::~PreparationTab()
{
    // The state is disposed before the tab and its child widgets go away.
    m_state->dispose();
}

void PreparationTab::setConfig(Config config)
{
    m_state->setConfig(std::move(config));
}

QList<PrepCard *> PreparationTab::cards() const
{
    // m_order holds the cards in the order they are shown, so both this list and showsEmpty follow
    // the last render.
    return m_order;
}

bool PreparationTab::showsEmpty() const
{
    return m_order.isEmpty();
}

bool PreparationTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        // A window that turned compact (or back) rebuilds its cards at their sizes.
        if (qvtIsPhone(this) != m_phone) {
            m_phone = qvtIsPhone(this);
            render();
        }
        // The grid is placed again on every viewport resize, even when the phone mode did not
        // change.
        layoutGrid();
    }
    return QWidget::eventFilter(watched, event);
}

void PreparationTab::render()
{
    // Between changes of the state only time moves: a card is rebuilt when its
    // band or its highlighted changes moved, otherwise only its chip.
    const bool sameRevision = m_state->revision() == m_renderedRevision;
    // The revision is recorded before anything else, so the next render can tell whether the state
    // itself changed or only the time moved.
    m_renderedRevision = m_state->revision();
    const QList<Order> visible = m_state->filteredOrders();
    const qint64 nowMs = m_state->clock().toMSecsSinceEpoch();
    const bool phone = qvtIsPhone(this);
    bool structure = false;
    QList<PrepCard *> shown;
    shown.reserve(visible.size());
    QHash<qint64, PrepCard *> kept;
    QSet<qint64> liveChanges;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const Order &order = visible.at(i);
        // Orders with an id are keyed by that id; orders without one get a negative key from their
        // position (index 0 → −1, index 1 → −2), so they keep a card only while their position
        // stays the same.
        const qint64 key = order.id > 0 ? order.id : -(i + 1);
        // Each matched card is taken out of m_cards, so after the loop m_cards holds only cards
        // whose orders are no longer visible.
        PrepCard *card = m_cards.take(key);
        if (!card) {
            card = new PrepCard(this, m_grid);
            structure = true;
        }
        const QList<qint64> changeIds = m_state->visibleChangeIds(order.id);
        qint64 elapsed = 0;
        // The cheap path needs four things: the same state revision, a card that was built, the
        // same phone mode, and the same order id and highlighted changes. Even then it falls back
        // to a rebuild when the elapsed time has crossed into another band.
        if (sameRevision && card->chip() && card->phone() == phone && card->model().order.id == order.id
            && card->changeIds == changeIds) {
            elapsed = m_state->elapsedSecondsAt(card->model().order, nowMs);
            if (m_state->band(elapsed) != card->model().band)
                elapsed = -1;
        } else {
            elapsed = -1;
        }
        if (elapsed < 0) {
            const PrepCardModel model = m_state->buildPrepCard(order);
            // A fresh model is still compared with the card's current one, so setModel, and with
            // it a relayout, runs only when something actually differs.
            if (!card->chip() || card->phone() != phone || !(card->model() == model)) {
                card->setModel(model, m_fadeStarts, phone);
                structure = true;
            }
            card->changeIds = changeIds;
            elapsed = m_state->elapsedSecondsAt(model.order, nowMs);
        }
        // Every change id still shown on any card is collected, so pulses of changes that have
        // left the screen can be dropped.
        for (const PrepShownLine &line : card->model().lines) {
            if (line.change)
                liveChanges.insert(line.change->id);
        }
        card->setElapsed(PreparationTabState::elapsedLabel(elapsed));
        kept.insert(key, card);
        shown.append(card);
    }
    // Cards left over after the loop belong to orders that disappeared; they are hidden now and
    // deleted later.
    for (PrepCard *gone : std::as_const(m_cards)) {
        gone->hide();
        gone->deleteLater();
        structure = true;
    }
    m_cards = kept;
    for (auto it = m_fadeStarts.begin(); it != m_fadeStarts.end();)
        it = liveChanges.contains(it.key()) ? std::next(it) : m_fadeStarts.erase(it);
    // A mere reordering of the same cards also counts as a structural change and triggers a new
    // layout.
    if (shown != m_order)
        structure = true;
    m_order = shown;
    const int columns = PreparationTabState::columnsForWidth(m_scroll->viewport()->width());
    // The grid is placed again only for new, rebuilt, removed or reordered cards, or when the
    // column count changes; a chip-only update skips the layout.
    if (structure || columns != m_columns)
        layoutGrid();
}

void PreparationTab::rebuildCards()
{
    // The cards take their tones when they are built: new ones, in the same
    // order, take those of now (the pulses keep their starts).
    for (PrepCard *card : std::as_const(m_cards)) {
        card->hide();
        // The old cards are deferred for deletion, while m_fadeStarts is kept, so the cards built
        // by render continue the pulses of their changes.
        card->deleteLater();
    }
    m_cards.clear();
    m_order.clear();
    render();
}

void PreparationTab::layoutGrid()
{
    const int width = m_scroll->viewport()->width();
    m_columns = PreparationTabState::columnsForWidth(width);
    // With no cards, the empty card alone fills a single column; place shows it.
    if (m_order.isEmpty()) {
        m_grid->place({m_empty}, 1, width);
        return;
    }
    // The empty card is hidden here because place only shows the widgets it is given.
    m_empty->hide();
    QList<QWidget *> cells;
    cells.reserve(m_order.size());
    for (PrepCard *card : std::as_const(m_order))
        cells.append(card);
    // A row is at most the window's height (a least one kept for a tiny window).
    m_grid->place(cells, m_columns, width, std::max(m_scroll->viewport()->height(), 240));
}

void PreparationTab::openDelayModal(const Order &order)
{
    // Only Uber orders with a positive id can be delayed; any other order leaves the call without
    // effect.
    if (!PreparationTabState::isUberOrder(order) || order.id <= 0)
        return;
    // The dialog starts from the order's current delay minutes, clamped to 0–30 by the dialog
    // body.
    qvtLaunch(prepDelayDialogFlow(this, order, m_state->delayMinutes(order)), "retard de commande");
}

void PreparationTab::openCancelModal(const Order &order)
{
    // The contact and cancel dialog opens only for Uber or Deliveroo orders that have a positive
    // id.
    if (order.id <= 0 || !(PreparationTabState::isUberOrder(order) || PreparationTabState::isDeliverooOrder(order)))
        return;
    qvtLaunch(prepContactDialogFlow(this, order), "coordonnées client");
}
