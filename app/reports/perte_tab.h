#pragma once

// The losses page: three amount cards (the chosen period, the last 30 days,
// the last 7 days) with their trends, then the lost lines per platform, per
// article and per order. It holds no state of its own: the shell hands it the
// record, its loading flag, its error, the period's label and the actions,
// and hands it new ones after every change.

#include "reports/perte_record.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

struct PerteTabInputs
{
    bool loading = false; // only while no record is held
    QString error;
    std::optional<QVTPerteResult> result;
    QString periodLabel;
    std::function<void()> onCalendarTap;
    std::function<QCoro::Task<>()> onRetry; // not silent
};

class PerteTab : public QWidget
{
    Q_OBJECT
public:
    explicit PerteTab(PerteTabInputs inputs, QWidget *parent = nullptr);

    void setInputs(PerteTabInputs inputs);
    const PerteTabInputs &inputs() const { return m_inputs; }

    // The three top cards: "main", "last30" and "last7" of the record (keys
    // trimmed, any case, a later card wins), else their defaults at 0.
    static QList<QVTPerteCard> topCards(const QVTPerteResult &record, const QString &periodLabel);
    // "↑12%" / "↓3%"; empty for "vide" or below 1 %.
    static QString trendText(const QString &trendClass, qint64 percent);
    // "up" red, "down" green, anything else transparent.
    static QColor trendColor(const QString &trendClass);
    // The pill of a trend, or null when its text is empty.
    static QWidget *trendBadge(const QString &trendClass, qint64 percent, QWidget *parent = nullptr);
    // The sign written before a line's amount.
    static QString lineSign(const QVTPerteLine &line, bool orderLoss);
    // "danger" red, "success" green, anything else amber.
    static QColor severityColor(const QString &severity);
    // The Feather name of a line's icon.
    static QString lineIcon(const QString &icon);
    // The lists stand side by side above 768 points.
    static bool listsSideBySide(int width) { return width > 768; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildLoaded();
    QWidget *topCard(const QVTPerteCard &card, bool showCalendarButton);
    QWidget *lossListCard(const QString &emptyText, const QList<QVTPerteLine> &lines, const QString &title,
                          bool isOrderLoss);
    QWidget *lineRow(const QVTPerteLine &line, bool isOrderLoss, bool notLast);

    PerteTabInputs m_inputs;
    bool m_sideBySide = false;
    bool m_compact = false; // the phone layout of the top cards
    QPointer<QWidget> m_content;
};
