#pragma once

// The building blocks of the customers and loyalty pages: cards, headers,
// fields, buttons, the customer tile and the rows of the detail and of the
// rewards, with the small rules they draw by (tested as free functions).
// None keeps a value of its own: the pages give them what to show.

#include "backoffice/crm_records.h"
#include "frame/tap_widget.h"
#include "frame/white_field.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// ---- rules ---------------------------------------------------------------------

// The colour of points (green) and of negative movements (red).
QColor crmPointsColor();
QColor crmNegativeColor();

// Columns of the customer tiles for an available width: 2 below 620, 3 below
// 1024, else 4.
int crmTileColumns(qreal width);
// The width of one of n equal items in a row with 10 px gaps.
qreal crmItemWidth(qreal width, int columns);
// "3 commandes • 45.20€".
QString crmTileLine(const QVTCustomerSummary &customer);
// The filled part of a spending bar: spent ÷ max spent bounded to 0..1, 0 when
// max spent is 0 or less.
qreal crmSpendingRatio(double spent, double maxSpent);
// "+25 pts", "+0 pts", "-40 pts".
QString crmHistoryPointsText(qint64 points);
// The label of a history line, "Points fidélité" when blank.
QString crmHistoryLabel(const QVTLoyaltyHistoryLine &line);
// A number of points as a badge or reward text: "120 pts".
QString crmPointsText(qint64 points);

// ---- page pieces -----------------------------------------------------------------

// A vertical scroll area without frame over content (named for tests).
QScrollArea *crmPageScroll(QWidget *content, const QString &name);
// The centred loading ring of a page.
QWidget *crmLoadingView(QWidget *parent);
// The error view of a page: its text, muted, in a card, scrolling; label gets
// the text's label, named labelName.
QWidget *crmErrorView(const QString &labelName, const QString &scrollName, QLabel *&label, QWidget *context);

// A view of a page's stack built again (the theme changed): the old one goes
// (hidden, deleted later) and the fresh one, if any, takes its place; returns
// the fresh one.
QWidget *crmReplaceView(QStackedLayout *stack, QWidget *old, QWidget *fresh);

// ---- layout --------------------------------------------------------------------

// Equal-width items in rows, 10 px apart, the number of columns chosen by the
// available width. Its height follows its width.
class CrmWrap : public QWidget
{
    Q_OBJECT
public:
    using Columns = std::function<int(qreal width)>;
    explicit CrmWrap(Columns columns, QWidget *parent = nullptr);

    // Takes the item (its parent becomes this box).
    void addItem(QWidget *item);
    const QList<QWidget *> &items() const { return m_items; }
    int columnsFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    int itemHeight(QWidget *item, int width) const;
    void place();
    Columns m_columns;
    QList<QWidget *> m_items;
};

// ---- blocks --------------------------------------------------------------------

// A card around its content, as wide as the space given to it.
class CrmCard : public QWidget
{
    Q_OBJECT
public:
    explicit CrmCard(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_content = nullptr;
};

// A section title, an optional green badge, an optional action at the right,
// a rule under the row and a bottom margin of 10 or 0.
class CrmHeader : public QWidget
{
    Q_OBJECT
public:
    CrmHeader(const QString &title, const QString &badge = {}, QWidget *action = nullptr, int bottomMargin = 10,
              QWidget *parent = nullptr);
    QString title() const;
    QString badge() const;

private:
    QLabel *m_title = nullptr;
    QLabel *m_badge = nullptr;
};

// A label above a dense one-line field 36 px high.
class CrmTextField : public WhiteField
{
    Q_OBJECT
public:
    CrmTextField(const QString &label, KeyboardKind keyboard = KeyboardKind::Text,
                 QList<InputFormatter> formatters = {}, std::function<void(const QString &)> onChanged = {},
                 QWidget *parent = nullptr);
};

// A muted text for an empty section.
class CrmEmptyText : public QWidget
{
    Q_OBJECT
public:
    explicit CrmEmptyText(const QString &text, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *m_label = nullptr;
};

// A filled button, 36 px high, with a centred label.
class CrmSaveButton : public LabelTapWidget
{
    Q_OBJECT
public:
    explicit CrmSaveButton(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A customer tile: the name, "n commandes • x€", the points at the right and
// the spending bar under them; the whole tile is tappable.
class ClientCrmTile : public TapWidget
{
    Q_OBJECT
public:
    static constexpr int tileHeight = 78;
    ClientCrmTile(const QVTCustomerSummary &customer, double maxSpent, QWidget *parent = nullptr);
    const QVTCustomerSummary &customer() const { return m_customer; }
    qreal ratio() const { return m_ratio; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVTCustomerSummary m_customer;
    QString m_line;
    QString m_points;
    qreal m_ratio = 0;
};

// A consumed product: picture 42 × 42, the name, the quantity at the right.
class ClientTopProductRow : public QWidget
{
    Q_OBJECT
public:
    explicit ClientTopProductRow(const QVTCustomerTopProduct &product, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// A points movement: the label and "+25 pts" in green or "-40 pts" in red.
class LoyaltyHistoryRow : public QWidget
{
    Q_OBJECT
public:
    explicit LoyaltyHistoryRow(const QVTLoyaltyHistoryLine &line, QWidget *parent = nullptr);
    QString pointsText() const;
    QColor pointsColor() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_points = nullptr;
    QColor m_color;
};

// "Produit" above a 36-px box with the current product's name ("Choisir un
// produit" without one) and a chevron; a tap opens the product picker when
// there is a current product, and a choice goes to the change callback.
class CrmSelect : public TapWidget
{
    Q_OBJECT
public:
    CrmSelect(const QString &label, qint64 selectedId, QList<CatalogProduct> products,
              std::function<void(qint64)> onChanged, QWidget *parent = nullptr);
    // The selected id when a product has it, else the first product's, else 0.
    static qint64 currentValue(qint64 selectedId, const QList<CatalogProduct> &products);
    qint64 currentValue() const { return currentValue(m_selectedId, m_products); }
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static QCoro::Task<> openPicker(QPointer<CrmSelect> self);
    QString m_label;
    qint64 m_selectedId = 0;
    QList<CatalogProduct> m_products;
    std::function<void(qint64)> m_onChanged;
};

// A small filled icon button; busy: a progress ring in place of the icon and
// taps do nothing.
class CrmIconButton : public TapWidget
{
    Q_OBJECT
public:
    CrmIconButton(const QString &icon, std::function<void()> onTap, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    std::function<void()> m_onTap;
    bool m_busy = false;
};

// The outlined "Configurer" button with the gear icon, 36 px high.
class CrmConfigButton : public TapWidget
{
    Q_OBJECT
public:
    explicit CrmConfigButton(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// One reward: the article's picture, name and price, the points in green and
// a delete button; a rule under it unless it is the last.
class LoyaltyRewardRow : public QWidget
{
    Q_OBJECT
public:
    LoyaltyRewardRow(const QVTLoyaltyReward &reward, bool last, std::function<void()> onDelete,
                     QWidget *parent = nullptr);
    const QVTLoyaltyReward &reward() const { return m_reward; }
    TapWidget *deleteButton() const { return m_delete; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVTLoyaltyReward m_reward;
    bool m_last = false;
    TapWidget *m_delete = nullptr;
};
