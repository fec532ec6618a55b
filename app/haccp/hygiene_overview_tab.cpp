/*
 * Builds the HACCP overview page from a QVTHygieneOverview and a set of action callbacks. build
 * creates a fresh content widget holding four cards in two HygieneOverviewPairLayout rows, swaps
 * it into a scroll area and restores the scroll position. The pair layout places its items side by
 * side at equal width when sideBySide allows, and otherwise stacks them. Button actions are
 * launched as coroutines through qvtLaunch and either copy their callbacks or check a QPointer,
 * because a theme change or setInputs can rebuild or destroy the page while an action waits.
 */
#include "haccp/hygiene_overview_tab.h"

#include "frame/badges.h"
#include "frame/icons.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int overviewCardPadding = 14;
// Card-header buttons are capped at this width; actionButton shrinks the font rather than let the
// label be cut.
constexpr int overviewActionMaxWidth = 158;
const QString overviewToolIcon = u":/assets/images/tool.svg"_s;

// The action a button runs, held by this frame: the page may be rebuilt (and
// its inputs replaced) while the action waits.
QCoro::Task<> overviewTabRun(std::function<QCoro::Task<>()> action)
{
    // An empty callback is a no-op, so unset inputs simply do nothing.
    if (!action)
        co_return;
    auto pending = action();
    co_await std::move(pending);
}

QCoro::Task<> overviewTabRunWith(std::function<QCoro::Task<>(QString)> action, QString argument)
{
    if (!action)
        co_return;
    auto pending = action(std::move(argument));
    co_await std::move(pending);
}

bool overviewTabBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A card: the surface colour in a rounded box with a faint border.
class HygieneOverviewCardFrame : public QFrame
{
public:
    HygieneOverviewCardFrame(const QColor &surface, const QColor &border, QWidget *parent)
        : QFrame(parent)
        , m_surface(surface)
        , m_border(border)
    {
    }

protected:
    // The whole card is painted by qvtPaintHygieneCard; no style-sheet background is involved.
    void paintEvent(QPaintEvent *) override { qvtPaintHygieneCard(this, m_surface, m_border); }

private:
    QColor m_surface;
    QColor m_border;
};

// A plain rule of a given height.
QWidget *overviewTabRule(int height, const QColor &color, QWidget *parent)
{
    auto *rule = new QWidget(parent);
    rule->setFixedHeight(height);
    // A plain QWidget paints its style-sheet background only with WA_StyledBackground set; without
    // it the rule would not show.
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setStyleSheet(u"background:%1;"_s.arg(color.name(QColor::HexArgb)));
    return rule;
}

QLabel *overviewTabLabel(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent,
                         const QString &objectName = {})
{
    QLabel *label = qvtPlainLabel(text, size, weight, color, parent);
    // The application's style sheet colours every widget: ours goes on the label.
    label->setStyleSheet(u"color:%1;"_s.arg(color.name(QColor::HexArgb)));
    // Word wrap lets a long text raise the label's height for a given width, which the pair layout
    // takes into account.
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

} // namespace

// ---- the pair layout --------------------------------------------------------------------------

HygieneOverviewPairLayout::HygieneOverviewPairLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

HygieneOverviewPairLayout::~HygieneOverviewPairLayout()
{
    // The layout owns its items and deletes each one it takes. takeAt returns null once the list
    // is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void HygieneOverviewPairLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *HygieneOverviewPairLayout::itemAt(int index) const
{
    // Out-of-range indexes return null, which is how QLayout callers detect the end of the items.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *HygieneOverviewPairLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

namespace {

int overviewPairItemHeight(const QLayoutItem *item, int width)
{
    // Hidden items take no height.
    if (item->isEmpty())
        return 0;
    // Uses the height for the given width when the item supports it, as wrapped labels do, or else
    // its size hint. The result is never below the item's minimum height.
    const int natural = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::max(natural, item->minimumSize().height());
}

} // namespace

int HygieneOverviewPairLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right());
    int height = 0;
    if (sideBySide(inner)) {
        // Side by side, each item gets half of what remains after the gap, rounded down, and the
        // row is as tall as the taller item.
        const int column = (inner - gap) / 2;
        for (const QLayoutItem *item : m_items)
            height = std::max(height, overviewPairItemHeight(item, column));
    } else {
        for (const QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            // When stacked, hidden items are skipped and the gap is added only between visible
            // items.
            height += (height > 0 ? gap : 0) + overviewPairItemHeight(item, inner);
        }
    }
    return height + m.top() + m.bottom();
}

