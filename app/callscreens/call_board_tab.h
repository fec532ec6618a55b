#pragma once

// Page 6 "Appel": the orders in preparation and the ready orders of the
// business day side by side, each a large number with its label and channel
// logo; a tap sends the order to the shell's action. The page holds no state:
// the shell hands it everything and its changes (setInputs).

#include "callscreens/call_board_records.h"
#include "frame/tap_widget.h"

#include <QColor>
#include <QSet>
#include <QWidget>

#include <functional>

// The fallback label and logo of a row, from its channel, else its mode.
QString fallbackPlatformLabel(const QVTCallBoardOrder &order);
QString fallbackLogoAsset(const QVTCallBoardOrder &order);
// The label a row shows: the platform label normalised, else the fallback.
QString callBoardRowLabel(const QVTCallBoardOrder &order);
// Rows of 98 px that fit a list's height, at least 1.
int callBoardRowsPerColumn(double listHeight);

struct CallBoardTabInputs
{
    QVTCallBoardResult board;
    bool loading = false;
    QString error;
    std::function<void()> retry;
    std::function<void(const QVTCallBoardOrder &)> onOrderTap;
    QSet<qint64> busyIds;
};

class CallBoardOrderRow : public TapWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 98;

    CallBoardOrderRow(const QVTCallBoardOrder &order, bool busy, bool phone,
                      std::function<void(const QVTCallBoardOrder &)> onTap, QWidget *parent = nullptr);
    const QVTCallBoardOrder &order() const { return m_order; }
    bool busy() const { return m_busy; }
    QString number() const { return m_number; }
    QString label() const { return m_label; }
    // The label as drawn at the row's width (cut with an ellipsis when wider).
    QString shownLabel() const;
    QString logoAsset() const;
    QWidget *logo() const { return m_logo; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVTCallBoardOrder m_order;
    bool m_busy = false;
    bool m_phone = false;
    QString m_number;
    QString m_label;
    QWidget *m_logo = nullptr;

    double textLeft() const;
    QFont labelFont() const;
};

// One column of the board: a header strip with its title, then its orders (in
// two columns of n rows filling the card, or one under the other when not
// filling), or its empty text.
class CallBoardSectionCard : public QWidget
{
    Q_OBJECT
public:
    struct Props
    {
        QString title;
        QColor headerColor;
        QColor headerTextColor;
        QList<QVTCallBoardOrder> orders;
        QString emptyText;
        bool fill = true;
        std::function<void(const QVTCallBoardOrder &)> onOrderTap;
        QSet<qint64> busyIds;
    };
    CallBoardSectionCard(Props props, bool phone, QWidget *parent = nullptr);
    QList<CallBoardOrderRow *> rows() const { return m_rows; }
    // The rows laid out in the list now (the others do not fit).
    int shownRowCount() const;
    QWidget *list() const { return m_list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeRows();
    Props m_props;
    QWidget *m_header = nullptr;
    QWidget *m_list = nullptr;
    QList<CallBoardOrderRow *> m_rows;
};

class CallBoardTab : public QWidget
{
    Q_OBJECT
public:
    explicit CallBoardTab(CallBoardTabInputs inputs, QWidget *parent = nullptr);
    void setInputs(CallBoardTabInputs inputs);
    const CallBoardTabInputs &inputs() const { return m_inputs; }
    // What the page shows, by the order of its tests.
    enum class Shows { Loading, Error, Board };
    Shows shows() const;
    QList<CallBoardSectionCard *> cards() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    CallBoardTabInputs m_inputs;
    QWidget *m_content = nullptr;
    bool m_builtPhone = false;
};
