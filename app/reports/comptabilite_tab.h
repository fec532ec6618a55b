#pragma once

// The accounting page: the period's figures as the backend reports them
// (summary, document actions, payment modes, X and Z tickets), the payments,
// cash tickets and fiscal events as painted tables whose columns keep fixed
// proportions, and the detail dialogs of a cash ticket and of a fiscal event.

#include "reports/comptabilite_tab_state.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// "YYYY-MM-DD" → "DD/MM/YYYY"; any other text unchanged.
QString comptaFmtYmd(const QString &text);
// The period text under the title: the shell's label ("Aujourd'hui" for
// either apostrophe), else "du … au …" from the record, else "Période courante".
QString comptaDisplayRangeLabel(const QString &periodLabel, const QVTComptaResult &record);
// The side-by-side layout of the top section and of the two tables.
inline bool comptaSideBySide(qreal width)
{
    return width > 768;
}

struct ComptaTableWidths
{
    qreal total = 0;
    QList<qreal> columns;
};
// The columns of a table for an available width (see the page's rules).
ComptaTableWidths comptaScaledTableWidths(const QList<qreal> &base, bool compact, qreal available,
                                          qreal trailingMinimumWidth = 0);

// The label of a Z row: "Ticket X • day" when open, else "Ticket Z #n • day".
QString comptaTicketZLabel(const QVTComptaTicketZRow &row);
// "#ref", or "-" for a blank reference.
QString comptaReference(const QString &reference);

using ComptaDetailRows = QList<QPair<QString, QString>>;
ComptaDetailRows comptaEventDetailRows(const QVTComptaEventRow &event);
ComptaDetailRows comptaTicketDetailRows(const QVTComptaTicketCaisseRow &ticket);

// A painted table: header, rows at fixed column widths, an optional actions
// column of icon buttons; only the rows in view are painted.
class ComptaTable : public QWidget
{
    Q_OBJECT
public:
    struct Column
    {
        QString header;
        bool rightAligned = false;
    };
    struct Row
    {
        QStringList cells;
        QStringList icons;                       // the actions column's buttons, left to right
        QList<std::function<void()>> actions;    // one per icon
    };
    static constexpr int rowHeight = 36;
    static constexpr int headerHeight = 40;

    ComptaTable(QList<Column> columns, QList<qreal> base, qreal trailingMinimum, QString emptyText,
                QWidget *parent = nullptr);
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    // Lays the columns out for an available width.
    void setAvailableWidth(qreal width, bool compact);
    const ComptaTableWidths &widths() const { return m_widths; }
    // Runs the action of a row's button (keyboard, tests).
    void trigger(int row, int button);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF buttonRect(int row, int button) const;
    QList<Column> m_columns;
    QList<qreal> m_base;
    qreal m_trailingMinimum = 0;
    QString m_emptyText;
    QList<Row> m_rows;
    ComptaTableWidths m_widths;
};

class ComptabiliteTab : public QWidget
{
    Q_OBJECT
public:
    explicit ComptabiliteTab(ComptabiliteTabInputs inputs, QWidget *parent = nullptr);

    ComptabiliteTabState *state() const { return m_state; }
    void setInputs(ComptabiliteTabInputs inputs);
    ComptaTable *paymentsTable() const { return m_payments; }
    ComptaTable *ticketsTable() const { return m_tickets; }
    ComptaTable *eventsTable() const { return m_events; }
    QString rangeLabel() const;
    // The width the sections lay out by.
    int sectionWidth() const;
    bool topSideBySide() const { return m_sideBySide; }

    QCoro::Task<> openDetail(QString title, ComptaDetailRows rows);
    // Builds what the page shows again from its state, in the palette of now,
    // at the place scrolled to.
    void rebuildInTheme();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renderState();
    void buildContent();
    void relayout();

    ComptabiliteTabState *m_state = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_contentView = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_range = nullptr;
    QWidget *m_sections = nullptr;
    ComptaTable *m_payments = nullptr;
    ComptaTable *m_tickets = nullptr;
    ComptaTable *m_events = nullptr;
    bool m_sideBySide = true;
};