QSize HygieneOverviewPairLayout::sizeHint() const
{
    int width = 0;
    for (const QLayoutItem *item : m_items)
        width = std::max(width, item->sizeHint().width());
    return QSize(width, heightForWidth(width));
}

QSize HygieneOverviewPairLayout::minimumSize() const
{
    int width = 0;
    for (const QLayoutItem *item : m_items)
        width = std::max(width, item->minimumSize().width());
    const QMargins m = contentsMargins();
    // Only the width is constrained, by the widest item's minimum; the minimum height is 0.
    return QSize(width + m.left() + m.right(), 0);
}

void HygieneOverviewPairLayout::setGeometry(const QRect &rect)
{
    // The base call records the rectangle before the items are placed.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    if (sideBySide(inner.width())) {
        const int column = (inner.width() - gap) / 2;
        int height = 0;
        for (const QLayoutItem *item : m_items)
            height = std::max(height, overviewPairItemHeight(item, column));
        int x = inner.left();
        for (QLayoutItem *item : m_items) {
            // Both columns get the same height, and hidden items still occupy their column.
            item->setGeometry(QRect(x, inner.top(), column, height));
            x += column + gap;
        }
        return;
    }
    int y = inner.top();
    // Stacked items are placed one under another with the gap between them, each at its own height
    // for the full width.
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int height = overviewPairItemHeight(item, inner.width());
        item->setGeometry(QRect(inner.left(), y, inner.width(), height));
        y += height + gap;
    }
}

// ---- rules of the page ------------------------------------------------------------------------

bool HygieneOverviewTab::isTodoButtonLabel(const QString &label)
{
    // The label is trimmed, lower-cased, 'à' is folded to 'a' and runs of whitespace collapse, so
    // both "À  faire" and " a faire (2)" match.
    static const QRegularExpression spaces(u"\\s+"_s);
    QString text = label.trimmed().toLower();
    text.replace(u'à', u'a');
    text.replace(spaces, u" "_s);
    return text.startsWith("a faire"_L1);
}

QList<QVTHygieneOverviewModule> HygieneOverviewTab::orderedModules(const QList<QVTHygieneOverviewModule> &modules)
{
    // A stable partition: modules whose button is a to-do label come first, and each group keeps
    // the backend's order.
    QList<QVTHygieneOverviewModule> ordered;
    for (const QVTHygieneOverviewModule &module : modules) {
        if (isTodoButtonLabel(module.button_label))
            ordered.append(module);
    }
    for (const QVTHygieneOverviewModule &module : modules) {
        if (!isTodoButtonLabel(module.button_label))
            ordered.append(module);
    }
    return ordered;
}

QColor HygieneOverviewTab::toneColor(const QString &tone)
{
    // Accepts "alert" and "warn" as well as "danger" and "warning". Anything else, blank included,
    // is green.
    const QString t = tone.trimmed().toLower();
    if (t == "danger"_L1 || t == "alert"_L1)
        return KitColor::red;
    if (t == "warning"_L1 || t == "warn"_L1)
        return KitColor::amber;
    return KitColor::green;
}

QColor HygieneOverviewTab::toneBg(const QString &tone)
{
    return qvtAlpha(toneColor(tone), 0.10);
}

QString HygieneOverviewTab::moduleCountText(const QVTHygieneOverviewModule &module)
{
    if (!overviewTabBlank(module.count_label))
        return module.count_label;
    // Without a backend label the count is built here; for example, count_today 3 gives "3
    // contrôle(s) aujourd'hui".
    return QString::number(module.count_today) + u" contrôle(s) aujourd'hui"_s;
}

