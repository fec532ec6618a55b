#pragma once

// The pieces of the dashboard's cards: titles and rules, the outlined
// buttons of the cash register, the settings prompt, the HACCP incident
// banner and module card, and the time-clock card's body with its rows.

#include "frame/article_image.h"
#include "frame/tap_widget.h"
#include "reports/dashboard_record.h"

#include <QColor>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// An outlined button in one colour: a progress ring while busy, else its
// icon, then its label (one line, cut with "…").
class DashboardOutlineButton : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        QString icon;
        QColor color;
        bool busy = false;
        int height = 42;
        qreal iconSize = 17;
        qreal gap = 6;
        qreal fontSize = 16;
        std::function<void()> onTap;
    };
    explicit DashboardOutlineButton(Props props, QWidget *parent = nullptr);
    const Props &props() const { return m_props; }
    bool busy() const { return m_props.busy; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};

// The green prompt to set up the business: three links and a close button.
class DashboardSettingsPrompt : public QWidget
{
    Q_OBJECT
public:
    DashboardSettingsPrompt(bool compact, std::function<void()> onBusiness, std::function<void()> onTables,
                            std::function<void()> onHaccp, std::function<void()> onDismiss,
                            QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_label = nullptr;
    qreal m_radius = 8;
};

// A HACCP anomaly alert as a banner, tappable.
class DashboardIncidentBanner : public TapWidget
{
    Q_OBJECT
public:
    DashboardIncidentBanner(const QVTDashboardAlert &alert, std::function<void(const QVTDashboardAlert &)> onTap,
                            QWidget *parent = nullptr);
};

// One HACCP module: its icon, label and count of the day; outlined in the
// module's tone when it is "warning" or "danger".
class DashboardHaccpCard : public TapWidget
{
    Q_OBJECT
public:
    DashboardHaccpCard(const QVTHygieneOverviewModule &module, bool compact, QWidget *parent = nullptr);
    QString moduleKey() const { return m_key; }
    bool emphasised() const { return m_emphasised; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_key;
    QColor m_color;
    bool m_emphasised = false;
};

// The round start/stop button of a time-clock row.
class DashboardPointageToggle : public TapWidget
{
    Q_OBJECT
public:
    DashboardPointageToggle(bool running, bool busy, bool compact, QWidget *parent = nullptr);
    bool busy() const { return m_busy; }
    bool running() const { return m_running; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_running;
    bool m_busy;
    bool m_compact;
};

// The time-clock card's body: its header with the QR actions, then one row
// per employee.
class DashboardPointageCardContent : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        QList<QVTPointageUser> users;
        bool manualMode = false;
        QSet<qint64> busyUserIds;
        std::function<void(const QVTPointageUser &)> onToggle;
        bool compact = true;
    };
    DashboardPointageCardContent(const Inputs &inputs, QWidget *actions, QWidget *parent = nullptr);
};
