#pragma once

// The public customer call screen: a full-window page pushed over the home
// shell. It shows the establishment's name and logo and two panels of order
// numbers, "En préparation" and "Prêtes", in the establishment's colours; the
// order being announced pulses over the whole page. Everything is painted
// here from PublicCallScreenPageState; the panels scroll with the wheel.

#include "callscreens/public_call_records.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class PublicCallScreenPageState;
class TapWidget;

// ---- layout rules -------------------------------------------------------------------------

// The colours of the screen: the board's theme over the defaults of the
// application's theme (dark or light).
struct PublicCallColours
{
    QColor background;
    QColor backgroundText;
    QColor primary;
    QColor primaryText;
    QColor secondary;
    QColor secondaryText;
    static PublicCallColours from(const QHash<QString, QColor> &theme, bool darkApp);
};

// The margin around and between the parts: 2.2 % of the width, 14 to 40 px.
double publicCallMargin(double width);
// The gap between tiles: 1 % of the page width, 8 to 16 px.
double publicCallTileGap(double pageWidth);
// Panels side by side when the page is wider than high and wider than 660 px.
bool publicCallSideBySide(const QSizeF &page);
// Tiles per row: the largest n with n·210 + (n − 1)·gap ≤ inner width, at least 1.
int publicCallTilesPerRow(double innerWidth, double gap);
// The announcement's blend factor at flash value v: (1 − cos 10πv) / 2, or 1
// throughout when animations are disabled.
double publicCallPulse(double v, bool animationsDisabled);
QColor publicCallBlend(const QColor &from, const QColor &to, double factor);

// Where the parts of the page lie.
struct PublicCallLayout
{
    double margin = 0;
    QRectF logo;   // empty without a logo
    QRectF title;
    QRectF prepa;  // the "En préparation" panel
    QRectF ready;  // the "Prêtes" panel
    QRectF banner; // empty unless the connection is lost
    static PublicCallLayout compute(const QSizeF &page, bool hasLogo, bool connectionLost);
};

// ---- the page -------------------------------------------------------------------------------

class PublicCallScreenPage : public QWidget
{
    Q_OBJECT
public:
    explicit PublicCallScreenPage(QVTPublicCallScreen screen, QWidget *parent = nullptr);
    ~PublicCallScreenPage() override;

    PublicCallScreenPageState *state() const { return m_state; }
    // Starts the state (reads the board, connects the socket).
    void start();
    // The closing control: back to the shell.
    TapWidget *closeControl() const { return m_control; }
    // The logo shown in the header (null until loaded).
    const QImage &logo() const { return m_logo; }
    void setLogo(const QImage &image);
    // The panels' scroll offsets, in pixels.
    double prepaScroll() const { return m_scroll[0]; }
    double readyScroll() const { return m_scroll[1]; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void paintPanel(QPainter &painter, const QRectF &box, const QString &title, const QList<PublicCallOrder> &orders,
                    const QColor &colour, const QColor &textColour, int index);
    void paintAnnouncement(QPainter &painter, const PublicCallColours &colours);
    double panelContentHeight(const QRectF &box, int count) const;
    void followLogo();
    void closePage();

    PublicCallScreenPageState *m_state = nullptr;
    TapWidget *m_control = nullptr;
    QImage m_logo;
    std::optional<QUrl> m_logoUrl;
    int m_logoTicket = 0;
    double m_scroll[2] = {0, 0};
};
