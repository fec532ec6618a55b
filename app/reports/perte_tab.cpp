// The losses page: the amount cards and the lists of lost lines, drawn from
// the inputs the shell hands over.

#include "client/figure_text.h"
#include "reports/perte_tab.h"

#include "client/palette.h"
#include "frame/layout_helpers.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "reports/dashboard_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The busy ring shown while the first losses load.
ProgressRing *perteSpinner(QWidget *parent = nullptr)
{
    auto *ring = new ProgressRing(36, 3, parent);
    ring->setObjectName(u"perteSpinner"_s);
    ring->setInset(3);
    return ring;
}

// A rounded box filled with a colour (the trend pill, the line's icon box).
class PerteFilledBox : public QWidget
{
public:
    PerteFilledBox(const QColor &fill, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_fill(fill)
        , m_radius(radius)
    {
    }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        // A negative radius rounds to half the current height, so the trend pill stays a capsule
        // at any height. Rules pass 0 for square ends, and the line's icon box passes 6.
        const qreal radius = m_radius < 0 ? height() / 2.0 : m_radius;
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

// The outlined calendar square of the main card.
class PerteCalendarButton : public TapWidget
{
public:
    explicit PerteCalendarButton(QWidget *parent = nullptr)
        : TapWidget(parent)
    {
        setObjectName(u"perteCalendarButton"_s);
        // The fixed 34 by 34 square uses an 8 px ripple radius, the same as the 8 px corners that
        // paintEvent draws.
        setFixedSize(34, 34);
        setRippleRadius(8);
        setToolTip(u"Période"_s);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DashboardIcon(u"calendar"_s, qvtThemeAt(this).textMuted, 17, this), 0,
                          Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(qvtThemeAt(this).border, 1.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The box is inset by half the 1.5 px pen, so the stroke lies inside the widget and is not
        // clipped at its edges.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.drawRoundedRect(box, 8, 8);
        // The ripple is painted after the outline, over the same rounded box.
        paintRipple(p, box);
    }
};

// A rule of the outline colour.
QWidget *perteRule(int thickness, QWidget *parent)
{
    // A rule is a square-cornered filled box in the theme's border colour. The colour is read from
    // the parent's theme when the rule is built.
    auto *rule = new PerteFilledBox(qvtThemeAt(parent).border, 0, parent);
    rule->setFixedHeight(thickness);
    return rule;
}

QLabel *perteLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // The colour is set as the WindowText role of the label's own palette, which is the role a
    // QLabel uses for its text.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QString perteKey(const QString &text)
{
    // Card keys, trend classes, severities and icon names are all compared through this. So " Up "
    // and "up" select the same case.
    return text.trimmed().toLower();
}

} // namespace

PerteTab::PerteTab(PerteTabInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(u"perteTab"_s);
    // The outer layout must exist before the first rebuild, because rebuild adds each new content
    // through layout().
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_sideBySide = listsSideBySide(width());
    rebuild();
}

void PerteTab::setInputs(PerteTabInputs inputs)
{
    // Every change of inputs rebuilds the whole page. Nothing is patched in place.
    m_inputs = std::move(inputs);
    rebuild();
}

void PerteTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only two things rebuild the page here: crossing the 768-point threshold, or entering or
    // leaving the phone layout. Other resizes leave the current content to its layouts.
    if (listsSideBySide(width()) != m_sideBySide || qvtIsPhone(this) != m_compact)
        rebuild();
}

void PerteTab::rebuild()
{
    // Both flags are recorded before building, so resizeEvent compares against the layout that was
    // actually built.
    m_sideBySide = listsSideBySide(width());
    m_compact = qvtIsPhone(this);
    // The old content may be running one of its own handlers: it leaves the
    // page now and goes once control returns to the event loop.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        // m_content is a QPointer. If the old content has already been destroyed, this block is
        // skipped.
        m_content->deleteLater();
    }
    QWidget *content = nullptr;
    // Loading takes priority over everything else, including an error or a record already held.
    if (m_inputs.loading) {
        content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->addStretch(1);
        layout->addWidget(perteSpinner(content), 0, Qt::AlignHCenter);
        layout->addStretch(1);
    } else if (!m_inputs.error.trimmed().isEmpty() && !m_inputs.result) {
        content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addStretch(1);
        QLabel *text = perteLabel(m_inputs.error, qvtFontIn(this, 16, 500), qvtThemeAt(this).text, content);
        text->setObjectName(u"perteError"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addSpacing(10);
        SolidSiteBtn::Props props;
        props.label = u"Réessayer"_s;
        props.background = qvtThemeAt(this).primary;
        props.textColor = qvtThemeAt(this).onPrimary;
        props.fontSize = 16;
        // The retry action is copied into the lambda, so a later setInputs does not change what
        // this button runs. An empty action turns the tap into a no-op.
        props.onTap = [run = m_inputs.onRetry] {
            if (run)
                qvtLaunch(run(), "Chargement des pertes");
        };
        auto *retry = new SolidSiteBtn(props, content);
        retry->setObjectName(u"perteRetry"_s);
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    } else {
        // This branch is also reached when the page is not loading and holds neither an error nor
        // a record. buildLoaded then draws a default, empty record.
        content = buildLoaded();
    }
    // Each branch builds its content without a parent, and the content is adopted here once,
    // whichever branch ran.
    content->setParent(this);
    m_content = content;
    layout()->addWidget(content);
}

QWidget *PerteTab::buildLoaded()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"perteScroll"_s);
    // The column is resized to the viewport's width and the page never scrolls sideways. Wide
    // contents must wrap or shrink instead of overflowing.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    column->setObjectName(u"perteColumn"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);

    // A missing record becomes a default one, so the three cards and three lists still appear, at
    // zero and empty.
    const QVTPerteResult record = m_inputs.result.value_or(QVTPerteResult{});
    // topCards returns exactly three cards, main first, so the fixed indices used below stay in
    // range.
    const QList<QVTPerteCard> cards = topCards(record, m_inputs.periodLabel);

    // The top cards: on a phone the main card alone with its calendar button,
    // the two others under it; elsewhere the three in a row.
    auto *top = new QWidget(column);
    top->setObjectName(u"perteTopCards"_s);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    if (m_compact) {
        topLayout->addWidget(topCard(cards.at(0), true));
        row->addWidget(topCard(cards.at(1), false), 1);
        row->addWidget(topCard(cards.at(2), false), 1);
    } else {
        for (const QVTPerteCard &card : cards)
            row->addWidget(topCard(card, false), 1);
    }
    topLayout->addLayout(row);
    layout->addWidget(top);
    layout->addSpacing(10);

    // The lists: side by side at equal widths (the tallest sets the row's
    // height) on a wide page, stacked otherwise.
    auto *lists = new QWidget(column);
    lists->setObjectName(u"perteLists"_s);
    // A single QBoxLayout pointer serves both directions, so the loop below adds the cards the
    // same way in either case.
    QBoxLayout *listLayout = m_sideBySide ? static_cast<QBoxLayout *>(new QHBoxLayout(lists))
                                          : static_cast<QBoxLayout *>(new QVBoxLayout(lists));
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(10);
    struct ListSpec
    {
        QString key;
        QString title;
        QString emptyText;
        // Points into record, which lives until buildLoaded returns, after every list card has
        // been built.
        const QList<QVTPerteLine> *lines;
        // Marks the order list, whose amounts follow their own sign rule in lineSign.
        bool orderLoss;
    };
    const ListSpec specs[] = {
        {u"platforms"_s, u"Plateformes"_s, u"Aucun restaurant indisponible"_s, &record.platforms, false},
        {u"articles"_s, u"Articles & options"_s, u"Aucun article indisponible"_s, &record.articles, false},
        {u"orders"_s, u"Commandes"_s, u"Aucune commande non payée"_s, &record.orders, true},
    };
    for (const ListSpec &spec : specs) {
        // lossListCard builds its card without a parent. The card is then moved into lists before
        // it is added to the layout.
        QWidget *card = lossListCard(spec.emptyText, *spec.lines, spec.title, spec.orderLoss);
        card->setObjectName(u"perteList_"_s + spec.key);
        card->setParent(lists);
        listLayout->addWidget(card, 1);
    }
    layout->addWidget(lists);
    // The trailing stretch keeps short content at the top of the scroll area.
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