QStringList HygieneOverviewTab::anomalyLines(const QVTHygieneOverviewAnomaly &anomaly)
{
    const auto orDash = [](const QString &text) { return overviewTabBlank(text) ? u"-"_s : text; };
    // Returns three lines: the checkpoint, "module : what" and "observed • operator". The module
    // falls back to its key and what to the status label. Only the checkpoint, observed value and
    // operator become "-" when blank, so the middle line can read " : " when all of its sources
    // are blank.
    const QString module = overviewTabBlank(anomaly.module_label) ? anomaly.module_key : anomaly.module_label;
    const QString what = overviewTabBlank(anomaly.error_text) ? anomaly.status_label : anomaly.error_text;
    return {orDash(anomaly.checkpoint), module + u" : "_s + what,
            orDash(anomaly.observed_display) + u" • "_s + orDash(anomaly.operator_short)};
}

QString HygieneOverviewTab::anomalyBadgeText(const QVTHygieneOverviewAnomaly &anomaly)
{
    return overviewTabBlank(anomaly.status_label) ? u"Anomalie"_s : anomaly.status_label;
}

// ---- actions ----------------------------------------------------------------------------------

QCoro::Task<> HygieneOverviewTab::openModule(QVTHygieneOverviewModule module)
{
    // Copied into this frame: the page may be rebuilt while the action runs.
    const HygieneOverviewInputs in = m_inputs;
    // The key is normalised again here. An unknown key matches no branch, and the task ends
    // without doing anything.
    const QString key = module.module_key.trimmed().toLower();
    if (key == "temperatures"_L1) {
        // Temperatures open on the module's slot_key, while the three thermal modules pass their
        // own key to one shared callback.
        auto pending = overviewTabRunWith(in.onNewTemperature, module.slot_key);
        co_await std::move(pending);
    } else if (key == "nettoyage"_L1) {
        co_await overviewTabRun(in.onNewCleaning);
    } else if (key == "huiles"_L1) {
        co_await overviewTabRun(in.onNewOilChange);
    } else if (key == "tracabilite"_L1) {
        co_await overviewTabRun(in.onCaptureTraceability);
    } else if (key == "congelation"_L1) {
        co_await overviewTabRun(in.onNewDlc);
    } else if (key == "rechauffement"_L1 || key == "refroidissement"_L1 || key == "decongelation"_L1) {
        auto pending = overviewTabRunWith(in.onNewThermal, key);
        co_await std::move(pending);
    }
}

QCoro::Task<> HygieneOverviewTab::openAnomaly(QVTHygieneOverviewAnomaly anomaly)
{
    // A copy is made as in openModule. Anomalies route to their module's register page instead of
    // a new entry.
    const HygieneOverviewInputs in = m_inputs;
    const QString key = anomaly.module_key.trimmed().toLower();
    if (key == "tracabilite"_L1) {
        co_await overviewTabRun(in.onOpenTraceabilityPage);
    } else if (key == "congelation"_L1) {
        co_await overviewTabRun(in.onOpenDlcPage);
    } else if (key == "temperatures"_L1) {
        co_await overviewTabRun(in.onOpenTemperaturesPage);
    } else if (key == "nettoyage"_L1) {
        co_await overviewTabRun(in.onOpenCleaningPage);
    } else if (key == "huiles"_L1) {
        co_await overviewTabRun(in.onOpenOilsPage);
    } else if (key == "rechauffement"_L1 || key == "refroidissement"_L1 || key == "decongelation"_L1) {
        auto pending = overviewTabRunWith(in.onOpenModulePage, key);
        co_await std::move(pending);
    }
}

// ---- the page ---------------------------------------------------------------------------------

HygieneOverviewTab::HygieneOverviewTab(HygieneOverviewInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(u"hygieneOverviewTab"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"hygieneOverviewScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is widget-resizable with no horizontal bar, so the content always takes the
    // viewport's width and the pair layouts decide between pairing and stacking from that width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    // A theme change rebuilds the whole page, because colours are built into the card frames and
    // the labels' style sheets.
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, &HygieneOverviewTab::build);
    build();
}

void HygieneOverviewTab::setInputs(HygieneOverviewInputs inputs)
{
    // The page is rebuilt only when the overview data changed or on the first build. New callbacks
    // alone are just stored, since the actions read m_inputs when they run.
    const bool same = m_built && inputs.overview == m_inputs.overview;
    m_inputs = std::move(inputs);
    if (!same)
        build();
}

