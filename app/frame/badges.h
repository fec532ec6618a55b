#pragma once

// Banners, badges and the dashed reference line of the kit.

#include "frame/theme.h"

#include <QLineF>
#include <QList>
#include <QMargins>
#include <QWidget>

#include <optional>

class QPainter;

// An error (red) or warning (amber) line inside dialogs and cards.
class ModalAlertBanner : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString text;
        bool warning = false;
        QMargins padding{8, 8, 8, 8};
        qreal fontSize = 13;
        QString icon; // Feather name; empty: none
    };
    explicit ModalAlertBanner(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QColor color() const { return m_props.warning ? KitColor::amber : KitColor::red; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRectF textRect(int width) const;
    Props m_props;
};

// A small red emphasis label.
class ModalBadge : public QWidget
{
    Q_OBJECT
public:
    explicit ModalBadge(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
};

// A pill in tables ("actif", "inactif"): text colour on its 10 % background.
class SmallStatusBadge : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString text;
        QColor color;
        std::optional<QColor> background; // none: qvtBadgeBackground(color)
    };
    explicit SmallStatusBadge(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QColor effectiveBackground() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};

// The dashed reference line: dashes 6 long every 10 along the middle.
struct QVTDashedLinePainter {
    QColor color = KitColor::green;
    qreal strokeWidth = 1.5;

    static QList<QLineF> dashes(const QSizeF &size);
    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const QVTDashedLinePainter &) const { return false; }
};

// The program's one instance: green, width 1.5.
inline const QVTDashedLinePainter kQvtReferenceLine{};

// A widget that paints a dashed line across itself.
class DashedLine : public QWidget
{
    Q_OBJECT
public:
    explicit DashedLine(QVTDashedLinePainter painter = kQvtReferenceLine, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVTDashedLinePainter m_painter;
};