QList<QVTPerteCard> PerteTab::topCards(const QVTPerteResult &record, const QString &periodLabel)
{
    // Keys are normalised through perteKey before they are inserted. For example, " MAIN "
    // followed by "main" both become "main", and insert keeps the second.
    QHash<QString, QVTPerteCard> byKey;
    for (const QVTPerteCard &card : record.cards)
        byKey.insert(perteKey(card.key), card);
    // A key the record lacks yields a zero card with the default trend "vide", so that card shows
    // no badge.
    const auto cardOr = [&](const QString &key, const QString &label) {
        if (byKey.contains(key))
            return byKey.value(key);
        QVTPerteCard card;
        card.key = key;
        card.label = label;
        return card;
    };
    // The shell's period label only names a main card that is missing from the record. A main card
    // that comes from the record keeps its own label.
    const QString mainLabel = periodLabel.trimmed().isEmpty() ? u"Aujourd’hui"_s : periodLabel.trimmed();
    return {cardOr(u"main"_s, mainLabel), cardOr(u"last30"_s, u"30 derniers jours"_s),
            cardOr(u"last7"_s, u"7 derniers jours"_s)};
}

QString PerteTab::trendText(const QString &trendClass, qint64 percent)
{
    const QString key = perteKey(trendClass);
    // There is no text, and so no badge, for the class "vide" or for a percentage below 1. Any
    // other class except "up" shows a down arrow: ("Flat", 4) gives "↓4%". That class has a
    // transparent colour, so its text and pill are transparent.
    if (key == "vide"_L1 || percent < 1)
        return {};
    return (key == "up"_L1 ? u"↑"_s : u"↓"_s) + QString::number(percent) + u"%"_s;
}

