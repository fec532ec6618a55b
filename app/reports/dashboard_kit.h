#pragma once

// The dashboard's shared drawing rules and pieces: the tone colours, the
// alert icons, the module gates, the card frame and the alert line.

#include "frame/tap_widget.h"
#include "reports/dashboard_record.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// "success"/"up" green, "danger"/"down" red, anything else amber (trimmed,
// any case).
QColor toneColor(const QString &tone);

// The Feather name of an alert icon: one of the names the dashboard knows,
// else "alert-circle".
QString featherIcon(const QString &name);

// The Feather name of a HACCP module's card.
QString haccpModuleIcon(const QString &moduleKey);

// A module gate: the record's permission for the key, else the session's,
// else open.
bool dashboardModuleGate(const QVTDashboardResult &record, const QMap<QString, bool> &sessionPermissions,
                         const QString &key);

// The dashboard sizes: compact first, regular second (the desktop always
// uses the compact ones).
bool dashboardCompactType(const QWidget *context);
inline qreal dashboardSize(bool compact, qreal compactSize, qreal regularSize)
{
    return compact ? compactSize : regularSize;
}

// A card: the surface colour, rounded corners, its child inset.
class DashboardCardShell : public QWidget
{
    Q_OBJECT
public:
    DashboardCardShell(QWidget *child, QMargins inset, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_radius;
};

// An icon of the Feather set at a size and colour.
class DashboardIcon : public QWidget
{
    Q_OBJECT
public:
    DashboardIcon(const QString &name, const QColor &color, int size, QWidget *parent = nullptr);
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    QColor m_color;
};

// One alert line: a bordered box in the alert's tone with its icon and text.
// An alert of action "temperature_due" that asks both to read a temperature
// and to clean is written as one sentence with two tappable parts (links
// "temperature_due" and "cleaning_due" of its label); any other alert is
// tappable as a whole when it has an action, with its key phrases and amounts
// in bold.
class DashboardAlertLine : public TapWidget
{
    Q_OBJECT
public:
    // Either the whole alert or, in the combined form, a copy for one part.
    using OnTap = std::function<void(const QVTDashboardAlert &alert)>;
    DashboardAlertLine(const QVTDashboardAlert &alert, bool compact, OnTap onTap, QWidget *parent = nullptr);

    bool combined() const { return m_combined; }
    QLabel *label() const { return m_label; }
    QColor color() const { return m_color; }
    QString iconName() const { return m_iconName; }
    // The rich text of the label (for tests: the combined pieces, the bold spans).
    QString richText() const;
    // The combined form's pieces: "Il faut", the reading, "et", the cleaning,
    // the moment followed by ".".
    static QStringList combinedPieces(const QString &text);
    // The plain form's spans: (text, bold) in order.
    static QList<QPair<QString, bool>> plainSpans(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
    QString m_iconName;
    bool m_combined = false;
    qreal m_radius = 8;
    QLabel *m_label = nullptr;
};
