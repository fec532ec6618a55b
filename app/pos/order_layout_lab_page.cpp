#include "order_layout_lab_page.h"

#include "client/money.h"
#include "client/order_display.h"
#include "client/palette.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/theme.h"
#include "pos/catalog_panel.h"
#include "pos/order_panel.h"
#include "pos/orders_tab.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int editorCompactWidth = 768;

QColor editorStatusColor(const Order &order, const ThemePalette &palette)
{
    return order.status == 0 ? palette.textMuted : qvtOrderStatusColorForOrder(order);
}

QColor editorStatusBackground(const Order &order, const ThemePalette &palette)
{
    return order.status == 0 ? palette.surfaceHighest : qvtOrderStatusBgForOrder(order);
}

OrdersFigure editorFigure(const QString &label, const QString &value, const OrderEditorBadge &badge)
{
    return {label, value, badge.text, badge.negative ? KitColor::red : KitColor::green};
}

} // namespace

OrderEditorBarWidths qvtOrderEditorBarWidths(double width, bool compact, bool phone, bool mergeShown)
{
    OrderEditorBarWidths out;
    if (compact) {
        out.action = std::floor(mergeShown ? (width - 50) / 6 : (width - 40) / 5);
        out.mode = (width - 20) / 3;
        if (!phone)
            out.mode = std::floor(out.mode);
        return out;
    }
    const double w = std::max(0.0, mergeShown ? width - 80 : width - 70);
    out.action = mergeShown ? w / 12 : w / 10;
    out.mode = w / 6;
    return out;
}

// ---- header card ------------------------------------------------------------

OrderEditorHeaderCard::OrderEditorHeaderCard(OrderLayoutLabPageState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"orderEditorHeader"_s);
    setMinimumHeight(86);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(state, &OrderLayoutLabPageState::changed, this, qOverload<>(&QWidget::update));
}

void OrderEditorHeaderCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = qvtThemeAt(this);
    const Order &order = m_state->order;
    const QColor statusColor = editorStatusColor(order, palette);
    const bool phone = qvtIsPhone(this);
    p.setPen(QPen(statusColor, 2));
    p.setBrush(editorStatusBackground(order, palette));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);

    const int side = phone ? 48 : 65;
    const QRect tile(12, (height() - side) / 2, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x11, 0x19, 0x29));
    p.drawRoundedRect(QRectF(tile), 10, 10);
    const QString asset = order.logo_asset.value_or(qvtModeAsset(m_state->orderMode));
    const QPixmap logo(u":/"_s + asset);
    if (!logo.isNull()) {
        p.drawPixmap(tile.adjusted(6, 6, -6, -6),
                     logo.scaled(tile.size() - QSize(12, 12), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        p.setPen(KitColor::onInk);
        p.setFont(qvtFontIn(this, 14, 700));
        p.drawText(tile, Qt::AlignCenter, m_state->orderMode.toUpper());
    }

    // Status on the right, chips under it.
    const QString status = qvtOrderStatusLabelForOrder(order).toUpper();
    const QFont statusFont = qvtFontIn(this, (order.status == 2 ? 20 : 16) - (phone ? 2 : 0) - 2, 800);
    const QFontMetrics sm(statusFont);
    const int right = width() - 14;
    const int statusWidth = std::min(sm.horizontalAdvance(status), width() / 2);
    p.setFont(statusFont);
    p.setPen(statusColor);
    p.drawText(QRect(right - statusWidth, 14, statusWidth, sm.height()), Qt::AlignRight | Qt::AlignVCenter,
               sm.elidedText(status, Qt::ElideRight, statusWidth));
    const QFont chipFont = qvtFontIn(this, 12, 600);
    const QFontMetrics cm(chipFont);
    p.setFont(chipFont);
    int chipRight = right;
    const int chipTop = 14 + sm.height() + 6;
    if (order.customer_order_count > 1) {
        const QString count = QString::number(order.customer_order_count);
        const int w = cm.horizontalAdvance(count) + 34;
        const QRect chip(chipRight - w, chipTop, w, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(statusColor);
        p.drawRoundedRect(QRectF(chip), 12, 12);
        p.drawPixmap(QPointF(chip.left() + 8, chip.top() + 5), qvtIconPixmap(u"repeat"_s, palette.background, 14,
                                                                              devicePixelRatioF()));
        p.setPen(palette.background);
        p.drawText(chip.adjusted(24, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, count);
        chipRight = chip.left() - 6;
    }
    if (order.client_short && !order.client_short->trimmed().isEmpty()) {
        const QString name = order.client_short->trimmed();
        const int w = cm.horizontalAdvance(name) + 18;
        const QRect chip(chipRight - w, chipTop, w, 24);
        p.setPen(QPen(statusColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setPen(statusColor);
        p.drawText(chip, Qt::AlignCenter, name);
    }

    // Reference and mode in the free width.
    const int textLeft = tile.right() + 12;
    const int textWidth = std::max(0, right - statusWidth - 12 - textLeft);
    const QFont refFont = qvtFontIn(this, phone ? 18 : 22, 900);
    const QFontMetrics rm(refFont);
    p.setFont(refFont);
    p.setPen(palette.text);
    const int mid = height() / 2;
    p.drawText(QRect(textLeft, mid - rm.height(), textWidth, rm.height()), Qt::AlignLeft | Qt::AlignBottom,
               rm.elidedText(qvtOrderDisplayReference(order), Qt::ElideRight, textWidth));
    const QFont modeFont = qvtFontIn(this, phone ? 12 : 14, 500);
    p.setFont(modeFont);
    p.setPen(palette.textMuted);
    p.drawText(QRect(textLeft, mid + 2, textWidth, QFontMetrics(modeFont).height()), Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(modeFont).elidedText(qvtModeLabel(m_state->orderMode), Qt::ElideRight, textWidth));
}

// ---- page -------------------------------------------------------------------

OrderLayoutLabPage::OrderLayoutLabPage(OrderLayoutLabPageConfig config, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"orderLayoutLabPage"_s);
    m_state = new OrderLayoutLabPageState(std::move(config), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    m_topRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_topRow->setSpacing(10);
    m_header = new OrderEditorHeaderCard(m_state, this);
    m_totalCard = new OrdersStatCard({u"montant total"_s, {}, {}, {}}, this);
    m_articlesCard = new OrdersStatCard({u"nombre d'articles"_s, {}, {}, {}}, this);
    desktopTextReduction(m_totalCard, 2);
    desktopTextReduction(m_articlesCard, 2);
    m_topRow->addWidget(m_header, 6);
    m_topRow->addWidget(m_totalCard, 2);
    m_topRow->addWidget(m_articlesCard, 2);
    column->addLayout(m_topRow);

    m_work = new QBoxLayout(QBoxLayout::LeftToRight);
    m_work->setSpacing(10);
    m_catalog = buildCatalogPanel(m_state, this);
    m_orderPanel = buildOrderPanel(m_state, this);
    m_work->addWidget(m_catalog, 60);
    m_work->addWidget(m_orderPanel, 40);
    column->addLayout(m_work, 1);

    m_bar = new QWidget(this);
    m_bar->setObjectName(u"orderQuickActions"_s);
    m_bar->setFixedHeight(qvtUsesDesktopControls() ? 42 : 60);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(10);
    QPointer<OrderLayoutLabPageState> guard(m_state);
    using Op = QCoro::Task<> (OrderLayoutLabPageState::*)();
    const struct
    {
        const char *icon;
        const char *tip;
        Op op;
    } actions[] = {
        {"printer", "Imprimer", &OrderLayoutLabPageState::printActiveOrder},
        {"user", "Client", &OrderLayoutLabPageState::openClientModal},
        {"clock", "Historique", &OrderLayoutLabPageState::openTimelineModal},
        {"gift", "Fidélité", &OrderLayoutLabPageState::openLoyaltyModal},
        {"rotate-ccw", "Remboursement", &OrderLayoutLabPageState::openRefundModal},
        {"git-merge", "Fusionner cette note", &OrderLayoutLabPageState::mergeActiveOrder},
    };
    for (const auto &action : actions) {
        auto *button = new QPushButton(m_bar);
        button->setIcon(QIcon(qvtIconPixmap(QString::fromLatin1(action.icon), qvtTheme().text, 22)));
        button->setIconSize(QSize(22, 22));
        button->setToolTip(QString::fromUtf8(action.tip));
        button->setAccessibleName(QString::fromUtf8(action.tip));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        const Op op = action.op;
        const bool merge = op == &OrderLayoutLabPageState::mergeActiveOrder;
        const bool print = op == &OrderLayoutLabPageState::printActiveOrder;
        connect(button, &QPushButton::clicked, this, [guard, op, merge, print] {
            if (!guard || (merge && (guard->cartBusy || guard->paymentBusy)) || (print && guard->printBusy))
                return;
            qvtLaunchEditorTask(((*guard).*op)(), "action de la commande");
        });
        bar->addWidget(button);
        m_actions.append(button);
        if (merge)
            m_mergeButton = button;
    }
    const struct
    {
        const char *label;
        const char *mode;
    } modes[] = {{"Sur place", "sp"}, {"À emporter", "ae"}, {"Livraison", "del"}};
    for (const auto &mode : modes) {
        auto *button = new QPushButton(QString::fromUtf8(mode.label), m_bar);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        const QString key = QString::fromLatin1(mode.mode);
        connect(button, &QPushButton::clicked, this, [this, guard, key] {
            render(); // the mark follows the state, not the click
            if (guard && !guard->orderActionBusy && !guard->cartBusy)
                qvtLaunchEditorTask(guard->updateOrderMode(key), "mode de la commande");
        });
        bar->addWidget(button);
        m_modes.append(button);
    }
    bar->addStretch(1);
    column->addWidget(m_bar);

    connect(m_state, &OrderLayoutLabPageState::changed, this, &OrderLayoutLabPage::render);
    m_state->start();
    render();
}

void OrderLayoutLabPage::updateConfig(OrderLayoutLabPageConfig config)
{
    m_state->updateConfig(std::move(config));
    render();
}

void OrderLayoutLabPage::render()
{
    m_totalCard->setFigure(editorFigure(u"montant total"_s, qvtMoneyText(m_state->totalCents()), m_state->totalBadge()));
    m_articlesCard->setFigure(
        editorFigure(u"nombre d'articles"_s, QString::number(m_state->articleCount()), m_state->articleBadge()));
    const QString mode = m_state->orderMode;
    m_modes[0]->setChecked(mode == u"sp");
    m_modes[1]->setChecked(mode == u"ae");
    m_modes[2]->setChecked(mode == u"del" || mode == u"dbu" || mode == u"dbd" || mode == u"dbp" || mode == u"dbr");
    m_mergeButton->setVisible(m_state->config().canMerge && m_state->order.id > 0);
    m_actions[0]->setEnabled(!m_state->printBusy);
    placeForWidth();
}

void OrderLayoutLabPage::placeForWidth()
{
    const bool compact = width() <= editorCompactWidth;
    m_topRow->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_work->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_work->setStretchFactor(m_catalog, compact ? 52 : 60);
    m_work->setStretchFactor(m_orderPanel, compact ? 48 : 40);
    const bool mergeShown = m_mergeButton->isVisibleTo(this);
    const OrderEditorBarWidths widths = qvtOrderEditorBarWidths(width() - 20, compact, qvtIsPhone(this), mergeShown);
    for (QPushButton *button : std::as_const(m_actions))
        button->setFixedWidth(std::max(24, int(widths.action)));
    for (QPushButton *button : std::as_const(m_modes))
        button->setFixedWidth(std::max(24, int(widths.mode)));
}

void OrderLayoutLabPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeForWidth();
}
