#pragma once

// The invitation to connect the delivery platforms: a bordered box with a
// title, a text and a picture at its right edge; a tap anywhere runs its
// action. The dashboard shows it for its "connect" start prompt (with a close
// button), the virtual-restaurants dialog when it has nothing to list.

#include "frame/tap_widget.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>

class PageTitle;
class QLabel;
class TapWidget;

class QVTConnectRestaurantsBanner : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        QString title;
        QString text;
        QString imageAsset;                     // "assets/images/….png"
        QColor accentColor;                     // the border
        std::function<void()> onTap;            // none: the banner is inert
        std::function<QCoro::Task<>()> onDismiss; // after the close button hid it
        bool onWhiteDialog = false;             // dark title, transparent background
        qreal elevation = 0;
        bool dismissible = false;               // shows the close button
    };
    explicit QVTConnectRestaurantsBanner(Props props, QWidget *parent = nullptr);
    const Props &props() const { return m_props; }

    bool dismissed() const { return m_dismissed; }
    // Hides the banner at once, then runs onDismiss (its failure is ignored).
    QCoro::Task<> dismiss();
    // The colour of the title (the text is drawn in it at 58 %, 70 % on a white dialog).
    QColor titleColor() const;
    // Where the picture is drawn: against the right edge, as high as the box,
    // or below the close button when there is one, so that the button stays
    // clear of it. Empty without a picture.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Props m_props;
    bool m_dismissed = false;
    PageTitle *m_title = nullptr;
    QLabel *m_text = nullptr;
    TapWidget *m_close = nullptr;
};