QColor PerteTab::trendColor(const QString &trendClass)
{
    const QString key = perteKey(trendClass);
    // A rising loss shows red and a falling loss green. Every other class gets a transparent
    // colour.
    if (key == "up"_L1)
        return KitColor::red;
    if (key == "down"_L1)
        return KitColor::green;
    return QColor(Qt::transparent);
}

QWidget *PerteTab::trendBadge(const QString &trendClass, qint64 percent, QWidget *parent)
{
    const QString text = trendText(trendClass, percent);
    if (text.isEmpty())
        return nullptr;
    const QColor color = trendColor(trendClass);
    // A transparent colour keeps a transparent pill.
    const QColor fill = color.alpha() == 0 ? color : qvtBadgeBackground(color);
    auto *pill = new PerteFilledBox(fill, -1, parent);
    pill->setObjectName(u"perteTrendBadge"_s);
    auto *layout = new QHBoxLayout(pill);
    layout->setContentsMargins(8, 3, 8, 3);
    QLabel *label = perteLabel(text, qvtFontIn(parent, 13, 700), color, pill);
    label->setObjectName(u"perteTrendText"_s);
    layout->addWidget(label);
    // The fill and text colour are also stored as dynamic properties on the pill, so they can be
    // read back by name.
    pill->setProperty("fill", fill);
    pill->setProperty("textColor", color);
    return pill;
}

QString PerteTab::lineSign(const QVTPerteLine &line, bool orderLoss)
{
    const QString severity = perteKey(line.severity);
    // For order losses the backend prefix is ignored. A "danger" line gets "-" and any other
    // severity gets no sign at all.
    if (orderLoss)
        return severity == "danger"_L1 ? u"-"_s : QString();
    // For the other lists a non-blank backend prefix wins. Without one, "warning" gets "≈" and
    // every other severity "-". For example, severity " Warning " with prefix " " gives "≈".
    const QString prefix = line.amount_prefix.trimmed();
    if (!prefix.isEmpty())
        return prefix;
    return severity == "warning"_L1 ? u"≈"_s : u"-"_s;
}

QColor PerteTab::severityColor(const QString &severity)
{
    const QString key = perteKey(severity);
    if (key == "danger"_L1)
        return KitColor::red;
    if (key == "success"_L1)
        return KitColor::green;
    // Every severity that is neither "danger" nor "success" falls to amber, "warning" included.
    return KitColor::amber;
}

QString PerteTab::lineIcon(const QString &icon)
{
    const QString key = perteKey(icon);
    // Backend icon names are mapped to Feather names; the backend's "trending_down" becomes
    // "trending-down". Any name not listed, blank included, shows a clock.
    if (key == "x-circle"_L1)
        return u"x-circle"_s;
    if (key == "trending_down"_L1)
        return u"trending-down"_s;
    if (key == "alert"_L1)
        return u"alert-circle"_s;
    return u"clock"_s;
}