void HygieneOverviewTab::build()
{
    m_built = true;
    // The position is saved before the content is replaced, because the new widget starts at the
    // top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    m_content = new QWidget;
    m_content->setObjectName(u"hygieneOverviewContent"_s);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(HygieneOverviewPairLayout::gap);

    const auto row = [this](QWidget *first, QWidget *second, const QString &name) {
        auto *holder = new QWidget(m_content);
        holder->setObjectName(name);
        auto *pair = new HygieneOverviewPairLayout(holder);
        pair->addWidget(first);
        pair->addWidget(second);
        return holder;
    };
    // The cards are built in this order as children of m_content, so m_content must be assigned
    // before any card builder runs.
    column->addWidget(row(tasksCard(), traceabilityCard(), u"hygieneOverviewFirstRow"_s));
    column->addWidget(row(modulesCard(), anomaliesCard(), u"hygieneOverviewSecondRow"_s));
    column->addStretch(1);
    // The old content may hold the button whose tap led here: it goes later.
    if (QWidget *old = m_scroll->takeWidget()) {
        // Hidden at once so the old content does not show until the deferred deletion runs.
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(m_content);
    // Back where the reader was, once the new content is laid out.
    if (scrolled > 0) {
        // A zero timer defers the restore until the new content's scroll range is known. The
        // QPointer covers the scroll bar being gone by then.
        QTimer::singleShot(0, m_scroll, [bar = QPointer<QScrollBar>(m_scroll->verticalScrollBar()), scrolled] {
            if (bar)
                bar->setValue(scrolled);
        });
    }
}

QWidget *HygieneOverviewTab::card(const QString &objectName)
{
    // Cards take the theme's surface colour at build time; a theme change replaces them through
    // build.
    auto *frame = new HygieneOverviewCardFrame(qvtThemeAt(this).surface, borderColor(), m_content);
    frame->setObjectName(objectName);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(overviewCardPadding, overviewCardPadding, overviewCardPadding, overviewCardPadding);
    layout->setSpacing(10);
    return frame;
}

QWidget *HygieneOverviewTab::actionButton(const QString &label, const QString &icon,
                                          std::function<QCoro::Task<>()> action, const QString &objectName)
{
    QVTCardActionButton::Props props;
    // The press launches the action detached through qvtLaunch under a label, and overviewTabRun
    // keeps the callable alive in its own frame.
    props.onPressed = [action = std::move(action)] {
        qvtLaunch(overviewTabRun(action), "Vue d'ensemble HACCP");
    };
    props.icon = icon;
    props.iconSize = 15;
    props.label = label;
    props.style.foreground = primaryColor();
    props.style.border = borderColor();
    props.style.radius = 6;
    auto *button = new QVTCardActionButton(props);
    button->setObjectName(objectName);
    // At most 158 wide: a longer label is drawn smaller rather than cut.
    const int natural = button->sizeHint().width();
    if (natural > overviewActionMaxWidth) {
        // fixed is the part of the button's width not taken by the label. Example: natural width
        // 200, label 150 wide, so fixed is 50 and room is 107. A font size of 13 is scaled by
        // 107/150 and floored to a tenth, giving 9.2. The 1 subtracted from room leaves slack for
        // rounding.
        const qreal fixed = natural - QFontMetricsF(qvtFontIn(button, props.style.fontSize, props.style.fontWeight))
                                          .horizontalAdvance(label);
        const qreal room = overviewActionMaxWidth - fixed - 1;
        const qreal textWidth = natural - fixed;
        props.style.fontSize = std::floor(props.style.fontSize * room / textWidth * 10) / 10;
        button->setProps(props);
    }
    button->setMaximumWidth(overviewActionMaxWidth);
    return button;
}

QWidget *HygieneOverviewTab::cardHeader(const QString &title, QWidget *trailing)
{
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel *titleLabel = overviewTabLabel(title, 18, 600, primaryColor(), header, u"hygieneOverviewCardTitle"_s);
    line->addWidget(titleLabel, 1);
    if (trailing) {
        // The trailing widget is reparented into the header so that it is deleted together with
        // the card.
        trailing->setParent(header);
        line->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addLayout(line);
    column->addWidget(overviewTabRule(2, borderColor(), header));
    return header;
}

QWidget *HygieneOverviewTab::tasksCard()
{
    QWidget *frame = card(u"hygieneTasksCard"_s);
    // card installs a QVBoxLayout on every frame it returns, so the cast matches the layout's real
    // type.
    auto *layout = static_cast<QVBoxLayout *>(frame->layout());
    layout->addWidget(cardHeader(u"Tâches à faire"_s, nullptr));
    const QVTHygieneOverview &o = m_inputs.overview;
    // The tasks text is coloured from tasks_level through toneColor.
    layout->addWidget(
        overviewTabLabel(o.tasks_display, 24, 700, toneColor(o.tasks_level), frame, u"hygieneTasksDisplay"_s));
    layout->addStretch(1);
    return frame;
}

QWidget *HygieneOverviewTab::traceabilityCard()
{
    QWidget *frame = card(u"hygieneTraceabilityCard"_s);
    auto *layout = static_cast<QVBoxLayout *>(frame->layout());
    // The button lambdas keep only a QPointer to the page and read the callback when pressed. A
    // rebuilt page's newer inputs are then used, and a destroyed page gives an empty run.
    QPointer<HygieneOverviewTab> self(this);
    QWidget *capture = actionButton(
        u"prendre une photo"_s, u"camera"_s,
        [self]() -> QCoro::Task<> {
            if (self)
                return overviewTabRun(self->m_inputs.onCaptureTraceability);
            return overviewTabRun({});
        },
        u"hygieneCaptureTraceability"_s);
    layout->addWidget(cardHeader(u"Traçabilité"_s, capture));
    // The hint falls back to a fixed text when the backend sends a blank one.
    const QString hint = overviewTabBlank(m_inputs.overview.traceability_hint)
                             ? u"Prenez en photo l'étiquette du produit et laissez notre IA récupérer les données."_s
                             : m_inputs.overview.traceability_hint;
    layout->addWidget(overviewTabLabel(hint, 14, 400, mutedColor(), frame, u"hygieneTraceabilityHint"_s));
    layout->addStretch(1);
    return frame;
}

QWidget *HygieneOverviewTab::modulesCard()
{
    QWidget *frame = card(u"hygieneModulesCard"_s);
    auto *layout = static_cast<QVBoxLayout *>(frame->layout());
    QPointer<HygieneOverviewTab> self(this);
    QWidget *equipments = actionButton(
        u"Température à relever"_s, overviewToolIcon,
        [self]() -> QCoro::Task<> {
            if (self)
                return overviewTabRun(self->m_inputs.onOpenEquipments);
            return overviewTabRun({});
        },
        u"hygieneOpenEquipments"_s);
    layout->addWidget(cardHeader(u"Modules d'hygiène"_s, equipments));

    const QList<QVTHygieneOverviewModule> modules = orderedModules(m_inputs.overview.modules);
    if (modules.isEmpty()) {
        layout->addWidget(overviewTabLabel(u"Aucun module d'hygiène disponible pour le moment."_s, 14, 400,
                                           mutedColor(), frame, u"hygieneModulesEmpty"_s));
    }
    for (const QVTHygieneOverviewModule &module : modules) {
        auto *rowWidget = new QWidget(frame);
        rowWidget->setObjectName(u"hygieneModuleRow"_s);
        auto *rowColumn = new QVBoxLayout(rowWidget);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(8);
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(overviewTabLabel(module.label, 15, 600, primaryColor(), rowWidget, u"hygieneModuleLabel"_s));
        texts->addWidget(
            overviewTabLabel(moduleCountText(module), 13, 400, mutedColor(), rowWidget, u"hygieneModuleCount"_s));
        line->addLayout(texts, 1);

        QVTCardActionButton::Props props;
        props.label = module.button_label;
        // The module is captured by value, so a press opens the same module even after m_inputs
        // changes.
        props.onPressed = [self, module] {
            if (self)
                qvtLaunch(self->openModule(module), "Module HACCP");
        };
        props.style.radius = 15;
        props.style.padding = QMargins(12, 0, 12, 0);
        props.style.fontSize = 13;
        props.style.fontWeight = 600;
        // Only the "warning" tone gets an amber outline and tint; any other tone gets a
        // borderless, muted pill on a faint primary background.
        if (module.button_tone.trimmed().toLower() == "warning"_L1) {
            props.style.foreground = KitColor::amber;
            props.style.border = KitColor::amber;
            props.style.background = qvtAlpha(KitColor::amber, 0.10);
        } else {
            props.style.foreground = mutedColor();
            props.style.border = Qt::transparent;
            props.style.borderWidth = 0;
            props.style.background = qvtAlpha(primaryColor(), 0.06);
        }
        auto *button = new QVTCardActionButton(props, rowWidget);
        button->setObjectName(u"hygieneModuleButton"_s);
        button->setProperty("moduleKey", module.module_key);
        line->addWidget(button, 0, Qt::AlignVCenter);
        rowColumn->addLayout(line);
        rowColumn->addWidget(overviewTabRule(1, borderColor(), rowWidget));
        layout->addWidget(rowWidget);
    }
    layout->addStretch(1);
    return frame;
}

QWidget *HygieneOverviewTab::anomaliesCard()
{
    QWidget *frame = card(u"hygieneAnomaliesCard"_s);
    auto *layout = static_cast<QVBoxLayout *>(frame->layout());
    QPointer<HygieneOverviewTab> self(this);
    QWidget *refresh = actionButton(
        u"Actualiser"_s, u"refresh-cw"_s,
        [self]() -> QCoro::Task<> {
            if (self)
                return overviewTabRun(self->m_inputs.onRefresh);
            return overviewTabRun({});
        },
        u"hygieneRefresh"_s);
    layout->addWidget(cardHeader(u"Dernières anomalies"_s, refresh));

    const QList<QVTHygieneOverviewAnomaly> &anomalies = m_inputs.overview.recent_anomalies;
    if (anomalies.isEmpty()) {
        layout->addWidget(overviewTabLabel(u"Aucune anomalie pour le moment."_s, 14, 400, mutedColor(), frame,
                                           u"hygieneAnomaliesEmpty"_s));
    }
    for (const QVTHygieneOverviewAnomaly &anomaly : anomalies) {
        auto *rowWidget = new QWidget(frame);
        rowWidget->setObjectName(u"hygieneAnomalyRow"_s);
        auto *line = new QHBoxLayout(rowWidget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // anomalyLines always returns three entries, so indexes 0 to 2 exist.
        const QStringList lines = anomalyLines(anomaly);
        texts->addWidget(overviewTabLabel(lines.at(0), 15, 600, primaryColor(), rowWidget, u"hygieneAnomalyLine"_s));
        texts->addWidget(overviewTabLabel(lines.at(1), 13, 400, primaryColor(), rowWidget, u"hygieneAnomalyLine"_s));
        texts->addWidget(overviewTabLabel(lines.at(2), 12, 400, mutedColor(), rowWidget, u"hygieneAnomalyLine"_s));
        line->addLayout(texts, 1);
        auto *badge = new SmallStatusBadge(
            {anomalyBadgeText(anomaly), toneColor(anomaly.status_tone), toneBg(anomaly.status_tone)}, rowWidget);
        badge->setObjectName(u"hygieneAnomalyBadge"_s);
        line->addWidget(badge, 0, Qt::AlignVCenter);
        auto *open = new QToolButton(rowWidget);
        open->setObjectName(u"hygieneAnomalyOpen"_s);
        open->setFixedSize(32, 28);
        // The icon pixmap is rendered at the widget's device pixel ratio so it stays sharp on
        // high-density screens.
        open->setIcon(QIcon(qvtIconPixmap(u"external-link"_s, primaryColor(), 14, devicePixelRatioF())));
        open->setIconSize(QSize(14, 14));
        open->setCursor(Qt::PointingHandCursor);
        open->setAccessibleName(u"Ouvrir le registre"_s);
        open->setStyleSheet(u"QToolButton{border:1px solid %1;border-radius:6px;background:transparent;}"_s.arg(
            borderColor().name(QColor::HexArgb)));
        // The page is the connection's context, so the connection ends with the page. The anomaly
        // is copied into the lambda, and the QPointer check also covers the page being gone.
        connect(open, &QToolButton::clicked, this, [self, anomaly] {
            if (self)
                qvtLaunch(self->openAnomaly(anomaly), "Anomalie HACCP");
        });
        line->addWidget(open, 0, Qt::AlignVCenter);
        layout->addWidget(rowWidget);
    }
    layout->addStretch(1);
    return frame;
}
