#pragma once

// The small buttons of the order panel (header icons, the action row) and the
// actions they carry: the print of the order and its menu, the covers with
// their dialog, the table.

#include "client/order.h"
#include "frame/tap_widget.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class OrderLayoutLabPageState;
class QLabel;
class QVTMobileApiClient;
class WhiteField;
class SolidSiteBtn;
class ModalSelectCard;

// An outlined icon button of the panel's header, at least 44 × 44; without
// an action it is disabled.
class OrderHeaderIconButton : public QWidget
{
    Q_OBJECT
public:
    OrderHeaderIconButton(const QString &tooltip, QWidget *content, std::function<void()> onPress,
                          QWidget *parent = nullptr);
    bool hasAction() const { return bool(m_onPress); }
    void press();
    // The colour of the icons inside: the theme's secondary text colour, the
    // text colour faded while disabled.
    QColor iconColor() const;

protected:
    void setPressAction(std::function<void()> onPress);
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onPress;
};

// The icon colour in force at a widget: its header button's, or ink (0xFF111929)
// outside any.
QColor qvtOrderHeaderIconColor(const QWidget *widget);

// An SVG drawn in a square, in the ambient icon colour.
class OrderHeaderSvgIcon : public QWidget
{
    Q_OBJECT
public:
    OrderHeaderSvgIcon(const QString &svg, qreal size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QByteArray m_svg;
};

// The outlined boxes of the panel's action row, 44 high, outlined in their
// colour: a label centred at 19 (2 smaller on a desktop), or an icon at 22.
// An invalid colour is the theme's secondary text colour. The row decides
// the widths, even below the content's own.
class OrderActionBox : public TapWidget
{
    Q_OBJECT
public:
    OrderActionBox(const QColor &color, std::function<void()> onTap, QWidget *parent = nullptr);
    // The colour drawn: the given one, or the theme's secondary text colour.
    QColor color() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void paintContent(QPainter &painter, const QRectF &box, const QColor &color) = 0;

private:
    QColor m_color;
};

class OrderActionButton : public OrderActionBox
{
    Q_OBJECT
public:
    OrderActionButton(const QString &label, const QColor &color, std::function<void()> onTap,
                      QWidget *parent = nullptr);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    // The label's font: 19, with the desktop reduction of 2.
    QFont labelFont() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &box, const QColor &color) override;

private:
    QString m_label;
};

class OrderIconActionButton : public OrderActionBox
{
    Q_OBJECT
public:
    OrderIconActionButton(const QString &icon, const QColor &color, std::function<void()> onTap,
                          QWidget *parent = nullptr);
    QString icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &box, const QColor &color) override;

private:
    QString m_icon;
};

// "Table 12" or "Plan de table"; the grid icon and the number.
class OrderTableButton : public OrderHeaderIconButton
{
    Q_OBJECT
public:
    OrderTableButton(const std::optional<QString> &tableNumber, std::function<void()> onTap,
                     QWidget *parent = nullptr);
};

// The covers count with its dialog; onChanged gets the chosen count.
class OrderCoversButton : public OrderHeaderIconButton
{
    Q_OBJECT
public:
    OrderCoversButton(const Order &order, QVTMobileApiClient *client, std::function<void(qint64)> onChanged,
                      QWidget *parent = nullptr);
};
QString qvtCoversTooltip(const std::optional<qint64> &count);

// The choice of a number of covers: 1 to 6, or a custom whole number.
class OrderCoversDialog : public QWidget
{
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<>(qint64)>;
    OrderCoversDialog(std::optional<qint64> current, SaveAction onSave, QWidget *parent = nullptr);

    bool customMode() const { return m_custom; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    void setCustomMode();
    QCoro::Task<> save(qint64 count);
    void saveCustom();
    // The card of a number (1..6) or of the custom choice (0).
    ModalSelectCard *card(int number) const;
    WhiteField *customField() const { return m_field; }

Q_SIGNALS:
    void saved(); // closes the dialog

private:
    void render();
    std::optional<qint64> m_current;
    SaveAction m_onSave;
    bool m_custom = false;
    bool m_saving = false;
    QString m_error;
    QList<ModalSelectCard *> m_cards;
    ModalSelectCard *m_customCard = nullptr;
    QWidget *m_customBox = nullptr;
    WhiteField *m_field = nullptr;
    SolidSiteBtn *m_save = nullptr;
    QLabel *m_errorLabel = nullptr;
};
// What the covers dialog does with a count: sends it for a saved order (an
// order without id sends nothing), then reports it.
OrderCoversDialog::SaveAction qvtOrderCoversSaveAction(QVTMobileApiClient *client, qint64 orderId,
                                                       std::function<void(qint64)> onChanged);
// Opens the covers dialog; onSave sends the count (an order without id sends nothing).
QCoro::Task<> qvtOpenOrderCoversDialog(QWidget *context, std::optional<qint64> current, QString reference,
                                       OrderCoversDialog::SaveAction onSave);

// The ticket buttons: custom item (when given) and "Imprimer" (the print menu).
using OrderPrintAction = std::function<QCoro::Task<>(std::optional<qint64> paymentId, bool simplified,
                                                     std::optional<QJsonObject> billing)>;
class OrderTicketButtons : public QWidget
{
    Q_OBJECT
public:
    OrderTicketButtons(QVTMobileApiClient *client, OrderPrintAction onPrint, std::function<void()> onCustomItem,
                       QWidget *parent = nullptr);
    QCoro::Task<> openPrintMenu();

private:
    QPointer<QVTMobileApiClient> m_client;
    OrderPrintAction m_onPrint;
};