QWidget *PerteTab::topCard(const QVTPerteCard &card, bool showCalendarButton)
{
    const ThemePalette &palette = qvtThemeAt(this);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *amountRow = new QHBoxLayout;
    amountRow->setSpacing(6);
    QLabel *amount = perteLabel(qvtFigureMoneyText(card.amount), qvtFontIn(this, 24, 700, FontRole::Stat), palette.text, inner);
    amount->setObjectName(u"perteCardAmount"_s);
    amountRow->addWidget(amount);
    // The badge sits just after the amount, centred on it vertically. When trendBadge returns
    // null, the amount stands alone.
    if (QWidget *badge = trendBadge(card.trend_class, card.trend_pct, inner))
        amountRow->addWidget(badge, 0, Qt::AlignVCenter);
    amountRow->addStretch(1);
    texts->addLayout(amountRow);
    // A label that is blank once trimmed shows "Période". topCards never makes such a label
    // itself, so it appears only when the backend sends a blank label for a card.
    const QString labelText = card.label.trimmed().isEmpty() ? u"Période"_s : card.label.trimmed();
    QLabel *label = perteLabel(labelText, qvtFontIn(this, 14, 500), palette.textMuted, inner);
    label->setObjectName(u"perteCardLabel"_s);
    label->setContentsMargins(0, 0, 0, 3);
    texts->addWidget(label);
    row->addLayout(texts, 1);
    if (showCalendarButton) {
        auto *button = new PerteCalendarButton(inner);
        // The calendar action is copied when the card is built, like the retry action. An empty
        // action makes the tap do nothing.
        button->setTapAction([tap = m_inputs.onCalendarTap] {
            if (tap)
                tap();
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    auto *shell = new DashboardCardShell(inner, QMargins(14, 14, 14, 14), ThemeMetrics::radius);
    // Object names use the normalised key, so a card keyed " Last30 " becomes perteCard_last30.
    shell->setObjectName(u"perteCard_"_s + perteKey(card.key));
    // Cards of one row share its width equally, whatever their texts.
    shell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return shell;
}

QWidget *PerteTab::lossListCard(const QString &emptyText, const QList<QVTPerteLine> &lines, const QString &title,
                                bool isOrderLoss)
{
    const ThemePalette &palette = qvtThemeAt(this);
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel *heading = perteLabel(title, qvtFontIn(this, 22, 600), palette.text, inner);
    heading->setObjectName(u"perteListTitle"_s);
    layout->addWidget(heading);
    layout->addSpacing(6);
    layout->addWidget(perteRule(2, inner));
    // An empty list shows its empty text in place of rows. The title and the rule under it stay.
    if (lines.isEmpty()) {
        layout->addSpacing(10);
        QLabel *empty = perteLabel(emptyText, qvtFontIn(this, 14, 500), palette.textMuted, inner);
        empty->setObjectName(u"perteEmptyText"_s);
        empty->setWordWrap(true);
        layout->addWidget(empty);
    }
    // notLast is true for every row except the final one, so rules fall only between rows: three
    // lines give two rules.
    for (qsizetype i = 0; i < lines.size(); ++i)
        layout->addWidget(lineRow(lines.at(i), isOrderLoss, i + 1 < lines.size()));
    // When the lists stand side by side, shorter lists keep their rows at the top and the space
    // below them stays empty.
    layout->addStretch(1);
    auto *card = new DashboardCardShell(inner, QMargins(14, 14, 14, 14), ThemeMetrics::radius);
    // With the width ignored, long labels wrap onto more lines instead of widening their card.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return card;
}

QWidget *PerteTab::lineRow(const QVTPerteLine &line, bool isOrderLoss, bool notLast)
{
    const ThemePalette &palette = qvtThemeAt(this);
    // The severity sets one colour for the icon, the tint of the icon box and the amount.
    const QColor color = severityColor(line.severity);
    auto *rowWidget = new QWidget;
    rowWidget->setObjectName(u"perteLine"_s);
    auto *outer = new QVBoxLayout(rowWidget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(0);

    auto *iconBox = new PerteFilledBox(qvtBadgeBackground(color), 6, rowWidget);
    iconBox->setObjectName(u"perteLineIconBox"_s);
    iconBox->setFixedSize(29, 29);
    auto *iconLayout = new QVBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new DashboardIcon(lineIcon(line.icon), color, 16, iconBox);
    icon->setObjectName(u"perteLineIcon"_s);
    iconLayout->addWidget(icon, 0, Qt::AlignCenter);
    row->addWidget(iconBox, 0, Qt::AlignVCenter);
    row->addSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel *label = perteLabel(line.label, qvtFontIn(this, 15.5, 700), palette.text, rowWidget);
    label->setObjectName(u"perteLineLabel"_s);
    label->setWordWrap(true);
    texts->addWidget(label);
    QLabel *during = perteLabel(line.during, qvtFontIn(this, 14.5, 500), palette.textMuted, rowWidget);
    during->setObjectName(u"perteLineDuring"_s);
    during->setWordWrap(true);
    texts->addWidget(during);
    row->addLayout(texts, 1);
    row->addSpacing(6);

    // The amount is the sign from lineSign followed by the money text. For example, a non-order
    // "warning" line without a prefix shows "≈" before its amount.
    QLabel *amount = perteLabel(lineSign(line, isOrderLoss) + qvtFigureMoneyText(line.amount), qvtFontIn(this, 15.5, 500), color,
                                rowWidget);
    amount->setObjectName(u"perteLineAmount"_s);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(amount, 0, Qt::AlignVCenter);
    outer->addLayout(row);
    // No rule follows the last row, so the card's own edge closes the list.
    if (notLast)
        outer->addWidget(perteRule(1, rowWidget));
    return rowWidget;
}
