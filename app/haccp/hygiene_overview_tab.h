#pragma once

// The HACCP hub: what remains to be done today, the traceability capture,
// the establishment's hygiene modules with their count of the day and an
// entry button each, and the latest anomalies. The page loads nothing and
// keeps no state: it shows the hygiene overview of the shell's last dashboard
// record, and every action is a callback into the shell (an entry dialog, a
// log page, a silent dashboard refresh).

#include "haccp/hygiene_log_table.h"
#include "haccp/hygiene_overview.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

// What the shell hands the page. Every action is awaitable: the page waits
// for the one a module or anomaly button runs.
struct HygieneOverviewInputs
{
    QVTHygieneOverview overview;
    std::function<QCoro::Task<>()> onCaptureTraceability;
    std::function<QCoro::Task<>()> onOpenTraceabilityPage;
    std::function<QCoro::Task<>()> onOpenDlcPage;
    std::function<QCoro::Task<>()> onOpenTemperaturesPage;
    std::function<QCoro::Task<>()> onOpenCleaningPage;
    std::function<QCoro::Task<>()> onOpenOilsPage;
    std::function<QCoro::Task<>(QString moduleKey)> onOpenModulePage;
    std::function<QCoro::Task<>()> onNewDlc;
    std::function<QCoro::Task<>(QString slotKey)> onNewTemperature;
    std::function<QCoro::Task<>()> onNewCleaning;
    std::function<QCoro::Task<>()> onNewOilChange;
    std::function<QCoro::Task<>(QString kind)> onNewThermal;
    std::function<QCoro::Task<>()> onOpenEquipments;
    std::function<QCoro::Task<>()> onRefresh;
};

// Two cards in a row: side by side with equal widths and the height of the
// taller one when the row is wider than `sideBySideAbove`, else stacked.
class HygieneOverviewPairLayout : public QLayout
{
public:
    static constexpr int sideBySideAbove = 768;
    static constexpr int gap = 10;

    explicit HygieneOverviewPairLayout(QWidget *parent = nullptr);
    ~HygieneOverviewPairLayout() override;

    static bool sideBySide(int width) { return width > sideBySideAbove; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> m_items;
};

class HygieneOverviewTab : public QWidget
{
    Q_OBJECT
public:
    explicit HygieneOverviewTab(HygieneOverviewInputs inputs, QWidget *parent = nullptr);

    // The shell's fresh inputs: the cards are built again when the overview
    // changed; the actions are taken as they are.
    void setInputs(HygieneOverviewInputs inputs);
    const HygieneOverviewInputs &inputs() const { return m_inputs; }
    // Builds the page for the current overview.
    void build();

    // The entry action of a module's button, by its key; completes when that
    // action has. A key outside the known modules does nothing.
    QCoro::Task<> openModule(QVTHygieneOverviewModule module);
    // Opens the log page of an anomaly's module.
    QCoro::Task<> openAnomaly(QVTHygieneOverviewAnomaly anomaly);

    // Whether a button label announces work to do ("À faire", "a  faire (2)").
    static bool isTodoButtonLabel(const QString &label);
    // The modules with work to do first, then the others, each in the order given.
    static QList<QVTHygieneOverviewModule> orderedModules(const QList<QVTHygieneOverviewModule> &modules);
    // The colour of a tone: red for "danger"/"alert", orange for
    // "warning"/"warn", green for anything else; its background at 10 %.
    static QColor toneColor(const QString &tone);
    static QColor toneBg(const QString &tone);
    // The second line of a module row.
    static QString moduleCountText(const QVTHygieneOverviewModule &module);
    // The three lines of an anomaly row, and its badge's text.
    static QStringList anomalyLines(const QVTHygieneOverviewAnomaly &anomaly);
    static QString anomalyBadgeText(const QVTHygieneOverviewAnomaly &anomaly);

    QScrollArea *scrollArea() const { return m_scroll; }

private:
    QWidget *tasksCard();
    QWidget *traceabilityCard();
    QWidget *modulesCard();
    QWidget *anomaliesCard();
    // A card's title line, with an optional action at its right.
    QWidget *cardHeader(const QString &title, QWidget *trailing);
    QWidget *card(const QString &objectName);
    QWidget *actionButton(const QString &label, const QString &icon, std::function<QCoro::Task<>()> action,
                          const QString &objectName);
    QColor primaryColor() const { return qvtHygieneInkAt(this).primary; }
    QColor mutedColor() const { return qvtHygieneInkAt(this).muted; }
    QColor borderColor() const { return qvtHygieneInkAt(this).border; }

    HygieneOverviewInputs m_inputs;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    bool m_built = false;
};
